// The report builder: what a file is taken for, the pages of HEX, raw
// binary and ESP images, the file checks, and the saved text.

#include "BinaryReport.h"
#include "ElfBuilder.h"
#include "EspImageBuilder.h"
#include "IntelHex.h"
#include "SavedReport.h"
#include "TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using Kind = BinaryReport::Result::Kind;
// Lets the two enums travel as test data columns, which QFETCH reads back from a QVariant.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(BinaryReport::LineEnd)

namespace {

QString fixture(const QString &name)
{
    // The macro is a string literal, joined with the slash at compile time, so it must be defined
    // with its quotes.
    return QStringLiteral(KORVANE_FIXTURE_DIR "/") + name;
}

QByteArray words(const QList<quint32> &list)
{
    QByteArray b;
    // The words come out low byte first: 0x20020000 becomes 00 00 02 20, as the dump expected in
    // hexLayout() shows.
    for (quint32 w : list)
        espbuild::putU32(b, w);
    return b;
}

// The vector-table block at the end of a Layout page, or "" when none.
QString vectorBlock(const BinaryReport::Result &r)
{
    // value(0) yields an empty page when the report has none, so a failed analysis gives "" here
    // instead of an assertion.
    const QString layout = r.pages.value(0).text;
    // The search includes the line break before the title, and mid() keeps it, which is why the
    // expected blocks in vectorTable_data() start with a line break too.
    const qsizetype at = layout.indexOf(QStringLiteral("\nBẢNG VECTOR"));
    return at < 0 ? QString() : layout.mid(at);
}

// Keeps what is written to it and the largest single write; refuses every
// write after the first refuseAfter bytes.
class RecordingDevice : public QIODevice
{
public:
    // The default of -1 means no limit. With a limit, a write that would pass it is refused whole:
    // at a limit of 10 with 8 bytes held, 3 more are refused but 2 are still taken.
    explicit RecordingDevice(qint64 refuseAfter = -1)
        : refuseAfter(refuseAfter)
    {
        // Unbuffered, so QIODevice does not gather writes and largestWrite reflects the sizes the
        // caller used.
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    QByteArray bytes;
    qint64 largestWrite = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (refuseAfter >= 0 && bytes.size() + size > refuseAfter)
            return -1;
        bytes.append(data, size);
        largestWrite = qMax(largestWrite, size);
        return size;
    }

private:
    qint64 refuseAfter;
};

// A GNU ld map header and an output section of that name, 16 MiB long.
QByteArray mapWithSection(const QByteArray &name)
{
    return "Linker script and memory map\n\n" + name + " 0x08000000 0x1000000\n";
}

QByteArray arHeader(const QByteArray &name, qsizetype size)
{
    // An ar member header is 60 bytes: 16 for the name, 32 blanks where date, owner, group and
    // mode stand, 10 for the decimal size and the 2 closing bytes. leftJustified() does not
    // shorten, so a longer name would shift the fields after it.
    QByteArray h = name.leftJustified(16, ' ') + QByteArray(32, ' ') + QByteArray::number(size).leftJustified(10, ' ');
    return h + "`\n";
}

QByteArray hexFile(const QMap<quint32, QByteArray> &segments)
{
    // The segments pass through MemoryImage and the program's own HEX writer, so checksums and
    // address records need not be spelled out in the tests.
    MemoryImage image;
    for (auto it = segments.cbegin(); it != segments.cend(); ++it)
        image.addData(it.key(), it.value());
    return IntelHex::write(image);
}

} // namespace

// Qt Test runs the private slots in the order declared, with initTestCase() first, and calls each
// "_data" slot to fill the rows for the test of the same name. Tests share one temporary folder
// through write(), so a name used twice replaces the earlier file.
class tst_BinaryReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void classification_data();
    void classification();
    void unreadableFiles();
    void sizeLimit();
    void hexLayout();
    void vectorTable_data();
    void vectorTable();
    void dumpStopsAtOneMegabyte();
    void espApplication();
    void espPartitionTable();
    void savedText();
    void savedTextInPieces_data();
    void savedTextInPieces();
    void savedTextToARefusingDevice();
    void craftedFilesStayWithinTheLimit_data();
    void craftedFilesStayWithinTheLimit();
    void headerOfOddNames();

private:
    QString write(const QString &name, const QByteArray &bytes);
    QTemporaryDir dir;
};

