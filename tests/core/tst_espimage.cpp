/*
 * Feeds byte arrays built in memory to the static functions of EspImage and compares the kind,
 * address, header, description and partitions they report. Inputs come from the helpers below and
 * from EspImageBuilder.h, and the paths are made-up names that matter only where a file is
 * recognised by its name. Most tests come in pairs: the _data function fills a table, and Qt Test
 * then runs the function of the same name once per row, which reads its row with QFETCH. The tests
 * share no state, so each can run alone or in any order.
 */
#include "EspImage.h"
#include "EspImageBuilder.h"

#include <QTest>

using namespace espbuild;
using EspImage::Kind;

namespace {

// Expected texts contain accented Vietnamese letters that take several bytes each. Decoding them
// as UTF-8 gives the same QString the parser returns, provided this source file stays saved as
// UTF-8.
QString vi(const char *text)
{
    return QString::fromUtf8(text);
}

// Address -1 stands for "no suggested address".
qint64 addressOf(const EspImage::Info &info)
{
    // Zero cannot mean "none", because it is a real answer, for instance for an ESP32-C3
    // bootloader. The signed 64-bit type leaves room for -1 beside every address in the tables.
    return info.loadAddress ? qint64(*info.loadAddress) : -1;
}

// Chip id 5 with both segments in RAM. Neither lies near 0x42000020, where the C3 app row has its
// code, so the image must be taken for a bootloader.
QByteArray c3Bootloader()
{
    return image(5, {{0x3FCD5820, QByteArray(0x50, '\x44')}, {0x403CC710, QByteArray(0x70, '\x55')}});
}

// Chip id 18, again with RAM segments only. Its place in flash is 0x2000, which makes it the input
// for the third bootloader position besides 0 and 0x1000.
QByteArray p4Bootloader()
{
    return image(18, {{0x4FF29ED0, QByteArray(0x40, '\x66')}, {0x4FF2A000, QByteArray(0x40, '\x77')}});
}

} // namespace

// Lets Kind be stored in a test table and fetched from it. The macro has to stand outside any
// namespace and before the first addColumn<Kind>.
Q_DECLARE_METATYPE(Kind)

class TestEspImage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls private slots in the order declared here. A slot ending in _data is not a test
    // itself: it runs before its namesake to supply the rows, so the two names must match.
    void analyzeKinds_data();
    void analyzeKinds();
    void analyzeApplication();
    void analyzeMergedImage();
    void analyzePartitionTableFile();
    void parseHeaderErrors_data();
    void parseHeaderErrors();
    void parseAppDesc_data();
    void parseAppDesc();
    void partitionTableLength_data();
    void partitionTableLength();
    void partitionEntryFields();
    void damagedImagesStayInsideTheirBytes();
    void flashNames_data();
    void flashNames();
    void partitionTypeName_data();
    void partitionTypeName();
    void chipNamesAndBootloaderAddresses_data();
    void chipNamesAndBootloaderAddresses();
};

