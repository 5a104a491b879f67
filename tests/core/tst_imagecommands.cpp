/*
 * Runs load, loadbin, hexinfo and write statements through a CommandEngine and checks the result
 * code, the log lines, the imageLoaded signals and the image the engine holds afterwards. The
 * input files are written once into a temporary directory that becomes the current directory, so
 * statements can use bare file names. A fresh engine with fresh signal spies is made before each
 * test function or data row. A statement goes through run(), which empties the spies first, so
 * logs() and loadedSpy tell of that statement alone. Calls to imageFromArgs() bypass run(), and
 * their log lines add to what the spy already holds.
 */
#include "CommandEngine.h"
#include "FileFaults.h"
#include "ImageRanges.h"
#include "IntelHex.h"
#include "Util.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace testimage;

namespace {

using LogLines = QList<QPair<int, QString>>;

// The expected texts hold Vietnamese letters that take several bytes in UTF-8. Reading them as
// Latin-1 would make one character of each byte, and no comparison with the engine's text would
// match.
QString vi(const char *text)
{
    return QString::fromUtf8(text);
}

// Opening with WriteOnly truncates, so a name can be written again with other content, as the
// vector table rows do with vt.bin. A failed open or a short write ends the program through
// qFatal, since later comparisons would mean nothing.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Puts a before b, lowest byte first: 0x20005000 becomes 00 50 00 20. A vector table starts with
// the initial SP and the reset address in this order, so the 8 bytes can serve as a whole input
// file for hexinfo.
QByteArray littleEndianWords(quint32 a, quint32 b)
{
    QByteArray out;
    for (quint32 w : {a, b})
        for (int i = 0; i < 4; ++i)
            out.append(char(quint8(w >> (8 * i))));
    return out;
}

} // namespace

// Lets QTest store the expected log lines in a data column and fetch them again. The macro
// specialises a global template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(LogLines)

// Drives the engine on the test's thread and records what it says.
class TestImageCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void loadBinaryAtTheDefaultAddress();
    void loadHexIgnoresTheAddress();
    void loadFailureKeepsTheImage_data();
    void loadFailureKeepsTheImage();
    void loadBinSeveralFiles();
    void loadBinTouchingFilesMerge();
    void loadBinFailureKeepsTheImage_data();
    void loadBinFailureKeepsTheImage();
    void hexInfoOfAHexFile();
    void hexInfoOfTheSparseFixture();
    void hexInfoVectorTable_data();
    void hexInfoVectorTable();
    void hexInfoShortFirstSegment();
    void hexInfoErrors_data();
    void hexInfoErrors();
    void imageFromArgsWithoutImage();
    void imageFromArgsWithFile();
    void specialFilesAreRefused_data();
    void specialFilesAreRefused();

private:
    int run(const QString &line);
    LogLines logs() const;

    // The files stay until the test object is destroyed. Since this is also the current directory,
    // a bare name in a statement and dir.filePath() of that name mean the same file.
    QTemporaryDir dir;
    // The image loaded by one row is gone in the next, because init() replaces the engine. Both
    // spies are declared after it and are therefore destroyed before the engine they listen to.
    std::unique_ptr<CommandEngine> engine;
    std::unique_ptr<QSignalSpy> logSpy;
    std::unique_ptr<QSignalSpy> loadedSpy;
};

