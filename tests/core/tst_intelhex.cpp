/*
 * Tests reading and writing of Intel HEX from three sides: fixed texts with their expected image
 * or message, round trips through our own writer, and comparison with objcopy. Images are
 * described by range strings such as "0x10+4", which imageOf turns into a MemoryImage and describe
 * turns back into text for comparison. Helpers at the top make devices and HEX texts that the
 * writer itself would not produce, such as an endless line or records out of order. Expected
 * messages are compared word for word, so changing a text in the parser means changing it here.
 */
#include "ImageRanges.h"
#include "IntelHex.h"
#include "TestFiles.h"
#include "TrickleDevice.h"

#include <QBuffer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace testimage;

namespace {

// The QBuffer is a random-access device; sequential reading has its own test. Both err and stats
// may be null and are passed on unchanged.
bool parseBytes(const QByteArray &text, MemoryImage &image, QString *err, HexParseStats *stats = nullptr)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return IntelHex::parse(buffer, image, err, stats);
}

// objcopy from binutils, the independent reader of Intel HEX: hex to raw bytes.
bool objcopyToBinary(const QString &hex, const QString &bin)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("objcopy"));
    // A missing objcopy makes the calling test fail, not skip, because the callers wrap this
    // function in QVERIFY.
    if (program.isEmpty()) {
        qWarning("objcopy (binutils) is not on the search path");
        return false;
    }
    QProcess process;
    process.start(program, {QStringLiteral("-I"), QStringLiteral("ihex"), QStringLiteral("-O"), QStringLiteral("binary"),
                            hex, bin});
    // waitForFinished is also false when the program did not start or ran past 30 seconds. The
    // exit code means something only after a normal exit, so the status is tested first.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("objcopy failed on %s: %s", qPrintable(hex), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A file's worth of one repeated text without a line feed, made up as it is
// read (a sparse file reads as NUL bytes); counts what the reader took.
class EndlessLineDevice : public QIODevice
{
public:
    EndlessLineDevice(const QByteArray &start, char filler, qint64 size, bool sequential)
        : start(start), filler(filler), total(size), sequential(sequential)
    {
        // Unbuffered keeps QIODevice from reading ahead into a buffer of its own, so handedOut
        // reflects what the reader asked for.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return sequential; }
    qint64 size() const override { return total; }
    // Both the count of bytes delivered and the read position: seeking does not move it, so bytes
    // are never delivered twice.
    qint64 handedOut = 0;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // At the end n is 0 and nothing more is delivered.
        const qint64 n = qMin(maxSize, total - handedOut);
        for (qint64 i = 0; i < n; ++i) {
            const qint64 at = handedOut + i;
            // The start text comes once and the filler follows it: with start ":" and filler '0'
            // the device reads as ":0000..." up to total.
            data[i] = at < start.size() ? start.at(at) : filler;
        }
        handedOut += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray start;
    char filler;
    qint64 total;
    bool sequential;
};

struct DataRecord {
    quint32 address;
    QByteArray bytes;
};

// The data records IntelHex::write makes of an image, in address order.
QList<DataRecord> dataRecords(const MemoryImage &image)
{
    // Cuts each segment into pieces of at most 16 bytes that do not cross a 64 KiB boundary,
    // because a record holds only the low 16 bits of its address. A segment of 16 bytes at
    // 0x0800FFF8 gives 8 bytes there (0x10000 - 0xFFF8) and 8 at 0x08010000. Pieces start where
    // the segment starts and are not aligned to 16. The count is at least 1, so the loop ends.
    QList<DataRecord> records;
    for (auto it = image.segments.cbegin(); it != image.segments.cend(); ++it) {
        for (qsizetype offset = 0; offset < it.value().size();) {
            const quint32 address = it.key() + quint32(offset);
            const qsizetype count = qMin<qsizetype>(qMin<qsizetype>(16, 0x10000 - (address & 0xFFFF)),
                                                    it.value().size() - offset);
            records.append({address, it.value().mid(offset, count)});
            offset += count;
        }
    }
    return records;
}

// HEX text of data records in the order given, with a type 04 record
// wherever the upper half changes.
QByteArray hexOf(const QList<DataRecord> &records, std::optional<quint32> entry)
{
    QByteArray text;
    // Empty at first and so unequal to any value: the first record gets a type 04 record even when
    // its upper half is 0.
    std::optional<quint16> upper;
    for (const DataRecord &r : records) {
        if (upper != quint16(r.address >> 16)) {
            upper = quint16(r.address >> 16);
            // High byte first, as the format wants: 0x0800 becomes the bytes 08 00.
            const char half[2] = {char(*upper >> 8), char(*upper)};
            text += IntelHex::record(0x04, 0, QByteArray(half, 2));
        }
        // The cast keeps the low half of the address; the upper half comes from the latest type 04
        // record, so records in shuffled order need a new one at every change.
        text += IntelHex::record(0x00, quint16(r.address), r.bytes);
    }
    if (entry) {
        const char start[4] = {char(*entry >> 24), char(*entry >> 16), char(*entry >> 8), char(*entry)};
        text += IntelHex::record(0x05, 0, QByteArray(start, 4));
    }
    // The EOF record has to be last, since the parser refuses anything but blank lines after it.
    return text + IntelHex::record(0x01, 0, QByteArray());
}

QString fixture(const char *name)
{
    return QStringLiteral(KORVANE_FIXTURE_DIR "/") + QLatin1String(name);
}

} // namespace