QString tst_BinaryReport::write(const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    // A file that cannot be written in full ends the whole run, since a truncated input would make
    // later comparisons misleading. The file is closed when f goes out of scope on return, so the
    // caller finds the bytes on disk.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void tst_BinaryReport::initTestCase()
{
    // When this fails Qt Test skips the remaining tests, none of which could write its input.
    QVERIFY(dir.isValid());
}

void tst_BinaryReport::classification_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("error"); // a prefix; "" for a report

    const QByteArray hex = readFile(fixture(QStringLiteral("fw.hex")));
    const QByteArray elf = readFile(fixture(QStringLiteral("fw.elf")));
    const QByteArray archive = readFile(fixture(QStringLiteral("analysis/libgnu.a")));
    const QByteArray map = readFile(fixture(QStringLiteral("fw.map")));
    // A linker script is plain text that is neither ELF nor a map, and it serves below as wrong
    // content under a .map and a .o name.
    const QByteArray script = readFile(QStringLiteral(KORVANE_SOURCE_DIR "/tests/fixtures/firmware/fw.ld"));
    // The placeholder takes the suffix without its dot. The row without a suffix fills in nothing,
    // so its message has two dots in a row.
    const QString unknown = QStringLiteral("Không nhận ra loại file .%1. Hỗ trợ: .hex .bin (firmware), .elf .axf .o "
                                           ".so (ELF), .a (thư viện tĩnh), .map (linker map)");
    const QString elfLike =
        QStringLiteral("Đuôi .%1 nhưng nội dung không phải ELF (có thể là linker script hoặc file hỏng)");

    QTest::newRow("HEX by a suffix in capitals") << "APP.HEX" << hex << Kind::Hex << "";
    QTest::newRow(".ihx") << "app.ihx" << hex << Kind::Hex << "";
    // HEX is recognised here by suffix, so good HEX text under .txt is refused. ELF and archive
    // content, by contrast, wins over a .bin, .map or .lib suffix in the rows that follow.
    QTest::newRow("HEX content under .txt") << "app.txt" << hex << Kind::None << unknown.arg("txt");
    QTest::newRow("ELF") << "fw.elf" << elf << Kind::Elf << "";
    QTest::newRow(".bin holding ELF") << "fw.bin" << elf << Kind::Elf << "";
    QTest::newRow(".map holding ELF") << "fw.map" << elf << Kind::Elf << "";
    QTest::newRow(".lib holding ELF") << "x.lib" << elf << Kind::Elf << "";
    QTest::newRow(".lib holding neither") << "y.lib" << QByteArray("not a library")
                                          << Kind::None << QStringLiteral("Không phải archive");
    QTest::newRow("archive") << "libgnu.a" << archive << Kind::Archive << "";
    QTest::newRow(".map holding an archive") << "odd.map" << archive << Kind::Archive << "";
    QTest::newRow("linker map") << "fw.map" << map << Kind::Map << "";
    QTest::newRow(".map without a marker")
        << "plain.map" << script << Kind::None
        << QStringLiteral("File .map này không phải linker map của GNU ld hoặc armlink (Keil)");
    // The suffix is only what follows the last dot, here "1", yet the name is still treated as a
    // shared library and gets the message for files that should hold ELF.
    QTest::newRow("versioned .so that is not ELF") << "libx.so.1" << QByteArray("INPUT(libx.so.2)") << Kind::None
                                                   << elfLike.arg("1");
    QTest::newRow("object that is a linker script") << "startup.o" << script << Kind::None << elfLike.arg("o");
    // Eight bytes that match no known format are taken as raw firmware because of the .bin suffix;
    // the partition table in the next row has the same suffix but is told apart by its content.
    QTest::newRow("raw binary") << "raw.bin" << words({0x20005000, 0x08000045}) << Kind::Bin << "";
    QTest::newRow("ESP partition table") << "partitions.bin" << espbuild::defaultPartitionTable() << Kind::Esp
                                         << "";
    QTest::newRow("empty .bin") << "empty.bin" << QByteArray() << Kind::None << QStringLiteral("File ");
    // The first four bytes of an ELF file under a name without a suffix are refused as an unknown
    // type.
    QTest::newRow("no suffix") << "firmware" << elf.left(4) << Kind::None << unknown.arg(QString());
}