// The directory must be current before the first writeFile(), as the names are relative. The sizes
// matter to the tests: a.bin and b.bin are 16 bytes so that they touch at 0x1000 and 0x1010, and
// app.bin is 8192 bytes so that it runs over the top from 0xFFFFF000.
void TestImageCommands::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    writeFile(QStringLiteral("app.bin"), pattern(0x08000000, 8192));
    writeFile(QStringLiteral("boot.bin"), pattern(0x1000, 0x20));
    writeFile(QStringLiteral("part.bin"), pattern(0x8000, 0xC00));
    writeFile(QStringLiteral("a.bin"), pattern(0x1000, 16));
    writeFile(QStringLiteral("b.bin"), pattern(0x1010, 16));
    writeFile(QStringLiteral("empty.bin"), QByteArray());
    // The type 04 record sets the base to 0x08000000. Two data records put 4 bytes at offset 0 and
    // 4 at offset 0x10, which leaves a gap and so two segments. The type 05 record gives the entry
    // address 0x08000131.
    writeFile(QStringLiteral("small.hex"), ":020000040800F2\n"
                                           ":04000000005000208C\n"
                                           ":040010003141000872\n"
                                           ":0400000508000131BD\n"
                                           ":00000001FF\n");
    writeFile(QStringLiteral("bad.hex"), ":020000040800F2\n:0100000000FE\n:00000001FF\n");
    for (const char *name : {"fw.hex", "fw_sparse.hex"})
        QVERIFY(QFile::copy(QStringLiteral(KORVANE_FIXTURE_DIR "/") + QLatin1String(name), QLatin1String(name)));
}

// The engine comes first because both spies connect to it when they are constructed. Tests that
// need an image have to load one themselves.
void TestImageCommands::init()
{
    engine = std::make_unique<CommandEngine>();
    logSpy = std::make_unique<QSignalSpy>(engine.get(), &CommandEngine::logMessage);
    loadedSpy = std::make_unique<QSignalSpy>(engine.get(), &CommandEngine::imageLoaded);
}

// Emptying the spies before the call lets a test first load an image and then check a second
// statement without seeing the lines or signals of the load.
int TestImageCommands::run(const QString &line)
{
    logSpy->clear();
    loadedSpy->clear();
    return engine->execute(line);
}

// Every line but the echo of the statement.
LogLines TestImageCommands::logs() const
{
    LogLines out;
    for (const QList<QVariant> &args : *logSpy) {
        // The first signal argument is the number that the expected lists carry, the second is the
        // text. Lines with number 4 are left out, so the lists need not repeat the statement.
        if (args.at(0).toInt() != 4)
            out.append({args.at(0).toInt(), args.at(1).toString()});
    }
    return out;
}

// With no address given, a line about the default comes before the summary. The end address is
// inclusive: 0x08000000 + 8192 - 1 = 0x08001FFF. The signal must carry the same summary text as
// the log.
void TestImageCommands::loadBinaryAtTheDefaultAddress()
{
    QCOMPARE(run(QStringLiteral("load app.bin")), 0);
    const QString summary = vi("1 segment, 8192 byte, vùng 0x08000000..0x08001FFF");
    QCOMPARE(logs(), (LogLines{{1, vi("File .bin không có địa chỉ - dùng mặc định 0x08000000")},
                               {1, vi("Đã load app.bin: ") + summary}}));
    QCOMPARE(loadedSpy->size(), 1);
    QCOMPARE(loadedSpy->at(0).at(0).toString(), QStringLiteral("app.bin"));
    QCOMPARE(loadedSpy->at(0).at(1).toString(), summary);
    // One string stands for one segment, as first address, last address and byte count with a bar
    // between them. The last address belongs to the segment.
    QCOMPARE(loadedSpy->at(0).at(2).toStringList(), QStringList{QStringLiteral("0x08000000|0x08001FFF|8192")});
}