class TestIntelHex : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void parseKeepsEarlierData();
    void parseFromASequentialDevice();
    void longLineIsNotReadToItsEnd_data();
    void longLineIsNotReadToItsEnd();
    void statistics();
    void failedParseLeavesStatistics();
    void parseFileErrors();
    void write_data();
    void write();
    void writeRefusesBadRecordSizes_data();
    void writeRefusesBadRecordSizes();
    void roundTrip_data();
    void roundTrip();
    void recordOrderKeepsTheImage_data();
    void recordOrderKeepsTheImage();
    void objcopyHexReadByUs_data();
    void objcopyHexReadByUs();
    void ourHexReadByObjcopy_data();
    void ourHexReadByObjcopy();
};

void TestIntelHex::parse_data()
{
    // Rows with a failure also state the image left behind: what earlier lines stored stays, and
    // the failing line adds nothing.
    QTest::addColumn<QString>("before"); // the image handed to parse
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error"); // empty: the parse succeeds
    QTest::addColumn<QString>("after"); // the image's segments afterwards, also after a failure

    const QString noData = QString::fromUtf8("File HEX không chứa record dữ liệu nào");
    const QString noEof = QString::fromUtf8("Thiếu record EOF (:00000001FF) - file có thể bị cắt cụt");
    auto line = [](int n, const char *text) { return QString::fromUtf8("Dòng %1: %2").arg(n).arg(QString::fromUtf8(text)); };

    QTest::newRow("extended linear base") << "" << QByteArray(":020000040800F2\n:0100000011EE\n:00000001FF\n") << ""
                                          << "0x08000000+1";
    // A type 02 value is shifted by 4 bits, not 16: 0x1000 gives the base 0x00010000.
    QTest::newRow("extended segment base") << "" << QByteArray(":020000021000EC\n:0100000011EE\n:00000001FF\n") << ""
                                           << "0x00010000+1";
    QTest::newRow("lower case, CR LF, blanks around")
        << "" << QByteArray("  :020000040800f2\r\n\t:01000000aa55 \r\n:00000001ff\r\n") << "" << "0x08000000+1";
    QTest::newRow("no line end at the end") << "" << QByteArray(":0100000011EE\n:00000001FF") << "" << "0x00000000+1";
    // The second byte belongs at 0x10000; the offset must not wrap round to 0x0000 within the same
    // 64 KiB.
    QTest::newRow("record across 64 KiB continues linearly")
        << "" << QByteArray(":02FFFF00AABB9B\n:00000001FF\n") << "" << "0x0000ffff+2";
    // Bytes at 0x10..0x11 and 0x12..0x13 join into one segment of 4, while the type 04 record
    // moves the last two to 0x00010000.
    QTest::newRow("consecutive records make one segment")
        << "" << QByteArray(":020010000102EB\n:020012000304E5\n:020000040001F9\n:020000000506F3\n:00000001FF\n") << ""
        << "0x00000010+4 0x00010000+2";
    QTest::newRow("blank lines after EOF") << "" << QByteArray(":0100000011EE\n:00000001FF\n\n  \n") << ""
                                           << "0x00000000+1";

    QTest::newRow("only EOF") << "" << QByteArray(":00000001FF\n") << noData << "";
    // A record of length 0 is valid, but it must not leave an empty segment or count as data.
    QTest::newRow("empty data record adds nothing") << "" << QByteArray(":0000000000\n:00000001FF\n") << noData << "";
    QTest::newRow("empty input") << "" << QByteArray() << noEof << "";
    QTest::newRow("blank lines only") << "" << QByteArray("\n\r\n") << noEof << "";
    // Missing EOF is noticed only at the end of the input, when the data is already in the image.
    QTest::newRow("no EOF record") << "" << QByteArray(":0100000011EE\n") << noEof << "0x00000000+1";

    QTest::newRow("data after EOF") << "" << QByteArray(":0100000011EE\n:00000001FF\n\n:00000001FF\n")
                                    << line(4, "có dữ liệu sau record EOF") << "0x00000000+1";
    // After EOF a line is refused before its contents are examined, so the missing colon is not
    // what gets reported.
    QTest::newRow("after EOF wins over a bad line")
        << "" << QByteArray(":0100000011EE\n:00000001FF\nxyz\n") << line(3, "có dữ liệu sau record EOF")
        << "0x00000000+1";
    QTest::newRow("missing colon") << "" << QByteArray("00000001FF\n") << line(1, "thiếu dấu ':' ở đầu dòng") << "";
    QTest::newRow("one digit") << "" << QByteArray(":0\n") << line(1, "ký tự không phải hex hoặc số ký tự lẻ") << "";
    QTest::newRow("non-hex digit") << "" << QByteArray(":0G000001FF\n")
                                   << line(1, "ký tự không phải hex hoặc số ký tự lẻ") << "";
    QTest::newRow("blank inside") << "" << QByteArray(":00000001 FF\n")
                                  << line(1, "ký tự không phải hex hoặc số ký tự lẻ") << "";
    // The escape \000 takes three octal digits, so the text is 5 characters, the NUL, 6 more and
    // the line feed, 13 together. The length is given because the constructor would otherwise stop
    // at the NUL.
    QTest::newRow("NUL inside") << "" << QByteArray(":0000\0000001FF\n", 13)
                                << line(1, "ký tự không phải hex hoặc số ký tự lẻ") << "";
    // 2 + 599 + 1 characters after the colon make an even count, so only the Z can cause the
    // error.
    QTest::newRow("bad digit far beyond a record's length")
        << "" << QByteArray(":01" + QByteArray(599, '0') + "Z\n") << line(1, "ký tự không phải hex hoặc số ký tự lẻ")
        << "";
    QTest::newRow("colon alone") << "" << QByteArray(":\n") << line(1, "record quá ngắn") << "";
    QTest::newRow("four bytes") << "" << QByteArray(":00000001\n") << line(1, "record quá ngắn") << "";
    // The checksum is right here, so the failure can come only from the length: 5 bytes less the 5
    // of count, address, type and checksum leave 0 for data.
    QTest::newRow("declared 2, got 0") << "" << QByteArray(":02000000FE\n")
                                       << line(1, "độ dài khai báo 2 nhưng thực tế 0 byte") << "";
    QTest::newRow("declared 2, got 1") << "" << QByteArray(":0200000000FE\n")
                                       << line(1, "độ dài khai báo 2 nhưng thực tế 1 byte") << "";
    // 600 digits are 300 bytes, and 300 - 5 gives the 295 in the message. At 601 characters the
    // line is still under the 1024 bound and gets the ordinary length error.
    QTest::newRow("line longer than any record")
        << "" << QByteArray(":01" + QByteArray(598, '0') + "\n") << line(1, "độ dài khai báo 1 nhưng thực tế 295 byte")
        << "";
    // No record reaches 1024 characters: the reader gives up on a line there.
    const QString tooLong = line(1, "dòng dài hơn 1024 ký tự - không thể là một record");
    const QByteArray eofRecord(":00000001FF");
    QTest::newRow("line longer than the read buffer")
        << "" << QByteArray(":01" + QByteArray(2 << 20, '0') + "\n") << tooLong << "";
    QTest::newRow("long line without a line feed") << "" << QByteArray(":01" + QByteArray(3000, '0')) << tooLong << "";
    // 11 characters of record, 1012 blanks and the CR make exactly 1024, which is still accepted.
    // The CR counts towards the bound although it is trimmed later.
    QTest::newRow("1024 characters before the line feed")
        << "" << ":0100000011EE\n" + eofRecord + QByteArray(1024 - eofRecord.size() - 1, ' ') + "\r\n" << ""
        << "0x00000000+1";
    // One character more than the bound. Without the trailing blanks this would be a valid record,
    // so the length is measured before trimming.
    QTest::newRow("1025 characters before the line feed")
        << "" << eofRecord + QByteArray(1025 - eofRecord.size(), ' ') + "\n" << tooLong << "";
    // A line this long is not taken for a blank one, even if only blanks have been seen so far.
    QTest::newRow("blanks only, past the bound") << "" << QByteArray(1100, ' ') << tooLong << "";
    // A long line still fails at its first bad byte, in the usual order.
    QTest::newRow("long line of NUL bytes")
        << "" << QByteArray(2000, '\0') << line(1, "thiếu dấu ':' ở đầu dòng") << "";
    // The bad digit lies within the part already read, so it is reported in place of the length.
    QTest::newRow("long line with a bad digit early")
        << "" << QByteArray(":0100Z" + QByteArray(2000, '0')) << line(1, "ký tự không phải hex hoặc số ký tự lẻ") << "";
    QTest::newRow("long line with a blank inside early")
        << "" << QByteArray(":0100 00" + QByteArray(2000, '0')) << line(1, "ký tự không phải hex hoặc số ký tự lẻ")
        << "";
    QTest::newRow("long line after EOF")
        << "" << ":0100000011EE\n" + eofRecord + "\n" + QByteArray(2000, 'x') << line(3, "có dữ liệu sau record EOF")
        << "0x00000000+1";
    QTest::newRow("long line in the middle names its line")
        << "" << ":0100000011EE\n\n:" + QByteArray(1500, '0') + "\n" + eofRecord + "\n"
        << line(3, "dòng dài hơn 1024 ký tự - không thể là một record") << "0x00000000+1";
    QTest::newRow("checksum") << "" << QByteArray(":0100000000FE\n")
                              << line(1, "sai checksum (file: FE, đúng phải là: FF)") << "";
    // The type is wrong as well, but a damaged type byte is better explained by the checksum, so
    // that is tested first.
    QTest::newRow("checksum before type") << "" << QByteArray(":00000006FF\n")
                                          << line(1, "sai checksum (file: FF, đúng phải là: FA)") << "";
    // The checksums in this and the next rows are correct; with a wrong one the rows would stop at
    // the checksum test and never reach the length rule.
    QTest::newRow("type 02 length") << "" << QByteArray(":0100000200FD\n") << line(1, "record 02 phải có 2 byte dữ liệu")
                                    << "";
    QTest::newRow("type 03 length") << "" << QByteArray(":020000030000FB\n") << line(1, "record 03 phải có 4 byte dữ liệu")
                                    << "";
    QTest::newRow("type 04 length") << "" << QByteArray(":03000004080000F1\n")
                                    << line(1, "record 04 phải có 2 byte dữ liệu") << "";
    QTest::newRow("type 05 length") << "" << QByteArray(":020000050800F1\n") << line(1, "record 05 phải có 4 byte dữ liệu")
                                    << "";
    QTest::newRow("type 06") << "" << QByteArray(":00000006FA\n") << line(1, "loại record không hỗ trợ: 06") << "";
    QTest::newRow("type AB") << "" << QByteArray(":000000AB55\n") << line(1, "loại record không hỗ trợ: AB") << "";
    QTest::newRow("blank lines count")
        << "" << QByteArray(":0100000011EE\n\n:0100010022DC\n:0100000000FE\n:00000001FF\n")
        << line(4, "sai checksum (file: FE, đúng phải là: FF)") << "0x00000000+2";
    // Writing an address twice is an error even when both bytes are equal.
    QTest::newRow("same address twice")
        << "" << QByteArray(":0100000011EE\n:0100000011EE\n:00000001FF\n")
        << line(2, "Dữ liệu chồng lấn tại 0x00000000 (đã có segment 0x00000000..0x00000000)") << "0x00000000+1";
    // The base 0xFFFF0000 plus 0xFFFF is the last address, so the second of the two bytes has no
    // place. The record is refused whole: not even the byte that fits is stored.
    QTest::newRow("beyond 4 GiB") << "" << QByteArray(":02000004FFFFFC\n:02FFFF00AABB9B\n:00000001FF\n")
                                  << line(2, "Dữ liệu vượt quá không gian địa chỉ 32-bit tại 0xFFFFFFFF") << "";

    // The image handed in is kept and joined.
    QTest::newRow("joins the segment after")
        << "0x10+16" << QByteArray(":080000000001020304050607DC\n:0800080008090A0B0C0D0E0F94\n:00000001FF\n") << ""
        << "0x0+32";
    // The 9 bytes from 0x08 end at 0x10, where the given segment begins. Only the first record's 8
    // bytes are added.
    QTest::newRow("runs into the segment after")
        << "0x10+16" << QByteArray(":080000000001020304050607DC\n:09000800000000000000000000EF\n:00000001FF\n")
        << line(2, "Dữ liệu chồng lấn tại 0x00000010") << "0x0+8 0x10+16";
    // A record starting right behind a segment, 0x10 after 0x0..0xF, extends it and makes no
    // second one.
    QTest::newRow("continues the segment before")
        << "0x0+16" << QByteArray(":020010000102EB\n:00000001FF\n") << "" << "0x0+18";

    // Records that come last address first grow their segment at its front.
    const auto data = [](quint16 address, int size) { return IntelHex::record(0x00, address, pattern(address, size)); };
    const QByteArray eof = IntelHex::record(0x01, 0, QByteArray());
    QTest::newRow("descending records make one segment")
        << "" << data(0x14, 2) + data(0x12, 2) + data(0x10, 2) + eof << "" << "0x10+6";
    // The last record covers 0x0F and 0x10, and 0x10 is already taken by the segment that the two
    // records before it built, 0x10..0x13.
    QTest::newRow("descending record runs into the one after")
        << "" << data(0x12, 2) + data(0x10, 2) + data(0x0F, 2) + eof
        << line(3, "Dữ liệu chồng lấn tại 0x00000010") << "0x10+4";
    // The last record, at 0x02..0x03, touches both neighbours, 0x00..0x01 and 0x04..0x07, so three
    // pieces must become one segment.
    QTest::newRow("descending record fills a gap")
        << "" << data(0x00, 2) + data(0x06, 2) + data(0x04, 2) + data(0x02, 2) + eof << "" << "0x0+8";
    // Bytes 0x03..0x05 end just before the segment at 0x06, so the front looks free; the clash is
    // with 0x00..0x03 on the other side. Neither segment may change.
    QTest::newRow("descending record reaches into the segment before")
        << "" << data(0x00, 4) + data(0x08, 2) + data(0x06, 2) + data(0x03, 3) + eof
        << line(4, "Dữ liệu chồng lấn tại 0x00000003 (đã có segment 0x00000000..0x00000003)") << "0x0+4 0x6+4";
    QTest::newRow("descending onto the segment handed in")
        << "0x0+2" << data(0x06, 2) + data(0x04, 2) + data(0x02, 2) + eof << "" << "0x0+8";
}