// The rows also fix which check wins when several could apply: the partition magic beats an OTA
// name, an OTA name beats an image header, and a merged layout beats a plain image at offset 0.
void TestEspImage::analyzeKinds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<qint64>("address");
    QTest::addColumn<QString>("chip");

    const QByteArray table = defaultPartitionTable();
    // Two magic bytes and 30 zeros make 32 bytes, exactly one partition entry. The next row cuts
    // this to 31, so the pair marks the smallest size accepted as a table.
    QByteArray tiny("\xAA\x50", 2);
    tiny.append(QByteArray(30, '\0'));

    QTest::newRow("partition table of 32 bytes, any name")
        << "/b/app.bin" << tiny << Kind::PartitionTable << qint64(0x8000) << QString();
    QTest::newRow("31 bytes with the partition magic")
        << "/b/partitions.bin" << tiny.left(31) << Kind::Unknown << qint64(-1) << QString();
    // The bytes form a complete app, yet the name decides. The capitals in it must match as well.
    QTest::newRow("OTA data by its name, even with an image header")
        << "/b/OTA_DATA_initial.bin" << esp32App() << Kind::OtaData << qint64(0xE000) << QString();
    // All bytes are 0xFF, so there is no magic to find and only the file name can lead to this
    // result.
    QTest::newRow("boot_app0")
        << "C:/arduino/tools/partitions/boot_app0.bin" << QByteArray(0x2000, char(0xFF)) << Kind::OtaData
        << qint64(0xE000) << QString();
    QTest::newRow("partition magic wins over an OTA name")
        << "/b/ota_data.bin" << table << Kind::PartitionTable << qint64(0x8000) << QString();
    QTest::newRow("ESP32 app with description")
        << "/b/blink.bin" << esp32App() << Kind::App << qint64(0x10000) << "ESP32";
    // There is no description to go by here. The first segment is in RAM and only the second, at
    // 0x400D0020, is flash-mapped, so one such segment in any position must be enough.
    QTest::newRow("ESP32 app by its flash-mapped code alone")
        << "/b/x.bin" << image(0, {{0x40080000, QByteArray(16, 'i')}, {0x400D0020, QByteArray(16, 'c')}})
        << Kind::App << qint64(0x10000) << "ESP32";
    QTest::newRow("ESP32 bootloader: internal RAM only")
        << "/b/bootloader.bin" << esp32Bootloader() << Kind::Bootloader << qint64(0x1000) << "ESP32";
    // The upper bound of the window is exclusive: a segment loaded at exactly 0x40400000 no longer
    // counts as flash-mapped, and the image falls back to being a bootloader.
    QTest::newRow("ESP32 segment just past the flash window")
        << "/b/x.bin" << image(0, {{0x40400000, QByteArray(16, 'c')}}) << Kind::Bootloader << qint64(0x1000)
        << "ESP32";
    // Mapped read-only data alone marks an app; no code segment is required.
    QTest::newRow("ESP32-S2 app in its data window")
        << "/b/x.bin" << image(2, {{0x3F000020, QByteArray(16, 'r')}}) << Kind::App << qint64(0x10000)
        << "ESP32-S2";
    QTest::newRow("ESP32-S2 bootloader")
        << "/b/x.bin" << image(2, {{0x3FFE6100, QByteArray(16, 'd')}, {0x4004B000, QByteArray(16, 'i')}})
        << Kind::Bootloader << qint64(0x1000) << "ESP32-S2";
    QTest::newRow("ESP32-C3 bootloader sits at 0")
        << "/b/bootloader.bin" << c3Bootloader() << Kind::Bootloader << qint64(0) << "ESP32-C3";
    QTest::newRow("ESP32-C3 app by its flash-mapped code")
        << "/b/x.bin" << image(5, {{0x3FC8A000, QByteArray(16, 'd')}, {0x42000020, QByteArray(16, 'c')}})
        << Kind::App << qint64(0x10000) << "ESP32-C3";
    QTest::newRow("ESP32-P4 bootloader at 0x2000")
        << "/b/x.bin" << p4Bootloader() << Kind::Bootloader << qint64(0x2000) << "ESP32-P4";
    QTest::newRow("ESP32-C5 bootloader at 0x2000")
        << "/b/x.bin" << image(23, {{0x4084B000, QByteArray(16, 'i')}}) << Kind::Bootloader << qint64(0x2000)
        << "ESP32-C5";
    // An unlisted chip id does not make the image invalid. It only leaves the name empty and the
    // address at the fallback of 0.
    QTest::newRow("unknown chip id: no name, bootloader at 0")
        << "/b/x.bin" << image(0x55, {{0x40000000, QByteArray(16, 'i')}}) << Kind::Bootloader << qint64(0)
        << QString();
    // The suggested address is that of the whole file, not of the bootloader in it. Merged bytes
    // already include the 0x1000 gap, so writing them at 0x1000 would shift everything.
    QTest::newRow("merged ESP32 image, bootloader at 0x1000")
        << "/b/app-merged.bin" << merged(0x1000, esp32Bootloader(), table, esp32App()) << Kind::MergedImage
        << qint64(0) << "ESP32";
    // This file starts with a valid image header, so testing for a plain image first would report
    // a bootloader. The app inside is an ESP32 one, which shows that the chip is taken from the
    // bootloader's header.
    QTest::newRow("merged ESP32-C3 image found at 0 after 0x1000 failed")
        << "/b/full.bin" << merged(0, c3Bootloader(), table, esp32App()) << Kind::MergedImage << qint64(0)
        << "ESP32-C3";
    QTest::newRow("merged ESP32-P4 image, bootloader at 0x2000")
        << "/b/full.bin" << merged(0x2000, p4Bootloader(), table, esp32App()) << Kind::MergedImage << qint64(0)
        << "ESP32-P4";
    // 0x8020 is the table offset 0x8000 plus one 32-byte entry. The file must be longer than that,
    // so a single whole entry at the very end is not enough.
    QTest::newRow("merged layout of exactly 0x8020 bytes is not merged")
        << "/b/full.bin" << merged(0x1000, esp32Bootloader(), table, QByteArray()).left(0x8020) << Kind::Unknown
        << qint64(-1) << QString();
    // A table at 0x8000 is only half of the evidence; without a bootloader header the file stays
    // unknown.
    QTest::newRow("table at 0x8000 but no image header anywhere")
        << "/b/full.bin" << merged(0x1000, QByteArray(), table, QByteArray()) << Kind::Unknown << qint64(-1)
        << QString();
    QTest::newRow("text file")
        << "/b/readme.bin" << QByteArray("This is not firmware at all, just words.") << Kind::Unknown
        << qint64(-1) << QString();
    QTest::newRow("empty file") << "/b/empty.bin" << QByteArray() << Kind::Unknown << qint64(-1) << QString();
}