// A valid address with a .hex file gives a warning line and changes nothing else: the segments
// stay at 0x08000000 and not at 0x1000. The summary counts 8 bytes although the range spans 20,
// because the gap is not counted.
void TestImageCommands::loadHexIgnoresTheAddress()
{
    QCOMPARE(run(QStringLiteral("load small.hex 0x1000")), 0);
    const QString summary = vi("2 segment, 8 byte, vùng 0x08000000..0x08000013, entry 0x08000131");
    QCOMPARE(logs(), (LogLines{{2, vi("File .hex đã chứa địa chỉ - bỏ qua địa chỉ 0x1000")},
                               {1, vi("Đã load small.hex: ") + summary}}));
    QCOMPARE(loadedSpy->size(), 1);
    QCOMPARE(loadedSpy->at(0).at(2).toStringList(),
             (QStringList{QStringLiteral("0x08000000|0x08000003|4"), QStringLiteral("0x08000010|0x08000013|4")}));

    // With empty arguments imageFromArgs() hands out the loaded image, which is how the tests look
    // inside the engine. The entry address is checked here as a value, not just as text in the
    // summary.
    MemoryImage loaded;
    QCOMPARE(engine->imageFromArgs({}, loaded), 0);
    QCOMPARE(loaded.entry, std::optional<quint32>(0x08000131));
}

// Result 1 goes with the usage line, result 5 with an address or file that is refused. These rows
// run with small.hex already loaded.
void TestImageCommands::loadFailureKeepsTheImage_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("result");
    QTest::addColumn<LogLines>("logs");

    const QString usage = vi("Cú pháp: load <file.hex|file.bin> [địa_chỉ]");
    QTest::newRow("no file") << "load" << 1 << LogLines{{2, usage}};
    // 0x100000000 is one more than 0xFFFFFFFF, the highest address that fits in 32 bits.
    QTest::newRow("address beyond 32 bits") << "load app.bin 0x100000000" << 5
                                            << LogLines{{3, vi("Địa chỉ không hợp lệ: 0x100000000")}};
    // The address is checked even though a .hex file would not use it, so a bad one fails the
    // statement where a good one only draws a warning.
    QTest::newRow("address not a number, hex file")
        << "load small.hex 12abc" << 5 << LogLines{{3, vi("Địa chỉ không hợp lệ: 12abc")}};
    // A %2 in a file name would be replaced if the name went into a text that still had further
    // arguments to fill in. The address 0x0 is given so that the line about the default address
    // does not appear.
    QTest::newRow("missing file with %2 in its name")
        << "load \"no%2such.bin\" 0x0" << 5
        << LogLines{{3, vi("Không mở được no%2such.bin: No such file or directory")}};
    // The default address is reported before the file turns out to be empty, so the list holds
    // both lines in that order.
    QTest::newRow("empty file") << "load empty.bin" << 5
                                << LogLines{{1, vi("File .bin không có địa chỉ - dùng mặc định 0x08000000")},
                                            {3, vi("File empty.bin rỗng")}};
    QTest::newRow("bad hex line") << "load bad.hex" << 5
                                  << LogLines{{3, vi("Dòng 2: sai checksum (file: FE, đúng phải là: FF)")}};
}

// The first load uses small.hex because it has two segments and an entry address, so a partial
// replacement by the failed statement would show in either comparison.
void TestImageCommands::loadFailureKeepsTheImage()
{
    QFETCH(QString, line);
    QFETCH(int, result);
    QFETCH(LogLines, logs);
    QCOMPARE(run(QStringLiteral("load small.hex")), 0);
    MemoryImage before;
    QCOMPARE(engine->imageFromArgs({}, before), 0);

    QCOMPARE(run(line), result);
    // QFETCH has made a local variable named logs, which hides the method, hence this->.
    QCOMPARE(this->logs(), logs);
    QCOMPARE(loadedSpy->size(), 0);
    MemoryImage after;
    QCOMPARE(engine->imageFromArgs({}, after), 0);
    QCOMPARE(after.segments, before.segments);
    QCOMPARE(after.entry, before.entry);
}