void TestIntelHex::parse()
{
    QFETCH(QString, before);
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QFETCH(QString, after);

    MemoryImage image = imageOf(before);
    QString err;
    const bool ok = parseBytes(text, image, &err);
    // The message comes first because a mismatch there says more than a wrong bool; it also proves
    // that success leaves err empty.
    QCOMPARE(err, error);
    QCOMPARE(ok, error.isEmpty());
    QCOMPARE(describe(image), normalised(after));

    // The message is optional: without a place for it, the same input must give the same result.
    MemoryImage silent = imageOf(before);
    QCOMPARE(parseBytes(text, silent, nullptr), ok);
}

void TestIntelHex::parseKeepsEarlierData()
{
    // Values and order of the bytes, and the entry address, across the
    // records that make one segment.
    MemoryImage image;
    QString err;
    // Two records of 8 bytes and a type 05 record with the entry address, which is kept apart from
    // the segments.
    QVERIFY(parseBytes(":020000040800F2\n:080000000001020304050607DC\n:08000800"
                       "08090A0B0C0D0E0F94\n:0400000508000131BD\n:00000001FF\n",
                       image, &err));
    QCOMPARE(describe(image), normalised(QStringLiteral("0x08000000+16")));
    QCOMPARE(image.segments.first(), pattern(0x08000000, 16));
    QCOMPARE(image.entry, std::optional<quint32>(0x08000131));
}