void TestEspImage::analyzeKinds()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, bytes);
    QFETCH(Kind, kind);
    QFETCH(qint64, address);
    QFETCH(QString, chip);

    const EspImage::Info info = EspImage::analyze(bytes, path);
    QCOMPARE(info.kind, kind);
    QCOMPARE(addressOf(info), address);
    QCOMPARE(info.chip, chip);
    // Only an unrecognised file explains itself.
    QCOMPARE(info.error.isEmpty(), kind != Kind::Unknown);
    // The OTA row made from a complete app matters here: its bytes hold a valid header, but a file
    // recognised by its name must not report one.
    QCOMPARE(info.header.has_value(), kind == Kind::App || kind == Kind::Bootloader || kind == Kind::MergedImage);
}

void TestEspImage::analyzeApplication()
{
    const QByteArray bytes = esp32App("blink", "1.2.3");
    const EspImage::Info info = EspImage::analyze(bytes, "/b/blink.bin");
    QCOMPARE(info.kind, Kind::App);
    QVERIFY(info.header);
    const EspImage::Header &h = *info.header;
    QCOMPARE(h.segmentCount, quint8(4));
    QCOMPARE(h.flashMode, quint8(2));
    // One byte carries two values: the high nibble 2 is the size (4MB) and the low nibble 0 the
    // frequency (40m), as the flashNames rows show.
    QCOMPARE(h.flashSizeFreq, quint8(0x20));
    QCOMPARE(h.entry, quint32(0x40081000));
    QCOMPARE(h.chipId, quint16(0));
    QVERIFY(h.hashAppended);
    QCOMPARE(h.segments.size(), 4);
    // Each segment's data follows its 8-byte header.
    const quint32 first = 0x100 + 64;
    QCOMPARE(h.segments[0].loadAddr, quint32(0x3F400020));
    // 24 bytes of image header plus 8 bytes of segment header put the first data at 32.
    QCOMPARE(h.segments[0].dataOffset, quint32(32));
    QCOMPARE(h.segments[0].size, first);
    QCOMPARE(h.segments[1].dataOffset, 32 + first + 8);
    QCOMPARE(h.segments[3].loadAddr, quint32(0x400D0020));
    // Adds up all data and segment headers before it: 32 + 320 + 8 + 32 + 8 + 64 + 8 = 472. A
    // parser that forgot one 8-byte header would be off from that segment on.
    QCOMPARE(h.segments[3].dataOffset, 32 + first + 8 + 0x20 + 8 + 0x40 + 8);
    // Reading the payload back through the parsed offset and size proves that both point at the
    // real data, not just that the sums agree.
    QCOMPARE(bytes.mid(h.segments[3].dataOffset, h.segments[3].size), QByteArray(0x80, 'c'));

    QVERIFY(info.appDesc);
    QCOMPARE(info.appDesc->projectName, QString("blink"));
    QCOMPARE(info.appDesc->version, QString("1.2.3"));
    QCOMPARE(info.appDesc->time, QString("10:20:30"));
    // The two spaces are intended: the compiler's __DATE__ pads a one-digit day with a blank, and
    // the parser must keep it.
    QCOMPARE(info.appDesc->date, QString("Mar  4 2024"));
    QCOMPARE(info.appDesc->idfVersion, QString("v5.1.2"));
    QVERIFY(info.partitions.isEmpty());
}