void tst_BinaryReport::classification()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(Kind, kind);
    QFETCH(QString, error);
    // A folder per row, because the exact file name is part of the input and some names, such as
    // fw.map, occur in two rows with different content.
    QTemporaryDir own;
    const QString path = own.filePath(name);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Closing flushes the bytes; analyze() opens the file by its path and would otherwise see an
    // incomplete file.
    f.close();

    const BinaryReport::Result r = BinaryReport::analyze(path, 0x08000000);
    QCOMPARE(r.kind, kind);
    // A row expects either a report with pages and a format, or an error and no pages at all.
    if (error.isEmpty()) {
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QVERIFY(!r.pages.isEmpty());
        QVERIFY(!r.format.isEmpty());
    } else {
        QVERIFY2(r.error.startsWith(error), qPrintable(r.error));
        QVERIFY(r.pages.isEmpty());
    }
    // Comparing two conditions checks both directions: the note about ELF content must appear for
    // fw.bin and must be absent in all other rows.
    QCOMPARE(r.summary.endsWith(QStringLiteral(" (đuôi .bin nhưng nội dung là ELF)")),
             name == QLatin1String("fw.bin"));
    // The load address passed to analyze() has to show up for raw binaries, as such a file carries
    // no address of its own.
    if (kind == Kind::Bin)
        QVERIFY(r.pages.value(0).text.contains(QStringLiteral("Địa chỉ nạp : 0x08000000 (file .bin")));
}

// A missing file, a folder, and on POSIX a FIFO with no writer: each is
// refused at once with the reason, none is waited on.
void tst_BinaryReport::unreadableFiles()
{
    const QString missing = dir.filePath(QStringLiteral("missing.hex"));
    BinaryReport::Result r = BinaryReport::analyze(missing, 0);
    // Only the start is compared, because the text after the colon is the system's reason and
    // differs between platforms.
    QVERIFY2(r.error.startsWith(QStringLiteral("Không mở được %1: ").arg(missing)), qPrintable(r.error));

    r = BinaryReport::analyze(dir.path(), 0);
    QCOMPARE(r.error, QStringLiteral("Không mở được %1: không phải file thường").arg(dir.path()));
#ifdef Q_OS_UNIX
    const QString fifo = dir.filePath(QStringLiteral("pipe.bin"));
    // Opening a FIFO for reading normally blocks until a writer appears. If analyze() tried that,
    // this test would hang here instead of failing.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    r = BinaryReport::analyze(fifo, 0);
    QCOMPARE(r.error, QStringLiteral("Không mở được %1: không phải file thường").arg(fifo));
    QCOMPARE(r.kind, Kind::None);
#endif
}

void tst_BinaryReport::sizeLimit()
{
    // Sparse files: no disk is spent on them.
    const QString limit = dir.filePath(QStringLiteral("limit.txt"));
    QFile f(limit);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A file of exactly the limit passes the size check and is then refused for its suffix, which
    // shows that the limit itself is still allowed.
    QVERIFY(f.resize(BinaryReport::kMaxFileSize));
    f.close();
    BinaryReport::Result r = BinaryReport::analyze(limit, 0);
    QVERIFY2(r.error.startsWith(QStringLiteral("Không nhận ra loại file .txt")), qPrintable(r.error));

    QVERIFY(f.open(QIODevice::WriteOnly));
    // One byte more gives the size error although the suffix is still .txt, so the size is tested
    // before the type. The message rounds to whole megabytes, hence 256 on both sides.
    QVERIFY(f.resize(BinaryReport::kMaxFileSize + 1));
    f.close();
    r = BinaryReport::analyze(limit, 0);
    QCOMPARE(r.error, QStringLiteral("File quá lớn (256 MB), giới hạn 256 MB"));
    QFile::remove(limit);
}