void TestIntelHex::parseFromASequentialDevice()
{
    const QString path = fixture("fw_sparse.hex");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    TrickleDevice device(file.readAll());
    MemoryImage fromDevice;
    MemoryImage fromFile;
    QString err;
    HexParseStats deviceStats;
    HexParseStats fileStats;
    // The same bytes read through a device and through parseFile must give equal images and equal
    // counts, however the input is divided into reads.
    QVERIFY2(IntelHex::parse(device, fromDevice, &err, &deviceStats), qPrintable(err));
    QVERIFY2(IntelHex::parseFile(path, fromFile, &err, &fileStats), qPrintable(err));
    QCOMPARE(fromDevice.segments, fromFile.segments);
    QCOMPARE(fromDevice.entry, fromFile.entry);
    QCOMPARE(deviceStats.lines, fileStats.lines);
    QCOMPARE(deviceStats.dataRecords, fileStats.dataRecords);
}

void TestIntelHex::longLineIsNotReadToItsEnd_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<char>("filler");
    QTest::addColumn<bool>("sequential");
    QTest::addColumn<QString>("error");

    const QString tooLong = QString::fromUtf8("Dòng 1: dòng dài hơn 1024 ký tự - không thể là một record");
    const QString noColon = QString::fromUtf8("Dòng 1: thiếu dấu ':' ở đầu dòng");
    // An empty start makes the first byte a NUL, so the missing colon is found at once; the other
    // rows look like a record that never ends.
    QTest::newRow("NUL bytes, like a sparse file") << QByteArray() << '\0' << false << noColon;
    QTest::newRow("hex digits") << QByteArray(":") << '0' << false << tooLong;
    QTest::newRow("hex digits from a pipe") << QByteArray(":") << '0' << true << tooLong;
}