void TestEspImage::analyzeMergedImage()
{
    const QByteArray table = partitionTable({partitionEntry(1, 2, 0x9000, 0x5000, "nvs"),
                                             partitionEntry(1, 0, 0xE000, 0x2000, "otadata"),
                                             partitionEntry(0, 0x10, 0x10000, 0x140000, "app0"),
                                             partitionEntry(0, 0x11, 0x150000, 0x140000, "app1")});
    const QByteArray bytes = merged(0x1000, esp32Bootloader(), table, esp32App());
    const EspImage::Info info = EspImage::analyze(bytes, "/b/blink.merged.bin");
    QCOMPARE(info.kind, Kind::MergedImage);
    QVERIFY(info.header);
    // Offsets count from the image start at 0x1000, not from the file start.
    QCOMPARE(info.header->segments.size(), 3);
    QCOMPARE(info.header->segments[0].dataOffset, quint32(32));
    QCOMPARE(info.header->segments[0].loadAddr, quint32(0x3FFF0030));
    // The header reported for a merged image is the bootloader's, so the description of the app
    // further inside must not show up here.
    QVERIFY(!info.appDesc);
    QCOMPARE(info.partitions.size(), 4);
    QCOMPARE(info.partitions[2].label, QString("app0"));
    QCOMPARE(info.partitions[3].offset, quint32(0x150000));
}

void TestEspImage::analyzePartitionTableFile()
{
    const EspImage::Info info = EspImage::analyze(defaultPartitionTable(), "/b/partitions.bin");
    QCOMPARE(info.kind, Kind::PartitionTable);
    // The MD5 entry closes the table and is not a partition.
    QCOMPARE(info.partitions.size(), 3);
    QCOMPARE(info.partitions[0].label, QString("nvs"));
    QCOMPARE(info.partitions[2].label, QString("factory"));
    QVERIFY(!info.header);
    QVERIFY(!info.appDesc);
}