void tst_BinaryReport::hexLayout()
{
    // The stack pointer is followed by two odd addresses, which pass as Thumb handlers, and then
    // an even word. That word ends the table at index 3, so the closing note names 0x0800000C.
    const QByteArray first = words({0x20020000, 0x08000195, 0x08000081, 0x08000000});
    // Two blocks of 16 bytes, 0x100 apart: the gap is 256 - 16 = 240 bytes and the span 272. The
    // four records are two data records, one for the upper address half and the end record.
    const QString path = write(QStringLiteral("two.hex"), hexFile({{0x08000000, first}, {0x08000100, first}}));
    const BinaryReport::Result r = BinaryReport::analyze(path, 0);
    QCOMPARE(r.kind, Kind::Hex);
    QCOMPARE(r.format, QStringLiteral("Intel HEX"));
    QCOMPARE(r.summary, QStringLiteral("2 segment, 32 byte, vùng 0x08000000..0x0800010F"));
    QCOMPARE(r.pages.size(), qsizetype(2));
    QCOMPARE(r.pages.at(0).title, QStringLiteral("Layout"));
    QCOMPARE(r.pages.at(1).title, QStringLiteral("Hex dump"));
    // A vector into the gap between the segments is still inside the image.
    QCOMPARE(r.pages.at(0).text,
             QStringLiteral("File        : %1\n"
                            "Định dạng   : Intel HEX\n"
                            "Record      : 4 dòng, 2 record dữ liệu, 1 record 04 (ext linear), 0 record 02 (ext "
                            "segment)\n"
                            "Dữ liệu     : 32 byte (0x20) trong 2 segment\n"
                            "Vùng nhớ    : 0x08000000 .. 0x0800010F (trải dài 272 byte)\n"
                            "\n"
                            "SEGMENT\n"
                            "  #   Bắt đầu      Kết thúc     Kích thước\n"
                            "   0  0x08000000   0x0800000F         16 (0x10)\n"
                            "      (khoảng trống 240 byte)\n"
                            "   1  0x08000100   0x0800010F         16 (0x10)\n"
                            "\n"
                            "BẢNG VECTOR (Cortex-M) @ 0x08000000\n"
                            "  [ 0] Initial SP           0x20020000  SRAM\n"
                            "  [ 1] Reset_Handler        0x08000195  \n"
                            "  [ 2] NMI_Handler          0x08000081  \n"
                            "  (bảng vector có vẻ dừng ở đây: từ 0x0800000C trở đi là code / dữ liệu)\n")
                 .arg(QFileInfo(path).absoluteFilePath()));
    // Each segment gets its own title and a closing empty line. In the text column the byte 0x20
    // prints as a blank and the other bytes of this row as dots.
    QCOMPARE(r.pages.at(1).text,
             QStringLiteral("-- segment 0x08000000 .. 0x0800000F --\n"
                            "08000000  00 00 02 20 95 01 00 08  81 00 00 08 00 00 00 08  ... ............\n"
                            "\n"
                            "-- segment 0x08000100 .. 0x0800010F --\n"
                            "08000100  00 00 02 20 95 01 00 08  81 00 00 08 00 00 00 08  ... ............\n"
                            "\n"));

    // The fixture firmware has an entry record.
    const BinaryReport::Result fw = BinaryReport::analyze(fixture(QStringLiteral("fw.hex")), 0);
    QVERIFY(fw.pages.at(0).text.contains(QStringLiteral(", có record 05\n")));
    QVERIFY(fw.pages.at(0).text.contains(QStringLiteral("\nEntry point : 0x08000045 (record 05)\n")));
}

void tst_BinaryReport::vectorTable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("block");

    // The expected blocks are put together from these pieces; the second placeholder of the two
    // entry lines takes the remark, which leaves two trailing blanks when it is empty.
    const QString title = QStringLiteral("\nBẢNG VECTOR (Cortex-M) @ 0x08000000\n");
    const QString sp = QStringLiteral("  [ 0] Initial SP           0x%1  %2\n");
    const QString reset = QStringLiteral("  [ 1] Reset_Handler        0x%1  %2\n");
    const QString warning = QStringLiteral("  Cảnh báo: đầu file có vẻ không phải bảng vector (SP ngoài SRAM hoặc "
                                           "Reset_Handler thiếu bit Thumb)\n");
    // The data ends right after the two entries, so no line about the table stopping is expected.
    QTest::newRow("good start") << words({0x20020000, 0x08000195})
                                << title + sp.arg("20020000", "SRAM") + reset.arg("08000195", "");
    QTest::newRow("SP in 0x24 RAM") << words({0x24080000, 0x08000195})
                                    << title + sp.arg("24080000", "SRAM") + reset.arg("08000195", "");
    // A doubtful stack pointer does not suppress the table; it earns a remark on its line and the
    // warning at the end. An even reset address does the same in the next row.
    QTest::newRow("SP outside SRAM") << words({0x30000000, 0x08000195})
                                     << title + sp.arg("30000000", "không nằm trong SRAM?")
                                            + reset.arg("08000195", "") + warning;
    // The third word is 0, which counts as an unused vector and does not end the table, unlike
    // other even values.
    QTest::newRow("reset without Thumb bit, 12 bytes")
        << words({0x20000400, 0x08000194, 0})
        << title + sp.arg("20000400", "SRAM") + reset.arg("08000194", "thiếu bit Thumb!")
               + "  [ 2] NMI_Handler          0x00000000  không dùng\n" + warning;
    // 0x08000000 lies inside the image but is even, so it cannot be a Thumb handler. The table
    // ends at index 2, which is address 0x08000008.
    QTest::newRow("even third word ends the table")
        << words({0x20020000, 0x08000195, 0x08000000, 0x08000101})
        << title + sp.arg("20020000", "SRAM") + reset.arg("08000195", "")
               + "  (bảng vector có vẻ dừng ở đây: từ 0x08000008 trở đi là code / dữ liệu)\n";
    // The file is 16 bytes long, so the image ends at 0x0800000F and the odd 0x08100001 points
    // past it. The reset address is outside as well, yet that entry is still listed without a
    // remark.
    QTest::newRow("odd target outside the image ends it")
        << words({0x20020000, 0x08000195, 0x08100001, 0x08000101})
        << title + sp.arg("20020000", "SRAM") + reset.arg("08000195", "")
               + "  (bảng vector có vẻ dừng ở đây: từ 0x08000008 trở đi là code / dữ liệu)\n";
    // A table needs at least the two first words, 8 bytes; with 7 the block is missing altogether.
    QTest::newRow("seven bytes: no table") << words({0x20020000, 0x08000195}).left(7) << QString();
}