// A file with no line feed must not be read whole (or held whole) to find
// what is wrong with its first line.
void TestIntelHex::longLineIsNotReadToItsEnd()
{
    QFETCH(QByteArray, start);
    QFETCH(char, filler);
    QFETCH(bool, sequential);
    QFETCH(QString, error);

    const qint64 size = qint64(256) << 20;
    EndlessLineDevice device(start, filler, size, sequential);
    MemoryImage image;
    QString err;
    QVERIFY(!IntelHex::parse(device, image, &err));
    QCOMPARE(err, error);
    // 256 MiB / 64 allows 4 MiB, room for the reader's buffer but far from the whole input.
    QVERIFY2(device.handedOut <= size / 64, qPrintable(QString::number(device.handedOut)));
}

void TestIntelHex::statistics()
{
    // Ten lines, the blank first and last included. The data records are 3 because the one of
    // length 0 counts too, and the type 04 record replaces the segment base, so the two data bytes
    // do not collide.
    const QByteArray text = "\n"
                            ":020000021000EC\n"
                            ":0100000011EE\n"
                            ":020000040800F2\n"
                            ":0100000011EE\n"
                            ":0000000000\n"
                            ":0400000300000000F9\n"
                            ":0400000508000131BD\n"
                            ":00000001FF\n"
                            "\n";
    MemoryImage image;
    HexParseStats stats;
    QVERIFY(parseBytes(text, image, nullptr, &stats));
    QCOMPARE(stats.lines, 10);
    QCOMPARE(stats.dataRecords, 3);
    QCOMPARE(stats.extLinearRecords, 1);
    QCOMPARE(stats.extSegmentRecords, 1);
    QVERIFY(stats.hasStartSegment);
    QVERIFY(stats.hasStartLinear);

    // Reaching the end without data still reports what was read.
    stats = HexParseStats();
    // A stale value: parse must overwrite the counts, not add to them, even though it returns
    // false for lack of data.
    stats.dataRecords = 99;
    MemoryImage empty;
    QVERIFY(!parseBytes(":00000001FF\n", empty, nullptr, &stats));
    QCOMPARE(stats.lines, 1);
    QCOMPARE(stats.dataRecords, 0);
    QCOMPARE(stats.extLinearRecords, 0);
    QCOMPARE(stats.extSegmentRecords, 0);
    QVERIFY(!stats.hasStartSegment);
    QVERIFY(!stats.hasStartLinear);
}