// segmentsRead is the number of segments kept before the failure. chipId stays 0xFFFF when the
// header itself is refused, but it is already filled in when only the segment count or a later
// segment is wrong, as the rows with id 9 show.
void TestEspImage::parseHeaderErrors_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("segmentsRead");
    QTest::addColumn<int>("chipId");

    const QString notImage = vi("Không phải ESP image (byte đầu phải là 0xE9)");
    // The header announces two segments but only one follows. One row uses it as it is, another
    // appends a damaged second segment.
    const QByteArray twoSegs = header(9, 2) + segment({0x3C000020, QByteArray(16, 'a')});

    QTest::newRow("empty") << QByteArray() << notImage << 0 << 0xFFFF;
    // The magic is right but one byte of the 24-byte header is missing. Length and magic share one
    // message.
    QTest::newRow("23 bytes") << header(0, 1).left(23) << notImage << 0 << 0xFFFF;
    QTest::newRow("wrong magic") << QByteArray(24, char(0xE8)) << notImage << 0 << 0xFFFF;
    QTest::newRow("no segments") << header(9, 0) + QByteArray(64, '\0') << vi("Số segment không hợp lệ: 0") << 0 << 9;
    QTest::newRow("17 segments") << header(9, 17) + QByteArray(64, '\0') << vi("Số segment không hợp lệ: 17") << 0
                                 << 9;
    // Little-endian fields: address 0x42000020, length 0x40 = 64, with only 63 bytes behind them.
    // The explicit length 8 is needed because the literal contains zero bytes.
    QTest::newRow("second segment runs past the end")
        << twoSegs + QByteArray("\x20\x00\x00\x42\x40\x00\x00\x00", 8) + QByteArray(63, 'b')
        << vi("Segment 1 dài 64 byte vượt quá kích thước file") << 1 << 9;
    // The length is 0xFFFFFFF8 and the data starts at 32. In 32-bit arithmetic the end would wrap
    // to 24, which lies inside this 64-byte file, so the bounds check must not add in 32 bits.
    QTest::newRow("length near 4 GiB does not wrap")
        << header(0, 1) + QByteArray("\x00\x00\x08\x40\xF8\xFF\xFF\xFF", 8) + QByteArray(32, 'x')
        << vi("Segment 0 dài 4294967288 byte vượt quá kích thước file") << 0 << 0;
    // Seven bytes are one short of a segment header, so no length can be read and the message
    // speaks of a cut file instead. Numbering starts at 0, hence "segment 2" for the third.
    QTest::newRow("cut inside the third segment header")
        << header(9, 3) + segment({0x3C000020, QByteArray(16, 'a')}) + segment({0x42000020, QByteArray(8, 'b')})
               + QByteArray(7, '\0')
        << vi("File bị cắt cụt ở segment 2") << 2 << 9;
    QTest::newRow("ends right after the first segment")
        << twoSegs << vi("File bị cắt cụt ở segment 1") << 1 << 9;
}

void TestEspImage::parseHeaderErrors()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QFETCH(int, segmentsRead);
    QFETCH(int, chipId);

    EspImage::Header h;
    // Without a reset in parseHeader this entry would raise the size checked below by one in every
    // row.
    h.segments.append({1, 2, 3}); // left over from an earlier call
    QString err;
    QVERIFY(!EspImage::parseHeader(bytes, h, &err));
    QCOMPARE(err, error);
    QCOMPARE(h.segments.size(), segmentsRead);
    QCOMPARE(int(h.chipId), chipId);

    // The error pointer is optional: a failure with nullptr must still return false without
    // writing through it.
    EspImage::Header quiet;
    QVERIFY(!EspImage::parseHeader(bytes, quiet, nullptr));
    // The same bytes under a neutral name must also end as an unrecognised file with a reason.
    QVERIFY(!EspImage::analyze(bytes, "/b/x.bin").error.isEmpty());
}

void TestEspImage::parseAppDesc_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("project");
    QTest::addColumn<quint32>("secureVersion");

    const QByteArray full32(32, 'v');
    QTest::newRow("description with secure version")
        << image(5, {{0x3C000020, appDesc("v2.0", "sensor", "t", "d", "v5.2", 7)}}) << true << "v2.0" << "sensor"
        << quint32(7);
    // The version field is 32 bytes wide and completely filled. Reading must stop at its width;
    // looking for a zero byte would run on into the project name.
    QTest::newRow("text filling its field has no terminator")
        << image(5, {{0x3C000020, appDesc(full32, "p", "t", "d", "i")}}) << true << QString::fromLatin1(full32)
        << "p" << quint32(0);
    QTest::newRow("UTF-8 project name")
        << image(5, {{0x3C000020, appDesc("1", "đèn-led", "t", "d", "i")}}) << true << "1" << vi("đèn-led")
        << quint32(0);
    // Only the first four bytes are replaced by zeros. The rest is a complete description, so the
    // magic alone causes the refusal.
    QTest::newRow("wrong magic")
        << image(5, {{0x3C000020, QByteArray(4, '\0') + appDesc("1", "p", "t", "d", "i").mid(4)}}) << false
        << QString() << QString() << quint32(0);
    // The magic is there but the file ends before the 256 bytes do.
    QTest::newRow("description cut by the end of the file")
        << (header(5, 1) + segment({0x3C000020, appDesc("1", "p", "t", "d", "i").left(200)})) << false << QString()
        << QString() << quint32(0);
}

