// The engine end to end (engine_runner) in a process whose address space is
// limited to 4 GiB, fed files of gigabytes: a file without line feeds fails
// on its first line without being read whole, an allocation that cannot be
// met fails its command, and the process goes on to the next line. The
// sanitizers reserve far more address space than the limit, so this test
// runs only in the normal build.

#include "AddressSpace.h"
#include "EngineRunner.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

class TestHugeFiles : public QObject
{
    Q_OBJECT

private slots:
    void hugeFilesUnderAMemoryLimit();

private:
    QTemporaryDir dir;
};

void TestHugeFiles::hugeFilesUnderAMemoryLimit()
{
#ifndef Q_OS_LINUX
    QSKIP("needs setrlimit and sparse files");
#else
    // Sparse: gigabytes of NUL bytes that take no room on the disk.
    const auto sparseFile = [this](const char *name, qint64 size) {
        const QString path = dir.filePath(QLatin1String(name));
        if (!writeSparseFile(path, size))
            qFatal("cannot make the sparse file %s", qPrintable(path));
        return path;
    };
    const qint64 gib = qint64(1) << 30;
    const QString hex = sparseFile("huge.hex", 3 * gib);
    const QString script = sparseFile("huge.txt", 3 * gib);
    // Fits the 32-bit address space from 0, but not the memory left.
    const QString bin = sparseFile("huge.bin", 4 * gib - 4096);

    const QStringList lines{QStringLiteral("hexinfo ") + hex, QStringLiteral("load ") + hex,
                            QStringLiteral("script ") + script, QStringLiteral("load %1 0").arg(bin),
                            QStringLiteral("help sleep")};
    const RunnerResult run = runEngineRunner(lines, QProcessEnvironment::systemEnvironment(), QString(), 120000, {}, [] { limitAddressSpace(quint64(4) << 30); });
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));

    QStringList finished;
    for (const QString &line : run.lines) {
        if (line.startsWith(QLatin1String("commandFinished\t")))
            finished << line;
    }
    QCOMPARE(finished, (QStringList{"commandFinished\t" + lines[0] + "\t5", "commandFinished\t" + lines[1] + "\t5",
                                    "commandFinished\t" + lines[2] + "\t5", "commandFinished\t" + lines[3] + "\t5",
                                    "commandFinished\t" + lines[4] + "\t0"}));
    const QString noColon = QString::fromUtf8("Dòng 1: thiếu dấu ':' ở đầu dòng");
    QCOMPARE(run.texts(3), (QStringList{noColon, noColon,
                                        QString::fromUtf8("Script %1: dòng 1 dài hơn 1048576 byte").arg(script),
                                        QString::fromUtf8("Không đủ bộ nhớ - lệnh đã dừng")}));
#endif
}

QTEST_GUILESS_MAIN(TestHugeFiles)
#include "tst_hugefiles.moc"