void TestIntelHex::failedParseLeavesStatistics()
{
    HexParseStats stats;
    stats.lines = 42;
    stats.hasStartLinear = true;
    MemoryImage image;
    // A bad line, unlike input that ends without data, leaves the caller's statistics untouched:
    // the 42 set above must survive.
    QVERIFY(!parseBytes(":0100000011EE\n:0100000000FE\n:00000001FF\n", image, nullptr, &stats));
    QCOMPARE(stats.lines, 42);
    QVERIFY(stats.hasStartLinear);
}

void TestIntelHex::parseFileErrors()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MemoryImage image;
    QString err;
    // A "%2" in the path is printed as it is.
    const QString missing = dir.filePath(QStringLiteral("no%2such.hex"));
    // If path and reason were filled in by two chained arg() calls, the reason would also replace
    // the "%2" that came in with the path.
    QVERIFY(!IntelHex::parseFile(missing, image, &err));
    QCOMPARE(err, QString::fromUtf8("Không mở được %1: No such file or directory").arg(missing));

    const QString empty = dir.filePath(QStringLiteral("empty.hex"));
    QFile file(empty);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // An empty file opens without trouble, so the complaint is about the missing EOF record, the
    // same as for empty input in parse().
    QVERIFY(!IntelHex::parseFile(empty, image, &err));
    QCOMPARE(err, QString::fromUtf8("Thiếu record EOF (:00000001FF) - file có thể bị cắt cụt"));
}

void TestIntelHex::write_data()
{
    QTest::addColumn<QString>("ranges");
    QTest::addColumn<bool>("hasEntry");
    QTest::addColumn<int>("bytesPerRecord");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("empty image") << "" << false << 16 << QByteArray(":00000001FF\r\n");
    // The 16 bytes are split at 0x08010000 into two records of 8, with a new type 04 record
    // between them, though one record could hold 16.
    QTest::newRow("across a 64 KiB boundary") << "0x0800FFF8+16" << false << 16
                                              << QByteArray(":020000040800F2\r\n"
                                                            ":08FFF800F8F9FAFBFCFDFEFF25\r\n"
                                                            ":020000040801F1\r\n"
                                                            ":080000000001020304050607DC\r\n"
                                                            ":00000001FF\r\n");
    // The type 05 record stands after the data and before EOF. Lines end in CR LF on every
    // platform.
    QTest::newRow("entry address") << "0x08000000+1" << true << 16
                                   << QByteArray(":020000040800F2\r\n"
                                                 ":0100000000FF\r\n"
                                                 ":0400000508000131BD\r\n"
                                                 ":00000001FF\r\n");
    QTest::newRow("upper half zero is written too") << "0x10+2" << false << 16
                                                    << QByteArray(":020000040000FA\r\n"
                                                                  ":020010001011CD\r\n"
                                                                  ":00000001FF\r\n");
    // The second segment has the same upper half, so no further type 04 record is written.
    QTest::newRow("one extension for two segments") << "0x10+1 0x20+1" << false << 16
                                                    << QByteArray(":020000040000FA\r\n"
                                                                  ":0100100010DF\r\n"
                                                                  ":0100200020BF\r\n"
                                                                  ":00000001FF\r\n");
    // 5 bytes at 2 a record give 2, 2 and 1; the last record is simply shorter and not padded.
    QTest::newRow("short records") << "0x0+5" << false << 2
                                   << QByteArray(":020000040000FA\r\n"
                                                 ":020000000001FD\r\n"
                                                 ":020002000203F7\r\n"
                                                 ":0100040004F7\r\n"
                                                 ":00000001FF\r\n");
}