void tst_BinaryReport::vectorTable()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, block);
    const QString path = write(QStringLiteral("vectors.bin"), bytes);
    const BinaryReport::Result r = BinaryReport::analyze(path, 0x08000000);
    QCOMPARE(r.kind, Kind::Bin);
    QCOMPARE(r.format, QStringLiteral("Binary thô (.bin)"));
    // The whole block is compared, so extra entries or a warning that does not belong there fail
    // the row too.
    QCOMPARE(vectorBlock(r), block);
}

void tst_BinaryReport::dumpStopsAtOneMegabyte()
{
    // Twice the dump limit. The limit of 1048576 bytes at 16 per row gives 65536 rows.
    const QString path = write(QStringLiteral("big.bin"), QByteArray(2 * 1048576, '\0'));
    const BinaryReport::Result r = BinaryReport::analyze(path, 0x08000000);
    QCOMPARE(r.kind, Kind::Bin);
    const QStringList lines = r.pages.at(1).text.split(QLatin1Char('\n'));
    // The title still names the full range of 2 MiB, although only half of it is dumped.
    QCOMPARE(lines.first(), QStringLiteral("-- segment 0x08000000 .. 0x081FFFFF --"));
    QCOMPARE(lines.size(), qsizetype(1 + 65536 + 3)); // title, rows, empty line, note, end
    QCOMPARE(lines.at(65536), QStringLiteral("080FFFF0  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  "
                                             "................"));
    QCOMPARE(lines.at(65537), QString());
    QCOMPARE(lines.at(65538), QStringLiteral("... (chỉ hiện 1048576 byte đầu)"));
}

void tst_BinaryReport::espApplication()
{
    const QByteArray app = espbuild::esp32App();
    const QString path = write(QStringLiteral("blink.bin"), app);
    // The load address passed here must not appear in the report: an ESP image gets the suggested
    // 0x00010000 instead.
    const BinaryReport::Result r = BinaryReport::analyze(path, 0x08000000);
    QCOMPARE(r.kind, Kind::Esp);
    QCOMPARE(r.format, QStringLiteral("ESP32 - Ứng dụng (app)"));
    QCOMPARE(r.summary, QStringLiteral("Ứng dụng (app), ESP32, DIO 4MB, blink 1.2.3"));
    QCOMPARE(r.pages.size(), qsizetype(2));
    QCOMPARE(r.pages.at(0).title, QStringLiteral("ESP32"));
    // Data offsets follow from the sizes: a 24-byte image header and an 8-byte segment header put
    // the first data at 0x20. Then 0x20 + 320 + 8 = 0x168, 0x168 + 32 + 8 = 0x190 and 0x190 + 64 +
    // 8 = 0x1d8.
    QCOMPARE(r.pages.at(0).text, QStringLiteral("File        : %1\n"
                                                "Loại        : Ứng dụng (app)\n"
                                                "Chip        : ESP32\n"
                                                "Kích thước  : %2 byte\n"
                                                "Địa chỉ nạp : 0x00010000 (gợi ý)\n"
                                                "Flash       : DIO, 4MB, 40m\n"
                                                "Entry point : 0x40081000\n"
                                                "\n"
                                                "SEGMENT (nạp vào RAM / map từ flash)\n"
                                                "  #   Địa chỉ nạp  Offset file  Kích thước\n"
                                                "   0  0x3F400020   0x00000020          320\n"
                                                "   1  0x3FFB0000   0x00000168           32\n"
                                                "   2  0x40080000   0x00000190           64\n"
                                                "   3  0x400D0020   0x000001d8          128\n"
                                                "\n"
                                                "ỨNG DỤNG (esp_app_desc_t)\n"
                                                "  Project : blink\n"
                                                "  Version : 1.2.3\n"
                                                "  Build   : Mar  4 2024 10:20:30\n"
                                                "  ESP-IDF : v5.1.2\n")
                                     .arg(QFileInfo(path).absoluteFilePath(), QString::number(app.size())));
    QCOMPARE(r.pages.at(1).title, QStringLiteral("Hex dump"));
    // The dump counts file offsets from 0, not load addresses. The second byte is the segment
    // count 4, and 00 10 08 40 is the entry point 0x40081000 with its low byte first.
    QVERIFY(r.pages.at(1).text.startsWith(QStringLiteral("00000000  E9 04 02 20 00 10 08 40")));
}