// Three address and file pairs make one image, reported file by file and then by a single signal
// under the first file's name. The sizes add up: 32 + 3072 + 8192 = 11296 bytes.
void TestImageCommands::loadBinSeveralFiles()
{
    QCOMPARE(run(QStringLiteral("loadbin 0x1000 boot.bin 0x8000 part.bin 0x10000 app.bin")), 0);
    QCOMPARE(logs(), (LogLines{{1, vi("boot.bin -> 0x00001000 (32 byte)")},
                               {1, vi("part.bin -> 0x00008000 (3072 byte)")},
                               {1, vi("app.bin -> 0x00010000 (8192 byte)")}}));
    QCOMPARE(loadedSpy->size(), 1);
    QCOMPARE(loadedSpy->at(0).at(0).toString(), QStringLiteral("boot.bin"));
    QCOMPARE(loadedSpy->at(0).at(1).toString(), vi("3 segment, 11296 byte, vùng 0x00001000..0x00011FFF"));
    QCOMPARE(loadedSpy->at(0).at(2).toStringList(),
             (QStringList{QStringLiteral("0x00001000|0x0000101F|32"), QStringLiteral("0x00008000|0x00008BFF|3072"),
                          QStringLiteral("0x00010000|0x00011FFF|8192")}));

    // The bytes are the files' own, whatever their suffix.
    QCOMPARE(run(QStringLiteral("loadbin 0x0 small.hex")), 0);
    // loadbin does not parse small.hex: the segment at address 0 must equal the text of the file,
    // colons and line ends included, and no entry address may come out of its type 05 record.
    MemoryImage loaded;
    QCOMPARE(engine->imageFromArgs({}, loaded), 0);
    QFile hex(QStringLiteral("small.hex"));
    QVERIFY(hex.open(QIODevice::ReadOnly));
    QCOMPARE(loaded.segments.value(0), hex.readAll());
    QVERIFY(!loaded.entry);
}

// a.bin fills 0x1000 to 0x100F and b.bin starts at 0x1010, so no gap lies between them and the
// signal must list one segment of 32 bytes. The log still has a line per file.
void TestImageCommands::loadBinTouchingFilesMerge()
{
    QCOMPARE(run(QStringLiteral("loadbin 0x1000 a.bin 0x1010 b.bin")), 0);
    QCOMPARE(loadedSpy->size(), 1);
    QCOMPARE(loadedSpy->at(0).at(2).toStringList(), QStringList{QStringLiteral("0x00001000|0x0000101F|32")});
    QCOMPARE(logs(), (LogLines{{1, vi("a.bin -> 0x00001000 (16 byte)")}, {1, vi("b.bin -> 0x00001010 (16 byte)")}}));
}

// These rows start from app.bin at 0x08000000. A wrong number of arguments gives the usage line
// alone.
void TestImageCommands::loadBinFailureKeepsTheImage_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("result");
    QTest::addColumn<LogLines>("logs");

    const QString usage = vi("Cú pháp: loadbin <địa_chỉ> <file.bin> [<địa_chỉ> <file.bin> ...]");
    QTest::newRow("nothing") << "loadbin" << 1 << LogLines{{2, usage}};
    QTest::newRow("address without file") << "loadbin 0x1000" << 1 << LogLines{{2, usage}};
    // Unlike load, which answers a bad address with 5, loadbin reports it and then adds the usage
    // line, with result 1.
    QTest::newRow("address beyond 32 bits")
        << "loadbin 0x100000000 app.bin" << 1 << LogLines{{3, vi("Địa chỉ không hợp lệ: 0x100000000")}, {2, usage}};
    // The line for a.bin is logged before b.bin is found to overlap it, so a log line for a file
    // does not mean that the statement succeeds.
    QTest::newRow("overlap with an earlier file")
        << "loadbin 0x1000 a.bin 0x1000 b.bin" << 5
        << LogLines{{1, vi("a.bin -> 0x00001000 (16 byte)")},
                    {3, vi("b.bin: Dữ liệu chồng lấn tại 0x00001000 (đã có segment 0x00001000..0x0000100F)")}};
    QTest::newRow("missing file with %2 in its name")
        << "loadbin 0x1000 no%2such.bin" << 5
        << LogLines{{3, vi("Không mở được no%2such.bin: No such file or directory")}};
    QTest::newRow("empty file") << "loadbin 0x1000 empty.bin" << 5 << LogLines{{3, vi("File empty.bin rỗng")}};
    // From 0xFFFFF000 only 4096 bytes are left below 2^32, and app.bin has 8192.
    QTest::newRow("past the 32-bit space")
        << "loadbin 0xFFFFF000 app.bin" << 5
        << LogLines{{3, vi("app.bin: Dữ liệu vượt quá không gian địa chỉ 32-bit tại 0xFFFFF000")}};
}

