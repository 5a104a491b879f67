// The test-only report printer: the saved text of a file on standard
// output, the header alone and status 1 for a file that fails, 64 for bad
// options; a crafted file within a small address space, and an analysis
// that runs out of it.

#include "AddressSpace.h"
#include "ElfBuilder.h"
#include "TestFiles.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A status of -1 stands for every run without a normal exit, so a crash or timeout cannot pass for
// 0, 1 or 64.
struct Run {
    int status = -1;
    QByteArray out;
};

// addressSpace, when not 0, limits the runner's address space (bytes).
Run runner(const QStringList &args, quint64 addressSpace = 0)
{
    QProcess p;
#ifdef Q_OS_UNIX
    if (addressSpace != 0) {
        p.setChildProcessModifier([addressSpace] { limitAddressSpace(addressSpace); });
    }
#else
    Q_UNUSED(addressSpace);
#endif
    p.start(QStringLiteral(KORVANE_BIN_DIR "/report_runner"), args);
    Run r;
    if (!p.waitForFinished(60000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    return r;
}

const QString kHex = QStringLiteral(KORVANE_FIXTURE_DIR "/fw.hex");
const QString kBin = QStringLiteral(KORVANE_FIXTURE_DIR "/fw.bin");

} // namespace

class TestReportRunner : public QObject
{
    Q_OBJECT

private slots:
    void report_data();
    void report();
    void badOptions_data();
    void badOptions();
    void craftedSegments_data();
    void craftedSegments();
    void outOfMemory();

private:
    QTemporaryDir dir;
};

void TestReportRunner::report_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("contains");

    // The end address is inclusive: 252 bytes are 0xFC, so the last one lies at 0x080000FB.
    QTest::newRow("HEX file") << QStringList{kHex} << 0
                              << QStringList{"fw.hex  —  Intel HEX\n1 segment, 252 byte, vùng 0x08000000..0x080000FB, "
                                             "entry 0x08000045\n\n===== Layout =====\nFile        : ",
                                             "\n\n\n===== Hex dump =====\n-- segment 0x08000000 .. 0x080000FB --\n"};
    QTest::newRow("English") << QStringList{"--lang", "en", kHex} << 0
                             << QStringList{"\nFormat      : Intel HEX\n", "\nSEGMENTS\n  #   Start        End"};
    // The base changes only the addresses shown; the bytes stay those of the file.
    QTest::newRow("raw binary at a base")
        << QStringList{"--base", "0x20000000", kBin} << 0
        << QStringList{"Địa chỉ nạp : 0x20000000 (file .bin", "\n20000000  00 50 00 20 45 00 00 08"};
    QTest::newRow("default base") << QStringList{kBin} << 0 << QStringList{"Địa chỉ nạp : 0x08000000 (file .bin"};
    // The same native-separator string serves as argument and as expected text, so the match also
    // holds on Windows.
    const QString missing = QDir::toNativeSeparators(QStringLiteral(KORVANE_FIXTURE_DIR "/nothing.elf"));
    // The "--" ends the options, so what follows is taken as a file name.
    QTest::newRow("analysis fails") << QStringList{"--", missing} << 1
                                    << QStringList{missing + "\nLỗi: Không mở được " + missing + ": "};
}

void TestReportRunner::report()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QStringList, contains);
    const Run r = runner(arguments);
    QCOMPARE(r.status, status);
    const QString text = QString::fromUtf8(r.out);
    // Checked on the raw bytes: a text-mode stdout on Windows would write "\r\n" for each newline.
    QVERIFY(!r.out.contains('\r'));
    QVERIFY(text.endsWith(QLatin1Char('\n')));
    for (const QString &part : contains)
        QVERIFY2(text.contains(part), qPrintable(part));
    if (status == 1)
        QCOMPARE(text.count(QLatin1Char('\n')), 2); // the header's two lines only
}

void TestReportRunner::badOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no file") << QStringList{};
    QTest::newRow("base without value") << QStringList{kHex, "--base"};
    QTest::newRow("base not a number") << QStringList{"--base", "zz", kHex};
    // 0x100000000 is 2^32, one more than the largest 32-bit address.
    QTest::newRow("base beyond 32 bits") << QStringList{"--base", "0x100000000", kHex};
    QTest::newRow("unknown catalogue") << QStringList{"--lang", "xx", kHex};
    QTest::newRow("unknown option") << QStringList{"--hex", kHex};
    QTest::newRow("two files") << QStringList{kHex, kBin};
}

void TestReportRunner::badOptions()
{
    QFETCH(QStringList, arguments);
    const Run r = runner(arguments);
    QCOMPARE(r.status, 64);
    QVERIFY(r.out.isEmpty());
}

void TestReportRunner::craftedSegments_data()
{
    QTest::addColumn<int>("sections");
    QTest::newRow("800 sections") << 800;
    QTest::newRow("4,000 sections") << 4000;
}

// 65,535 PT_LOAD headers that each cover all memory, and small allocated
// sections (2.1 MB with 800): the report ends normally within 512 MiB of
// address space, its text within 16 characters a byte and 1 Mi more, every
// segment's list cut with a count of what it leaves out.
void TestReportRunner::craftedSegments()
{
#if !defined(Q_OS_UNIX) || defined(KORVANE_ASAN)
    QSKIP("needs an address-space limit, which the address sanitizer does not bear");
#else
    QFETCH(int, sections);
    elfbuild::Builder b;
    for (int i = 0; i < sections; ++i) {
        b.sections.append(elfbuild::section(".s" + QByteArray::number(i), 8, 0x3, 0x20000000 + 16 * quint64(i)));
        b.sections.last().size = 16;
    }
    for (int i = 0; i < 65535; ++i)
        b.segments.append(elfbuild::segment(1, 7, 0, 0, 0, 0xFFFFFFFF));
    const QByteArray bytes = b.build();
    const QString path = dir.filePath(QStringLiteral("crafted.elf"));
    QVERIFY(writeFile(path, bytes));

    const Run r = runner({path}, quint64(512) << 20);
    QCOMPARE(r.status, 0);
    QVERIFY(r.out.size() <= 16 * bytes.size() + 1048576);
    QCOMPARE(r.out.count(QStringLiteral(" section không liệt kê)\n").toUtf8()), 65535);
#endif
}

// A raw image of 256 MiB (a sparse file) in 160 MiB of address space: the
// analysis runs out of memory and says so; the program does not die.
void TestReportRunner::outOfMemory()
{
#if !defined(Q_OS_UNIX) || defined(KORVANE_ASAN)
    QSKIP("needs an address-space limit, which the address sanitizer does not bear");
#else
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    QVERIFY(writeSparseFile(path, qint64(256) << 20));
    const Run r = runner({path}, quint64(160) << 20);
    QCOMPARE(r.status, 1);
    QCOMPARE(QString::fromUtf8(r.out),
             QStringLiteral("%1\nLỗi: Không đủ bộ nhớ để lập báo cáo của file này\n").arg(QDir::toNativeSeparators(path)));
#endif
}

// The .moc include has to follow the class, because Q_OBJECT is used in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestReportRunner)
#include "tst_report_runner.moc"