void tst_BinaryReport::espPartitionTable()
{
    const QString path = write(QStringLiteral("partitions.bin"), espbuild::defaultPartitionTable());
    const BinaryReport::Result r = BinaryReport::analyze(path, 0);
    QCOMPARE(r.summary, QStringLiteral("Bảng phân vùng, 3 phân vùng"));
    // No chip or flash line is expected here, unlike for an application. Sizes show in bytes and
    // in KB of 1024: 24576 / 1024 = 24.
    QCOMPARE(r.pages.at(0).text,
             QStringLiteral("File        : %1\n"
                            "Loại        : Bảng phân vùng\n"
                            "Kích thước  : 3072 byte\n"
                            "Địa chỉ nạp : 0x00008000 (gợi ý)\n"
                            "\n"
                            "BẢNG PHÂN VÙNG\n"
                            "  Tên              Loại            Offset      Kích thước\n"
                            "  nvs              data/nvs        0x00009000       24576 (24 KB)\n"
                            "  phy_init         data/phy        0x0000F000        4096 (4 KB)\n"
                            "  factory          app/factory     0x00010000     1048576 (1024 KB)\n")
                 .arg(QFileInfo(path).absoluteFilePath()));
}

// The saved report: the header as plain lines, then per page an empty line,
// the title line, the page and a line break, so a page ending in a line
// break stands two empty lines before the next title.
void tst_BinaryReport::savedText()
{
    const QString path = fixture(QStringLiteral("fw.hex"));
    const BinaryReport::Result r = BinaryReport::analyze(path, 0);
    const QString text = QString::fromUtf8(savedReport(path, r));
    QVERIFY(text.startsWith(QStringLiteral("fw.hex  —  Intel HEX\n%1\n\n===== Layout =====\nFile        : ")
                                .arg(r.summary)));
    // The three line breaks are the one ending the Layout page, the one added after each page, and
    // the empty line before the next title.
    QCOMPARE(text.count(QStringLiteral("\n\n\n===== Hex dump =====\n")), 1);
    QVERIFY(text.endsWith(r.pages.at(1).text + QLatin1Char('\n')));
    // Adding up the lengths proves that nothing else stands in the text. For each page the frame
    // is the empty line, the title line and the added line break.
    QCOMPARE(text.size(), BinaryReport::headerText(path, r).size() + r.pages.at(0).text.size()
                              + r.pages.at(1).text.size() + QStringLiteral("\n===== Layout =====\n\n").size()
                              + QStringLiteral("\n===== Hex dump =====\n\n").size());

    const BinaryReport::Result failed = BinaryReport::analyze(dir.filePath(QStringLiteral("none.elf")), 0);
    // A failed analysis saves just the header: the full path in native form, where a good report
    // has the file name alone, and the reason below it.
    QCOMPARE(QString::fromUtf8(savedReport(dir.filePath(QStringLiteral("none.elf")), failed)),
             QStringLiteral("%1\nLỗi: %2\n").arg(QDir::toNativeSeparators(dir.filePath(QStringLiteral("none.elf"))),
                                                 failed.error));
}

void tst_BinaryReport::savedTextInPieces_data()
{
    QTest::addColumn<BinaryReport::LineEnd>("lineEnd");
    QTest::newRow("line feeds") << BinaryReport::LineEnd::Lf;
    QTest::newRow("CR LF") << BinaryReport::LineEnd::CrLf;
}