void TestIntelHex::write()
{
    QFETCH(QString, ranges);
    QFETCH(bool, hasEntry);
    QFETCH(int, bytesPerRecord);
    QFETCH(QByteArray, text);
    MemoryImage image = imageOf(ranges);
    // The same address that the "entry address" row spells out as 08000131.
    if (hasEntry)
        image.entry = 0x08000131;
    QCOMPARE(IntelHex::write(image, bytesPerRecord), text);
}

void TestIntelHex::writeRefusesBadRecordSizes_data()
{
    QTest::addColumn<int>("bytesPerRecord");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -16;
    // The count field of a record is one byte, so 255 is the largest size and 256 the first that
    // cannot be written.
    QTest::newRow("256") << 256;
}

void TestIntelHex::writeRefusesBadRecordSizes()
{
    QFETCH(int, bytesPerRecord);
    // ignoreMessage has to come before the call, and it fails the test if no such warning appears,
    // so the warning itself is checked as well.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("bytes per record")));
    QCOMPARE(IntelHex::write(imageOf(QStringLiteral("0x08000000+1024")), bytesPerRecord), QByteArray());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("do not fit")));
    QCOMPARE(IntelHex::record(0, 0, QByteArray(256, 0)), QByteArray());
    // 255 bytes still fit: a colon, two digits for each of 260 bytes (count 1, address 2, type 1,
    // data 255, checksum 1), then CR LF, 523 characters in all.
    QCOMPARE(IntelHex::record(0, 0x1234, QByteArray(255, char(0x01))).size(), 1 + 2 * 260 + 2);
}

void TestIntelHex::roundTrip_data()
{
    QTest::addColumn<QString>("ranges");
    QTest::addColumn<int>("bytesPerRecord");
    // The ranges include a segment across 0x08010000 and one that ends at 0xFFFFFFFF, where the
    // address just past the end no longer fits in 32 bits.
    const QString sparse = QStringLiteral("0x0+3 0x0800FFF0+0x40 0x08012345+7 0x08020000+300 0xFFFFFF00+256");
    QTest::newRow("16 a record") << sparse << 16;
    QTest::newRow("1 a record") << sparse << 1;
    QTest::newRow("255 a record") << sparse << 255;
    // More than the reader's buffer, so lines straddle its refills.
    QTest::newRow("3 MiB") << QStringLiteral("0x08000000+0x300000") << 16;
}

void TestIntelHex::roundTrip()
{
    QFETCH(QString, ranges);
    QFETCH(int, bytesPerRecord);
    MemoryImage image = imageOf(ranges);
    image.entry = 0x080001C1;
    MemoryImage back;
    QString err;
    QVERIFY2(parseBytes(IntelHex::write(image, bytesPerRecord), back, &err), qPrintable(err));
    // Only contents are compared, since the size of the records leaves no trace in the image.
    QCOMPARE(back.segments, image.segments);
    QCOMPARE(back.entry, image.entry);
}

void TestIntelHex::recordOrderKeepsTheImage_data()
{
    QTest::addColumn<QString>("order");
    QTest::newRow("ascending") << "ascending";
    QTest::newRow("descending") << "descending";
    // Every other record first leaves gaps that the rest, coming back down,
    // close one by one.
    QTest::newRow("odd ones up, even ones down") << "odd-even";
    QTest::newRow("shuffled") << "shuffled";
}

