/*
 * Checks that FileAccess opens regular files only, and that writeWhole either replaces its target
 * completely or leaves it as it was. Targets come from writeFile, specialFile or writeWhole
 * itself; after the call a test looks at the returned reason and then at the file system. Write
 * failures are provoked with real limits, a file size limit and a tiny tmpfs, so the reasons
 * compared are the system's. The tests share one temporary folder, except those that list a whole
 * folder, which use their own.
 */
#include "FileAccess.h"
#include "FileFaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // The marker stands for a file that cannot be opened, so a lost file does not compare equal to
    // an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // WriteOnly cuts an existing file to zero, so a second data row starts from the same contents;
    // the file is flushed and closed when the function returns.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestFileAccess : public QObject
{
    Q_OBJECT

private slots:
    void readsARegularFile();
    void refusesWhatIsNotARegularFile_data();
    void refusesWhatIsNotARegularFile();
    void missingFileGivesTheSystemReason();
    void writesAndReplaces();
    void refusesATargetThatIsNotARegularFile_data();
    void refusesATargetThatIsNotARegularFile();
    void failedWriteKeepsTheEarlierFile_data();
    void failedWriteKeepsTheEarlierFile();
    void fullDiskIsReported_data();
    void fullDiskIsReported();

private:
    QString specialFile(const QString &kind);
    // One folder for the whole run, so names used by different tests must not clash.
    QTemporaryDir dir;
};

// A new FIFO or folder in the test's folder, or the device named by kind;
// empty when it cannot be made.
QString TestFileAccess::specialFile(const QString &kind)
{
    // mkfifo fails on a name that exists, so each call takes the next number: special1, special2
    // and so on.
    static int made = 0;
    const QString path = dir.filePath(QStringLiteral("special%1").arg(++made));
#ifdef Q_OS_UNIX
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
#endif
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path) ? path : QString();
    return kind;
}

void TestFileAccess::readsARegularFile()
{
    const QString path = dir.filePath(QStringLiteral("a.bin"));
    writeFile(path, "abc\n");
    QFile file(path);
    QString reason;
    QVERIFY(FileAccess::openForReading(file, &reason));
    QCOMPARE(file.readAll(), QByteArray("abc\n"));
    // The opened file must still allow seeking and report its full size, 4 bytes for "abc\n", even
    // after it was read to the end.
    QVERIFY(!file.isSequential());
    QCOMPARE(file.size(), 4);
}

void TestFileAccess::refusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("character device") << "/dev/zero";
    QTest::newRow("folder") << "folder";
}

// A FIFO without a writer would block open() forever; /dev/zero never ends.
void TestFileAccess::refusesWhatIsNotARegularFile()
{
#ifndef Q_OS_LINUX
    QSKIP("needs FIFOs and /dev");
#else
    QFETCH(QString, kind);
    const QString path = specialFile(kind);
    QVERIFY(!path.isEmpty());
    QFile file(path);
    QString reason;
    QVERIFY(!FileAccess::openForReading(file, &reason));
    QCOMPARE(reason, QStringLiteral("không phải file thường"));
    // A refusal must not leave the caller with an open file.
    QVERIFY(!file.isOpen());
#endif
}

void TestFileAccess::missingFileGivesTheSystemReason()
{
    QFile file(dir.filePath(QStringLiteral("missing.bin")));
    QString reason;
    QVERIFY(!FileAccess::openForReading(file, &reason));
    QVERIFY(!reason.isEmpty());
    // A path that does not exist is a different failure from one that exists but is not regular.
    QVERIFY(reason != FileAccess::notRegularFileReason());
}

void TestFileAccess::writesAndReplaces()
{
    // A folder of its own, so the listing at the end would also show a stray helper file beside
    // out.bin.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.bin"));
    QString reason;
    QVERIFY(FileAccess::writeWhole(path, "first", &reason));
    QCOMPARE(readAll(path), QByteArray("first"));
    QVERIFY(FileAccess::writeWhole(path, "second", &reason));
    QCOMPARE(readAll(path), QByteArray("second"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.bin")});
}

void TestFileAccess::refusesATargetThatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("device") << "/dev/null";
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("folder") << "folder";
}

// Renaming over a device node would replace it with a plain file.
void TestFileAccess::refusesATargetThatIsNotARegularFile()
{
#ifndef Q_OS_LINUX
    QSKIP("needs FIFOs and /dev");
#else
    QFETCH(QString, kind);
    const QString path = specialFile(kind);
    QVERIFY(!path.isEmpty());
    QString reason;
    QVERIFY(!FileAccess::writeWhole(path, "data", &reason));
    QCOMPARE(reason, QStringLiteral("không phải file thường"));
    struct stat st {};
    // The refusal alone is not enough: a rename over the target would leave a regular file here.
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QVERIFY(!S_ISREG(st.st_mode));
#endif
}

void TestFileAccess::failedWriteKeepsTheEarlierFile_data()
{
    QTest::addColumn<int>("size");
    // Smaller than Qt's write buffer: the loss shows only at the flush.
    QTest::newRow("12 KiB, buffered") << 12 * 1024;
    QTest::newRow("64 KiB, written at once") << 64 * 1024;
}

void TestFileAccess::failedWriteKeepsTheEarlierFile()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a file size limit");
#else
    QFETCH(int, size);
    const QString path = dir.filePath(QStringLiteral("kept.bin"));
    writeFile(path, "old contents");
    QString reason;
    bool written = true;
    {
        // Both sizes exceed these 8 KiB. The checks wait until limit is out of scope, which is why
        // written and reason are declared outside the block.
        FileSizeLimit limit(8 * 1024);
        written = FileAccess::writeWhole(path, QByteArray(size, 'x'), &reason);
    }
    QVERIFY(!written);
    // The system's reason, not Qt's "Unknown error" after a short write.
    QCOMPARE(reason, QString::fromLocal8Bit(std::strerror(EFBIG)));
    QCOMPARE(readAll(path), QByteArray("old contents"));
    // The pattern skips files of other tests in the shared folder but catches a leftover whose
    // name starts with "kept".
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("kept*")}, QDir::Files), QStringList{"kept.bin"});
#endif
}

void TestFileAccess::fullDiskIsReported_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("12 KiB, lost at the flush") << 12 * 1024;
    QTest::newRow("64 KiB, lost at the write") << 64 * 1024;
}

// A real full file system, where the test may mount one.
void TestFileAccess::fullDiskIsReported()
{
#ifndef Q_OS_LINUX
    QSKIP("needs tmpfs");
#else
    QFETCH(int, size);
    QTemporaryDir mountPoint;
    const QByteArray where = QFile::encodeName(mountPoint.path());
    if (::geteuid() != 0 || ::mount("tmpfs", where.constData(), "tmpfs", 0, "size=8k") != 0)
        QSKIP("cannot mount a small tmpfs here");
    const QString path = mountPoint.filePath(QStringLiteral("b.bin"));
    QString reason;
    const bool written = FileAccess::writeWhole(path, QByteArray(size, 'x'), &reason);
    // List before unmounting, since afterwards only the empty mount point is visible, and unmount
    // before the checks, since a failed check returns at once and would leave the tmpfs mounted.
    // Hidden files count as leftovers too.
    const QStringList left = QDir(mountPoint.path()).entryList(QDir::Files | QDir::Hidden);
    ::umount(where.constData());
    QVERIFY(!written);
    QCOMPARE(reason, QStringLiteral("No space left on device"));
    QCOMPARE(left, QStringList());
#endif
}

QTEST_GUILESS_MAIN(TestFileAccess)
#include "tst_fileaccess.moc"