// The old image must survive even when an earlier file of the same statement was read without
// trouble, as in the overlap row. No imageLoaded signal may be sent.
void TestImageCommands::loadBinFailureKeepsTheImage()
{
    QFETCH(QString, line);
    QFETCH(int, result);
    QFETCH(LogLines, logs);
    QCOMPARE(run(QStringLiteral("load app.bin")), 0);

    QCOMPARE(run(line), result);
    QCOMPARE(this->logs(), logs);
    QCOMPARE(loadedSpy->size(), 0);
    MemoryImage after;
    QCOMPARE(engine->imageFromArgs({}, after), 0);
    QCOMPARE(describe(after), normalised(QStringLiteral("0x08000000+8192")));
}

// hexinfo reports on a file without loading it, so the image from app.bin must remain. The address
// after a .hex file draws no warning here, unlike with load. No vector table line appears, as the
// first segment has only 4 bytes.
void TestImageCommands::hexInfoOfAHexFile()
{
    QCOMPARE(run(QStringLiteral("load app.bin")), 0);
    QCOMPARE(run(QStringLiteral("hexinfo small.hex 0x1234")), 0);
    QCOMPARE(logs(), (LogLines{{5, vi("Intel HEX: 5 dòng, 2 record dữ liệu, 1 record 04 (ext linear), "
                                      "0 record 02 (ext segment), có record 05\n"
                                      "2 segment, 8 byte, vùng 0x08000000..0x08000013, entry 0x08000131\n"
                                      "  [0] 0x08000000 .. 0x08000003  (4 byte)\n"
                                      "  [1] 0x08000010 .. 0x08000013  (4 byte)")}}));
    QCOMPARE(loadedSpy->size(), 0);
    MemoryImage kept;
    QCOMPARE(engine->imageFromArgs({}, kept), 0);
    QCOMPARE(describe(kept), normalised(QStringLiteral("0x08000000+8192")));
}

// The report must have six lines: record counts, summary, three segments and the vector table.
// Four type 04 records serve three segments because the last one, 0x0804FFF0 to 0x0805002F,
// crosses a 64 KiB boundary and needs two upper halves.
void TestImageCommands::hexInfoOfTheSparseFixture()
{
    QCOMPARE(run(QStringLiteral("hexinfo fw_sparse.hex")), 0);
    const LogLines lines = logs();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.at(0).first, 5);
    const QStringList report = lines.at(0).second.split(QLatin1Char('\n'));
    QVERIFY2(report.at(0).endsWith(vi("4 record 04 (ext linear), 0 record 02 (ext segment), có record 05")),
             qPrintable(report.at(0)));
    QVERIFY(report.at(1).startsWith(vi("3 segment, ")));
    QVERIFY(report.at(3).startsWith(QLatin1String("  [1] 0x08020000 .. 0x0802000F  (16 byte)")));
    QVERIFY(report.at(4).startsWith(QLatin1String("  [2] 0x0804FFF0 .. 0x0805002F  (64 byte)")));
    // A real vector table: SP at the top of RAM, a Thumb reset handler.
    QCOMPARE(report.size(), 6);
    // Only the start of the reset address is compared, which leaves its last two digits open.
    QVERIFY2(report.at(5).startsWith(QLatin1String("Vector table @ 0x08000000: SP = 0x20010000, Reset_Handler = 0x080000")),
             qPrintable(report.at(5)));
}