// The saved text goes out a piece at a time, never a whole page of a
// megabyte at once; a character whose two UTF-16 halves fall into different
// pieces arrives whole, and every line feed becomes the chosen line end.
void tst_BinaryReport::savedTextInPieces()
{
    QFETCH(BinaryReport::LineEnd, lineEnd);
    // The result is filled by hand, so the pages have a known content and no file needs to exist
    // at the path used below.
    BinaryReport::Result r;
    r.format = QStringLiteral("ELF (elf32-littlearm)");
    r.summary = QStringLiteral("một tóm tắt");
    QString page;
    // size() counts UTF-16 units. The wrench takes two of them, and the line length grows with the
    // digits of i, 12 units for i = 0 and 13 for i = 10, so the pairs do not keep one fixed
    // spacing.
    for (int i = 0; page.size() < 1048576; ++i)
        page += QStringLiteral("dòng %1 — 🔧\n").arg(i);
    r.pages = {{QStringLiteral("Tổng quan"), QStringLiteral("ngắn\n")}, {QStringLiteral("Symbol"), page}};
    const QString path = QStringLiteral("/tmp/fw.elf");
    RecordingDevice device;
    QVERIFY(BinaryReport::writeSavedText(device, path, r, lineEnd));

    // The same text built in one piece, with line feeds, and converted as a whole afterwards; the
    // pieced output must equal it exactly.
    QString expected = BinaryReport::headerText(path, r) + QStringLiteral("\n===== Tổng quan =====\nngắn\n\n")
                       + QStringLiteral("\n===== Symbol =====\n") + page + QLatin1Char('\n');
    if (lineEnd == BinaryReport::LineEnd::CrLf)
        expected.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    QCOMPARE(QString::fromUtf8(device.bytes), expected);
    // Decoding first gives a readable message on failure. The bytes are compared as well because
    // fromUtf8() drops a leading byte order mark, which the first comparison would miss.
    QCOMPARE(device.bytes, expected.toUtf8());
    // The second page alone is more than a million characters, so writing it in one go would
    // exceed these 256 KiB.
    QVERIFY2(device.largestWrite <= 256 * 1024, qPrintable(QString::number(device.largestWrite)));
}

void tst_BinaryReport::savedTextToARefusingDevice()
{
    const QString path = fixture(QStringLiteral("fw.hex"));
    const BinaryReport::Result r = BinaryReport::analyze(path, 0);
    RecordingDevice whole;
    QVERIFY(BinaryReport::writeSavedText(whole, path, r));
    // The first run measures the full length. One byte less lets the earlier pieces through and
    // refuses the last one, so a result that ignores the final write would be caught.
    RecordingDevice refusing(whole.bytes.size() - 1);
    QVERIFY(!BinaryReport::writeSavedText(refusing, path, r));
}

// Each file is small but names one long or large thing thousands of times, so a report that
// spelled it out each time would be far larger than its input.
void tst_BinaryReport::craftedFilesStayWithinTheLimit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("leftOut"); // what the cut text says, or ""

    const QString lines = QStringLiteral("dòng không hiển thị)\n");
    {
        // 4,000 segments over all memory, each holding all 200 sections.
        elfbuild::Builder b;
        // The sections sit side by side from 0x20000000, 16 bytes each, so every segment below
        // covers all of them: 4000 * 200 = 800,000 pairs if listed in full.
        for (int i = 0; i < 200; ++i) {
            b.sections.append(elfbuild::section(".s" + QByteArray::number(i), 8, 0x3, 0x20000000 + 16 * i));
            b.sections.last().size = 16;
        }
        for (int i = 0; i < 4000; ++i)
            b.segments.append(elfbuild::segment(1, 6, 0, 0, 0, 0xFFFFFFFF));
        QTest::newRow("ELF segments over all memory") << "segments.elf" << b.build()
                                                      << QStringLiteral(" section không liệt kê)\n");
    }
    {
        // 5,000 symbols in one section whose name is 4,000 characters long.
        elfbuild::Builder b;
        // Repeating the 4,000-character section name for 5,000 symbols would take 20 million
        // characters, while the file holds the name once.
        b.sections = {elfbuild::section(QByteArray(4000, 'n'), 1, 0x6, 0x1000, QByteArray(16, 't'))};
        QList<elfbuild::Sym> symbols;
        for (int i = 0; i < 5000; ++i)
            symbols.append(elfbuild::symbol("s" + QByteArray::number(i), 0x1000));
        b.addSymbols(symbols);
        QTest::newRow("ELF symbols of one long-named section") << "symbols.elf" << b.build() << lines;
    }
    {
        // 1,000 members all named by one long name of 20,000 characters.
        QByteArray a = "!<arch>\n" + arHeader("//", 20002) + QByteArray(20000, 'm') + "/\n";
        for (int i = 0; i < 1000; ++i)
            a += arHeader("/0", 0);
        // The last column is empty, so for this file just the length is checked and no note about
        // left-out lines is required.
        QTest::newRow("archive members of one long name") << "names.a" << a << QString();
    }
    {
        // 5,000 input sections under an output section of 4,000 characters.
        QByteArray map = mapWithSection(QByteArray(4000, 'o'));
        // The inputs all start at the address of the output section and so fall within its 16 MiB,
        // which ties each of them to the long name.
        for (int i = 0; i < 5000; ++i)
            map += " .t" + QByteArray::number(i) + " 0x08000000 0x4 a.o\n";
        QTest::newRow("map inputs of a long output section") << "inputs.map" << map << lines;
    }
    {
        // 5,000 symbols in one input section of an object named by 4,000
        // characters.
        QByteArray map = mapWithSection(".text") + " .text 0x08000000 0x100 " + QByteArray(4000, 'b') + ".o\n";
        // The symbols share the start address of the one input section, so each belongs to the
        // object with the long name.
        for (int i = 0; i < 5000; ++i)
            map += "                0x08000000                s" + QByteArray::number(i) + "\n";
        QTest::newRow("map symbols of a long-named object") << "symbols.map" << map << lines;
    }
}