void TestEspImage::parseAppDesc()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, found);
    QFETCH(QString, version);
    QFETCH(QString, project);
    QFETCH(quint32, secureVersion);

    EspImage::Header h;
    // The header must parse in every row, even in those without a description, because
    // parseAppDesc finds its bytes through the segments. A false here means a bad input, not a
    // missing description.
    QVERIFY(EspImage::parseHeader(bytes, h));
    const std::optional<EspImage::AppDesc> desc = EspImage::parseAppDesc(bytes, h);
    QCOMPARE(desc.has_value(), found);
    if (!desc)
        return;
    QCOMPARE(desc->version, version);
    QCOMPARE(desc->projectName, project);
    QCOMPARE(desc->secureVersion, secureVersion);
}

// Entries are counted from start until one lacks the magic, is incomplete, or the limit is
// reached. A bad start gives an empty list and not an error.
void TestEspImage::partitionTableLength_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<int>("count");

    const QByteArray entry = partitionEntry(1, 2, 0x9000, 0x6000, "nvs");
    QByteArray hundred;
    for (int i = 0; i < 100; ++i)
        hundred += entry;

    QTest::newRow("three entries, then another magic") << entry + entry + entry + QByteArray(32, '\x12')
                                                       << qint64(0) << 3;
    QTest::newRow("three entries and the MD5 entry") << partitionTable({entry, entry, entry}) << qint64(0) << 3;
    // 96 entries of 32 bytes fill 0xC00 bytes. The other four are valid too, so only the limit can
    // stop the count.
    QTest::newRow("100 valid entries stop at 96") << hundred << qint64(0) << 96;
    QTest::newRow("last entry ends at the end of the file") << entry + entry << qint64(0) << 2;
    QTest::newRow("a partial entry is not read") << entry + entry + entry.left(31) << qint64(0) << 2;
    QTest::newRow("from an offset") << QByteArray(0x8000, char(0xFF)) + defaultPartitionTable() << qint64(0x8000)
                                    << 3;
    // The file has 41 bytes, more than one entry, but only 31 remain after offset 10. The check
    // has to use what is left, not the file size.
    QTest::newRow("31 bytes from the start") << QByteArray(10, '\0') + entry.left(31) << qint64(10) << 0;
    QTest::newRow("start beyond the end") << entry << qint64(64) << 0;
    // Two valid entries lie in the buffer, yet a start before it must give nothing rather than
    // read ahead of the first byte or move on to offset 0.
    QTest::newRow("negative start") << entry + entry << qint64(-32) << 0;
    QTest::newRow("erased flash") << QByteArray(0xC00, char(0xFF)) << qint64(0) << 0;
}

void TestEspImage::partitionTableLength()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, start);
    QFETCH(int, count);
    QCOMPARE(EspImage::parsePartitionTable(bytes, start).size(), count);
}

void TestEspImage::partitionEntryFields()
{
    // The first entry sets a flag and the second leaves it out. The second label has 17
    // characters, one more than its field holds.
    const QByteArray bytes = partitionTable({partitionEntry(0, 0x10, 0x20000, 0x1E0000, "ota_0", 1),
                                             partitionEntry(1, 0x82, 0x3E0000, 0x20000, "spiffs-storage-01")});
    const QList<EspImage::Partition> table = EspImage::parsePartitionTable(bytes, 0);
    QCOMPARE(table.size(), 2);
    QCOMPARE(table[0].label, QString("ota_0"));
    QCOMPARE(table[0].type, quint8(0));
    QCOMPARE(table[0].subtype, quint8(0x10));
    QCOMPARE(table[0].offset, quint32(0x20000));
    QCOMPARE(table[0].size, quint32(0x1E0000));
    QCOMPARE(table[0].flags, quint32(1));
    // A label of 16 characters has no terminator and ends at the field.
    QCOMPARE(table[1].label, QString("spiffs-storage-0"));
    QCOMPARE(table[1].subtype, quint8(0x82));
    // The flags come right after the label in an entry, so zero also shows that the 17th character
    // did not spill into them.
    QCOMPARE(table[1].flags, quint32(0));
}

