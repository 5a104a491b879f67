// The test-only report printer: the saved text of a file on standard
// output, the header alone and status 1 for a file that fails, 64 for bad
// options.

#include <QDir>
#include <QProcess>
#include <QTest>

namespace {

// A status of -1 stands for every run without a normal exit, so a crash or timeout cannot pass for
// 0, 1 or 64.
struct Run {
    int status = -1;
    QByteArray out;
};

// Arguments go to the process as a list, without a shell, so fixture paths holding spaces need no
// quoting.
Run runner(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(KORVANE_BIN_DIR "/report_runner"), args);
    Run r;
    // waitForFinished() is also false when the program could not be started; either way the caller
    // gets status -1 and empty output.
    if (!p.waitForFinished(60000))
        return r;
    // exitCode() means something only after a normal exit, hence the check first.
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

// The .moc include has to follow the class, because Q_OBJECT is used in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestReportRunner)
#include "tst_report_runner.moc"