// Files that repeat what they hold once: the saved text holds at most 16
// characters for each byte of the file and 1 Mi more, and a cut page says
// how much it left out.
void tst_BinaryReport::craftedFilesStayWithinTheLimit()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, leftOut);
    const QString path = write(name, bytes);
    const BinaryReport::Result r = BinaryReport::analyze(path, 0);
    // The files are odd but well formed, so they must give a report; an error would meet the
    // length limit without testing anything.
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    const QString text = QString::fromUtf8(savedReport(path, r));
    // For the archive above, 8 + 60 + 20002 + 1000 * 60 = 80070 bytes allow 16 * 80070 + 1048576 =
    // 2329696 characters, against 20 million for the member names written out.
    QVERIFY2(text.size() <= 16 * bytes.size() + 1048576,
             qPrintable(QStringLiteral("%1 characters for %2 bytes").arg(text.size()).arg(bytes.size())));
    if (!leftOut.isEmpty())
        QVERIFY(text.contains(leftOut));
}

// A name with markup characters and "%2" shows as it is: escaped in the
// rich-text header, unchanged in the saved text, filled in one pass.
void tst_BinaryReport::headerOfOddNames()
{
    // If the header were filled by chained arg() calls, the "%2" in the name would be taken for
    // the next placeholder and replaced by the summary.
    const QString name = QStringLiteral("a&b <v2> %2 100%.hex");
    const QString path = write(name, readFile(fixture(QStringLiteral("fw.hex"))));
    const BinaryReport::Result r = BinaryReport::analyze(path, 0);
    // arg() replaces the lowest placeholder, %1, so the literal "%2" that belongs to the name
    // stays in the expected text.
    QCOMPARE(BinaryReport::headerHtml(path, r),
             QStringLiteral("<b>a&amp;b &lt;v2&gt; %2 100%.hex</b> &nbsp;—&nbsp; Intel HEX<br>%1").arg(r.summary));
    // Both values go into one arg() call, which does not look for placeholders inside the text it
    // inserts.
    QCOMPARE(BinaryReport::headerText(path, r), QStringLiteral("%1  —  Intel HEX\n%2\n").arg(name, r.summary));

    // The error header shows the full path, so it needs the same check with its own markup
    // character and placeholder.
    const QString missing = dir.filePath(QStringLiteral("x&y %1.elf"));
    const BinaryReport::Result failed = BinaryReport::analyze(missing, 0);
    QCOMPARE(BinaryReport::headerText(missing, failed),
             QStringLiteral("%1\nLỗi: %2\n").arg(QDir::toNativeSeparators(missing), failed.error));
    // Joined with + instead of arg(), because the path itself contains "%1".
    QVERIFY(BinaryReport::headerHtml(missing, failed).startsWith(QStringLiteral("<b>")
                                                                  + QDir::toNativeSeparators(missing).toHtmlEscaped()
                                                                  + QStringLiteral("</b><br>Lỗi: ")));
}

// Creates a QCoreApplication, so the tests run without a display. The moc file is included after
// it because the test class with Q_OBJECT is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(tst_BinaryReport)
#include "tst_binaryreport.moc"