void TestEspImage::damagedImagesStayInsideTheirBytes()
{
    // Every prefix of a real app is read within its own bytes (the sanitizer
    // build checks that) and, until the last segment is whole, refused.
    const QByteArray app = esp32App();
    EspImage::Header full;
    QVERIFY(EspImage::parseHeader(app, full));
    const EspImage::Segment last = full.segments.last();
    // End of the last segment's data; with the sizes seen in analyzeApplication that is 472 + 128
    // = 600. Whatever follows it is not needed to recognise the app, so longer prefixes must
    // already succeed.
    const int complete = int(last.dataOffset + last.size);
    // Both ends are included: n = 0 is the empty file and n = app.size() the untouched one.
    for (int n = 0; n <= app.size(); ++n) {
        const EspImage::Info info = EspImage::analyze(app.left(n), "/b/app.bin");
        if (n < complete) {
            // Prints the prefix length on failure, as the loop would otherwise not tell which cut
            // went wrong.
            QVERIFY2(info.kind == Kind::Unknown && !info.error.isEmpty(), qPrintable(QString::number(n)));
            QVERIFY(!info.loadAddress);
        } else {
            QCOMPARE(info.kind, Kind::App);
        }
    }

    // A merged image cut around its table: never past the bytes given.
    const QByteArray whole = merged(0x1000, esp32Bootloader(), defaultPartitionTable(), esp32App());
    // Starts four bytes before the table and ends after its fourth 32-byte slot, so the cuts fall
    // before, inside and exactly between entries.
    for (int n = 0x8000 - 4; n <= 0x8000 + 0x80; ++n) {
        const EspImage::Info info = EspImage::analyze(whole.left(n), "/b/m.bin");
        QCOMPARE(info.kind, n > 0x8020 ? Kind::MergedImage : Kind::Unknown);
        // Only whole entries count: 0x8021 bytes give 33 / 32 = 1, 0x8040 give 2 and 0x8060 give
        // 3. At 0x8080 the division yields 4, but the fourth slot is the MD5 entry, hence the cap
        // of 3.
        QCOMPARE(info.partitions.size(), n > 0x8020 ? qMin(3, (n - 0x8000) / 32) : 0);
    }
}

// Size and frequency share a byte, so some rows fill the other nibble to prove that it is ignored:
// 0x7F is size 7, 1MB doubled seven times = 128MB, and 0x2F is frequency 0xF.
void TestEspImage::flashNames_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("name");

    QTest::newRow("size 1MB") << "size" << 0x00 << "1MB";
    QTest::newRow("size 4MB") << "size" << 0x20 << "4MB";
    QTest::newRow("size 128MB") << "size" << 0x7F << "128MB";
    // The high nibble is 9, which has no size name. Size answers "?" here, while mode and
    // frequency show the unknown value in hex.
    QTest::newRow("size with bit 7") << "size" << 0x90 << "?";
    QTest::newRow("mode QIO") << "mode" << 0 << "QIO";
    QTest::newRow("mode DOUT") << "mode" << 3 << "DOUT";
    QTest::newRow("mode 4") << "mode" << 4 << "0x04";
    QTest::newRow("mode 0xff") << "mode" << 0xFF << "0xff";
    QTest::newRow("freq 40m") << "freq" << 0x20 << "40m";
    QTest::newRow("freq 26m") << "freq" << 0x31 << "26m";
    QTest::newRow("freq 20m") << "freq" << 0x02 << "20m";
    QTest::newRow("freq 80m") << "freq" << 0x2F << "80m";
    QTest::newRow("freq 3") << "freq" << 0x23 << "0x3";
    QTest::newRow("freq a") << "freq" << 0x2A << "0xa";
}