// The two warnings are independent, so the rows cover all four combinations. SP values from the
// regions at 0x20000000, 0x24000000 and 0x10000000 pass, and bit 0 of the reset address decides on
// the Thumb warning.
void TestImageCommands::hexInfoVectorTable_data()
{
    QTest::addColumn<quint32>("sp");
    QTest::addColumn<quint32>("reset");
    QTest::addColumn<bool>("spWarning");
    QTest::addColumn<bool>("thumbWarning");
    QTest::newRow("valid") << 0x20005000u << 0x08000131u << false << false;
    QTest::newRow("no Thumb bit") << 0x2001FFFFu << 0x08000130u << false << true;
    // 0xFFFFFFFF is odd, so the Thumb bit counts as set and only the SP draws a warning.
    QTest::newRow("erased flash") << 0xFFFFFFFFu << 0xFFFFFFFFu << true << false;
    QTest::newRow("zeros") << 0u << 0u << true << true;
    QTest::newRow("AXI SRAM") << 0x24080000u << 0x08000131u << false << false;
    QTest::newRow("CCM RAM") << 0x10010000u << 0x08000131u << false << false;
    QTest::newRow("above 0x20FFFFFF") << 0x21000000u << 0x08000131u << true << false;
    QTest::newRow("above 0x10FFFFFF") << 0x11000000u << 0x08000131u << true << false;
}

// The file holds just the two words, 8 bytes, which is enough for the vector table line. The
// expected report is built up in the order of the engine's output, with the SP warning before the
// Thumb warning.
void TestImageCommands::hexInfoVectorTable()
{
    QFETCH(quint32, sp);
    QFETCH(quint32, reset);
    QFETCH(bool, spWarning);
    QFETCH(bool, thumbWarning);
    writeFile(QStringLiteral("vt.bin"), littleEndianWords(sp, reset));
    QCOMPARE(run(QStringLiteral("hexinfo vt.bin")), 0);
    QString report = vi("1 segment, 8 byte, vùng 0x08000000..0x08000007\n"
                        "  [0] 0x08000000 .. 0x08000007  (8 byte)\n")
        + QStringLiteral("Vector table @ 0x08000000: SP = %1, Reset_Handler = %2")
              .arg(util::hex32(sp), util::hex32(reset));
    if (spWarning)
        report += vi("\n  Cảnh báo: SP không nằm trong SRAM - đầu file có thể không phải vector table");
    if (thumbWarning)
        report += vi("\n  Cảnh báo: Reset_Handler không có bit Thumb");
    QCOMPARE(logs(), (LogLines{{1, vi("File .bin không có địa chỉ - dùng mặc định 0x08000000")}, {5, report}}));
}

// With 7 bytes the reset address is incomplete, so the report must end after the segment list. The
// address is given, so there is no line about a default.
void TestImageCommands::hexInfoShortFirstSegment()
{
    writeFile(QStringLiteral("seven.bin"), "1234567");
    QCOMPARE(run(QStringLiteral("hexinfo seven.bin 0x20000000")), 0);
    QCOMPARE(logs(), (LogLines{{5, vi("1 segment, 7 byte, vùng 0x20000000..0x20000006\n"
                                      "  [0] 0x20000000 .. 0x20000006  (7 byte)")}}));
}

// No image is loaded before these rows, as hexinfo works from the named file alone. A bad address
// gives 5, as with load.
void TestImageCommands::hexInfoErrors_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("result");
    QTest::addColumn<LogLines>("logs");
    QTest::newRow("no file") << "hexinfo" << 1 << LogLines{{2, vi("Cú pháp: hexinfo <file> [địa_chỉ]")}};
    QTest::newRow("missing hex") << "hexinfo gone.hex" << 5
                                 << LogLines{{3, vi("Không mở được gone.hex: No such file or directory")}};
    QTest::newRow("bad hex") << "hexinfo bad.hex" << 5
                             << LogLines{{3, vi("Dòng 2: sai checksum (file: FE, đúng phải là: FF)")}};
    QTest::newRow("bad address of a bin") << "hexinfo app.bin -1" << 5 << LogLines{{3, vi("Địa chỉ không hợp lệ: -1")}};
}