void TestIntelHex::recordOrderKeepsTheImage()
{
    QFETCH(QString, order);
    // The segment from 0x0803FFF8 has 8 bytes before a 64 KiB boundary, two full blocks of 64 KiB
    // and 8 bytes after them, so many records have to merge across several upper halves.
    MemoryImage image = imageOf(QStringLiteral(
        "0x0+3 0x0800FFF0+0x40 0x08012345+7 0x08020000+300 0x0803FFF8+0x20010 0xFFFFFF00+256"));
    image.entry = 0x080001C1;
    // Cutting the image once and only reordering the pieces means that any difference afterwards
    // comes from the order.
    QList<DataRecord> records = dataRecords(image);
    if (order == QLatin1String("descending")) {
        std::reverse(records.begin(), records.end());
    } else if (order == QLatin1String("odd-even")) {
        QList<DataRecord> odd;
        QList<DataRecord> even;
        for (qsizetype i = 0; i < records.size(); ++i)
            (i % 2 ? odd : even).append(records.at(i));
        // With five records the order becomes 1 3 4 2 0: record 2 then closes the gap between 1
        // and 3.
        std::reverse(even.begin(), even.end());
        records = odd + even;
    } else if (order == QLatin1String("shuffled")) {
        // The fixed seed makes the generator repeat its sequence in each run, so a failing order
        // can be reproduced.
        QRandomGenerator random(0x4B56);
        std::shuffle(records.begin(), records.end(), random);
    }

    MemoryImage back;
    QString err;
    QVERIFY2(parseBytes(hexOf(records, image.entry), back, &err), qPrintable(err));
    // Ranges first: a wrong split or merge shows up as a short text before the bytes themselves
    // are compared.
    QCOMPARE(describe(back), describe(image));
    QCOMPARE(back.segments, image.segments);
    QCOMPARE(back.entry, image.entry);
}

void TestIntelHex::objcopyHexReadByUs_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("segments");
    QTest::newRow("fw") << "fw" << 1;
    QTest::newRow("fw_sparse") << "fw_sparse" << 3;
}

// objcopy's HEX of the fixture firmware, read by us, gives the bytes that
// objcopy itself makes of it, and those of the ELF file.
void TestIntelHex::objcopyHexReadByUs()
{
    QFETCH(QString, name);
    QFETCH(int, segments);
    const QString hex = fixture(qPrintable(name + QLatin1String(".hex")));
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("out.bin"));
    // Done before our own parse, so a missing or failing objcopy is not mistaken for a parser
    // error.
    QVERIFY(objcopyToBinary(hex, bin));

    MemoryImage image;
    QString err;
    HexParseStats stats;
    QVERIFY2(IntelHex::parseFile(hex, image, &err, &stats), qPrintable(err));
    QCOMPARE(image.segments.size(), segments);
    // The fixtures carry at least one type 04 record for each segment, more where a segment
    // crosses 64 KiB.
    QVERIFY(stats.extLinearRecords >= segments);
    QVERIFY(stats.hasStartLinear);
    QCOMPARE(image.minAddress(), 0x08000000u);
    QVERIFY(image.entry && (*image.entry & 1)); // Thumb Reset_Handler
    // flatten has to lay the image out as objcopy's binary output does: from the lowest address
    // on, with the gaps filled in.
    const QByteArray flat = flatten(image);
    QCOMPARE(flat, readFile(bin));
    QCOMPARE(flat, readFile(fixture(qPrintable(name + QLatin1String(".bin")))));
}

void TestIntelHex::ourHexReadByObjcopy_data()
{
    QTest::addColumn<QString>("source"); // a fixture name, or image ranges
    QTest::addColumn<int>("bytesPerRecord");
    QTest::newRow("fw") << "fw" << 16;
    QTest::newRow("fw_sparse") << "fw_sparse" << 16;
    // At 255 a record the first 256 bytes, up to 0x0800FFFF, take one full record and one of a
    // single byte before the upper half changes. The first range ends before 0x08010200, which
    // leaves a gap of 512 bytes to the second.
    QTest::newRow("crossing 64 KiB, 255 a record") << "0x0800FF00+0x300 0x08010400+9" << 255;
    QTest::newRow("1 a record") << "0x08000000+40" << 1;
}

// Our HEX of an image, converted by objcopy, gives the image back.
void TestIntelHex::ourHexReadByObjcopy()
{
    QFETCH(QString, source);
    QFETCH(int, bytesPerRecord);
    MemoryImage image;
    // The prefix decides: ranges begin with "0x", so a new fixture used here needs a name that
    // starts with "fw".
    if (source.startsWith(QLatin1String("fw"))) {
        QString err;
        QVERIFY2(IntelHex::parseFile(fixture(qPrintable(source + QLatin1String(".hex"))), image, &err), qPrintable(err));
    } else {
        image = imageOf(source);
    }
    QTemporaryDir dir;
    const QString hex = dir.filePath(QStringLiteral("ours.hex"));
    const QString bin = dir.filePath(QStringLiteral("back.bin"));
    QFile file(hex);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(IntelHex::write(image, bytesPerRecord));
    // Closing writes out what QFile still holds in its buffer; objcopy, a separate process, could
    // otherwise find the file cut short.
    file.close();
    QVERIFY(objcopyToBinary(hex, bin));
    // objcopy reads our text independently, so an error shared by our writer and parser, which a
    // round trip would hide, shows up here.
    QCOMPARE(readFile(bin), flatten(image));
}

// The guiless main needs no display. The class is declared in a .cpp file, so its moc output has
// to be included below for Q_OBJECT to link.
QTEST_GUILESS_MAIN(TestIntelHex)
#include "tst_intelhex.moc"