void TestEspImage::flashNames()
{
    QFETCH(QString, which);
    QFETCH(int, value);
    QFETCH(QString, name);
    const quint8 b = quint8(value);
    // Any word other than "size" and "mode" selects the frequency, so a misspelt first column
    // would test the wrong function.
    const QString got = which == "size" ? EspImage::flashSizeName(b)
        : which == "mode"               ? EspImage::flashModeName(b)
                                        : EspImage::flashFreqName(b);
    QCOMPARE(got, name);
}

// App subtypes from 0x10 to 0x1F are OTA slots numbered by subtype - 0x10, so 0x1F is ota_15 and
// 0x20 is already a different name. Unknown values appear as two lower-case hex digits; if the
// type is unknown too, both halves do.
void TestEspImage::partitionTypeName_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("subtype");
    QTest::addColumn<QString>("name");

    QTest::newRow("factory") << 0 << 0x00 << "app/factory";
    QTest::newRow("ota_0") << 0 << 0x10 << "app/ota_0";
    QTest::newRow("ota_2") << 0 << 0x12 << "app/ota_2";
    QTest::newRow("ota_15") << 0 << 0x1F << "app/ota_15";
    QTest::newRow("test") << 0 << 0x20 << "app/test";
    QTest::newRow("other app") << 0 << 0x21 << "app/0x21";
    QTest::newRow("otadata") << 1 << 0x00 << "data/ota";
    QTest::newRow("nvs_keys") << 1 << 0x04 << "data/nvs_keys";
    QTest::newRow("efuse") << 1 << 0x05 << "data/efuse";
    QTest::newRow("littlefs") << 1 << 0x83 << "data/littlefs";
    QTest::newRow("other data") << 1 << 0x99 << "data/0x99";
    QTest::newRow("other type") << 2 << 5 << "0x02/0x05";
    QTest::newRow("custom type") << 0x40 << 0xAB << "0x40/0xab";
}

void TestEspImage::partitionTypeName()
{
    QFETCH(int, type);
    QFETCH(int, subtype);
    QFETCH(QString, name);
    QCOMPARE(EspImage::partitionTypeName(quint8(type), quint8(subtype)), name);
}

// These addresses must agree with the Bootloader rows of analyzeKinds. An unknown id also yields
// 0, just like several known chips, so only the empty name tells the two apart.
void TestEspImage::chipNamesAndBootloaderAddresses_data()
{
    QTest::addColumn<int>("chipId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("bootloader");

    QTest::newRow("0") << 0 << "ESP32" << quint32(0x1000);
    QTest::newRow("2") << 2 << "ESP32-S2" << quint32(0x1000);
    QTest::newRow("5") << 5 << "ESP32-C3" << quint32(0);
    QTest::newRow("9") << 9 << "ESP32-S3" << quint32(0);
    QTest::newRow("12") << 12 << "ESP32-C2" << quint32(0);
    QTest::newRow("13") << 13 << "ESP32-C6" << quint32(0);
    QTest::newRow("16") << 16 << "ESP32-H2" << quint32(0);
    QTest::newRow("18") << 18 << "ESP32-P4" << quint32(0x2000);
    QTest::newRow("20") << 20 << "ESP32-C61" << quint32(0);
    QTest::newRow("23") << 23 << "ESP32-C5" << quint32(0x2000);
    QTest::newRow("unknown") << 0xFFFF << QString() << quint32(0);
}

void TestEspImage::chipNamesAndBootloaderAddresses()
{
    QFETCH(int, chipId);
    QFETCH(QString, name);
    QFETCH(quint32, bootloader);
    QCOMPARE(EspImage::chipName(quint16(chipId)), name);
    QCOMPARE(EspImage::bootloaderAddress(quint16(chipId)), bootloader);
}

// No application object is created, which is enough as long as the tests need no event loop. The
// .moc include after it is required because the Q_OBJECT class is defined in this .cpp file.
QTEST_APPLESS_MAIN(TestEspImage)
#include "tst_espimage.moc"