void TestImageCommands::hexInfoErrors()
{
    QFETCH(QString, line);
    QFETCH(int, result);
    QFETCH(LogLines, logs);
    QCOMPARE(run(line), result);
    QCOMPARE(this->logs(), logs);
}

void TestImageCommands::imageFromArgsWithoutImage()
{
    // The image passed in already has 4 bytes, so the call has to go by the engine's own state and
    // not by what the caller hands over.
    MemoryImage out = imageOf(QStringLiteral("0x0+4"));
    logSpy->clear();
    QCOMPARE(engine->imageFromArgs({}, out), 1);
    const QString none = vi("Chưa có firmware - truyền đường dẫn file hoặc dùng 'load <file>' trước");
    QCOMPARE(logs(), (LogLines{{3, none}}));

    // As "write" meets it, with its usage hint.
    QCOMPARE(run(QStringLiteral("write")), 1);
    // The write statement passes on the result 1 and adds its usage line after the same error.
    QCOMPARE(logs(), (LogLines{{3, none}, {2, vi("Cú pháp: write [file [địa_chỉ]]")}}));
}

// A file named in the arguments is read into the caller's image only. The log names it app.bin,
// without the directory, although the argument is a full path.
void TestImageCommands::imageFromArgsWithFile()
{
    QCOMPARE(run(QStringLiteral("load small.hex")), 0);
    logSpy->clear();
    CommandEngine::Args args;
    // The file comes first and the address second, as on the command line.
    args.positional = QStringList{dir.filePath(QStringLiteral("app.bin")), QStringLiteral("0x08010000")};
    MemoryImage out;
    QCOMPARE(engine->imageFromArgs(args, out), 0);
    QCOMPARE(logs(), (LogLines{{1, vi("app.bin: 1 segment, 8192 byte, vùng 0x08010000..0x08011FFF")}}));
    // The address decides only where the segment starts. The bytes are still those written to
    // app.bin, whose pattern was made for 0x08000000.
    QCOMPARE(out.segments.value(0x08010000), pattern(0x08000000, 8192));

    // The loaded image is not touched.
    MemoryImage loaded;
    QCOMPARE(engine->imageFromArgs({}, loaded), 0);
    QCOMPARE(describe(loaded), normalised(QStringLiteral("0x08000000+4 0x08000010+4")));

    logSpy->clear();
    args.positional = QStringList{QStringLiteral("bad.hex")};
    QCOMPARE(engine->imageFromArgs(args, out), 5);
    QCOMPARE(logs(), (LogLines{{3, vi("Dòng 2: sai checksum (file: FE, đúng phải là: FF)")}}));
}


void TestImageCommands::specialFilesAreRefused_data()
{
    QTest::addColumn<QString>("line"); // %1: the file
    QTest::addColumn<QString>("node"); // fifo, or zero: /dev/zero itself or a link to it
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("result");
    QTest::addColumn<LogLines>("logs"); // %1: the file

    // Rows with a .bin name or /dev/zero and no address expect this line first, since the default
    // is chosen before the file is opened. The .hex rows and those with an address do not.
    const QString defaultBase = vi("File .bin không có địa chỉ - dùng mặc định 0x08000000");
    const QString refused = vi("Không mở được %1: không phải file thường");
    QTest::newRow("load, FIFO as .bin") << "load %1" << "fifo" << "pipe.bin" << 5
                                        << LogLines{{1, defaultBase}, {3, refused}};
    QTest::newRow("load, FIFO as .hex") << "load %1" << "fifo" << "pipe.hex" << 5 << LogLines{{3, refused}};
    QTest::newRow("load, /dev/zero") << "load %1" << "zero" << "/dev/zero" << 5
                                     << LogLines{{1, defaultBase}, {3, refused}};
    QTest::newRow("load, /dev/zero as .hex") << "load %1" << "zero" << "zero.hex" << 5 << LogLines{{3, refused}};
    QTest::newRow("loadbin, FIFO") << "loadbin 0x1000 %1" << "fifo" << "pipe" << 5 << LogLines{{3, refused}};
    QTest::newRow("loadbin, /dev/zero") << "loadbin 0x1000 %1" << "zero" << "/dev/zero" << 5
                                        << LogLines{{3, refused}};
    // A good file ahead of the FIFO is reported as usual, and the statement must still fail as a
    // whole.
    QTest::newRow("loadbin, FIFO after a good file")
        << "loadbin 0x1000 a.bin 0x2000 %1" << "fifo" << "pipe.bin" << 5
        << LogLines{{1, vi("a.bin -> 0x00001000 (16 byte)")}, {3, refused}};
    QTest::newRow("hexinfo, FIFO as .hex") << "hexinfo %1" << "fifo" << "pipe.hex" << 5 << LogLines{{3, refused}};
    QTest::newRow("hexinfo, FIFO as .bin") << "hexinfo %1 0x1000" << "fifo" << "pipe.bin" << 5
                                           << LogLines{{3, refused}};
    QTest::newRow("hexinfo, /dev/zero") << "hexinfo %1" << "zero" << "/dev/zero" << 5
                                        << LogLines{{1, defaultBase}, {3, refused}};
    QTest::newRow("hexinfo, /dev/zero as .hex") << "hexinfo %1" << "zero" << "zero.hex" << 5
                                                << LogLines{{3, refused}};
}

// A FIFO would block the engine in open() for good, past Cancel; /dev/zero
// would read until memory runs out. Both are refused before anything is read.
void TestImageCommands::specialFilesAreRefused()
{
#ifndef Q_OS_LINUX
    QSKIP("needs FIFOs and /dev/zero");
#else
    QFETCH(QString, line);
    QFETCH(QString, node);
    QFETCH(QString, name);
    QFETCH(int, result);
    QFETCH(LogLines, logs);
    QCOMPARE(run(QStringLiteral("load app.bin")), 0);

    // Stays empty in the /dev/zero rows. The FIFO is made in the temporary directory, where the
    // statement finds it by its bare name.
    std::optional<GuardedFifo> fifo;
    if (node == QLatin1String("fifo")) {
        fifo.emplace(dir.filePath(name));
        QVERIFY(fifo->isMade());
    } else if (name != QLatin1String("/dev/zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), name));
    }
    // The result is kept and compared later, because a failing QCOMPARE returns at once and would
    // leave the link behind. zero.hex is used by two rows, and QFile::link fails if the name
    // exists.
    const int got = run(line.arg(name));
    if (fifo)
        QVERIFY2(!fifo->rescued(), "the engine blocked in open() on the FIFO");
    else if (name != QLatin1String("/dev/zero"))
        QFile::remove(name);

    QCOMPARE(got, result);
    LogLines expected;
    // Only texts that contain %1 get the file name. Calling arg() on the line about the default
    // address would print a warning, as it has no place to fill.
    for (const auto &l : logs)
        expected.append({l.first, l.second.contains(QLatin1String("%1")) ? l.second.arg(name) : l.second});
    QCOMPARE(this->logs(), expected);
    QCOMPARE(loadedSpy->size(), 0);
    MemoryImage after;
    QCOMPARE(engine->imageFromArgs({}, after), 0);
    QCOMPARE(describe(after), normalised(QStringLiteral("0x08000000+8192")));
#endif
}

// The engine needs no window, so the tests run with a QCoreApplication and work without a display.
QTEST_GUILESS_MAIN(TestImageCommands)
#include "tst_imagecommands.moc"
