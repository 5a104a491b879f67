/*
 * Recognises ESP32-family files by a chain of tests in which the first match wins. analyze tries a
 * partition table at the start, then the file name, then a merged image, and last a plain image
 * header. parseHeader walks the segment table with bounds checks, and its result feeds
 * parseAppDesc and the choice between application and bootloader. The functions at the end turn
 * raw header and partition codes into display text. Nothing is kept between calls.
 */
#include "EspImage.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace EspImage {

namespace {

constexpr quint8 kImageMagic = 0xE9;
constexpr int kHeaderSize = 24;
constexpr int kSegmentHeaderSize = 8;
constexpr quint32 kAppDescMagic = 0xABCD5432;
constexpr int kAppDescSize = 256;
constexpr int kPartitionEntrySize = 32;
constexpr int kMaxPartitions = 96;
constexpr qint64 kMergedTableOffset = 0x8000;

constexpr quint32 kPartitionTableAddress = 0x8000;
constexpr quint32 kOtaDataAddress = 0xE000;
constexpr quint32 kAppAddress = 0x10000;

// Callers check the bounds; these only assemble bytes.
quint8 u8(const QByteArray &b, qint64 at)
{
    return quint8(b.at(at));
}

quint16 u16(const QByteArray &b, qint64 at)
{
    // The shift binds tighter than the OR: bytes 34 12 give 0x34 | 0x1200 = 0x1234.
    return quint16(u8(b, at) | u8(b, at + 1) << 8);
}

quint32 u32(const QByteArray &b, qint64 at)
{
    // Each byte is widened to quint32 before its shift, because a top byte of 0x80 or more shifted
    // by 24 doesn't fit a signed int.
    return quint32(u8(b, at)) | quint32(u8(b, at + 1)) << 8 | quint32(u8(b, at + 2)) << 16
        | quint32(u8(b, at + 3)) << 24;
}

bool hasPartitionMagic(const QByteArray &b, qint64 at)
{
    // Only the upper end is checked, so at must not be negative.
    return at + 2 <= b.size() && u8(b, at) == 0xAA && u8(b, at + 1) == 0x50;
}

// A fixed-size text field: up to the first zero byte, or all of it.
QString cstr(const QByteArray &bytes, qint64 offset, int length)
{
    if (offset < 0 || length <= 0 || offset >= bytes.size())
        return QString();
    // Clipped to the bytes present, so the scan below stays inside the array even when the field
    // runs past its end.
    const qint64 available = qMin<qint64>(length, bytes.size() - offset);
    const char *start = bytes.constData() + offset;
    qint64 n = 0;
    while (n < available && start[n] != '\0')
        ++n;
    return QString::fromUtf8(start, n);
}

struct Window {
    quint32 begin;
    quint32 end; // exclusive
};

// Address ranges that loadsIntoFlash compares segments with. chipId is the number from the image
// header, as in chipName, not an EspChip value. Ids without a case of their own, unknown ones
// included, get the default pair.
QList<Window> flashWindows(quint16 chipId)
{
    switch (chipId) {
    case 0:
        return {{0x400D0000, 0x40400000}, {0x3F400000, 0x3F800000}};
    case 2:
        return {{0x3F000000, 0x3FF80000}, {0x40080000, 0x40800000}};
    case 18:
        return {{0x40000000, 0x44000000}};
    default:
        return {{0x3C000000, 0x3E000000}, {0x42000000, 0x44000000}};
    }
}

// One segment inside a window is enough. For chip id 0, a load address of 0x400D0020 lies in the
// first window and gives true, while 0x40080000 lies in neither.
bool loadsIntoFlash(const Header &header)
{
    const QList<Window> windows = flashWindows(header.chipId);
    for (const Segment &segment : header.segments)
        for (const Window &w : windows)
            if (segment.loadAddr >= w.begin && segment.loadAddr < w.end)
                return true;
    return false;
}

QString hexByte(uint value)
{
    return QStringLiteral("0x%1").arg(value, 2, 16, QLatin1Char('0'));
}

} // namespace

Info analyze(const QByteArray &bytes, const QString &path)
{
    Info info;
    const qint64 size = bytes.size();

    // More than 31 bytes means that at least one whole 32-byte entry is present.
    if (size > 31 && hasPartitionMagic(bytes, 0)) {
        info.kind = Kind::PartitionTable;
        info.partitions = parsePartitionTable(bytes, 0);
        info.loadAddress = kPartitionTableAddress;
        return info;
    }

    const QString name = QFileInfo(path).fileName().toLower();
    // Decided by the name alone, without a look at the content, so this must come before the
    // header parse, which would report such a file as an error if it doesn't start with 0xE9.
    if (name.startsWith(QLatin1String("boot_app0")) || name.startsWith(QLatin1String("ota_data"))) {
        info.kind = Kind::OtaData;
        info.loadAddress = kOtaDataAddress;
        return info;
    }

    // The entry magic at 0x8000 isn't proof enough, as a large application can hold the same two
    // bytes there. A valid header at one of the offsets below is needed too; otherwise the file is
    // handled as a plain image.
    if (size > kMergedTableOffset + 0x20 && hasPartitionMagic(bytes, kMergedTableOffset)) {
        // The same three addresses that bootloaderAddress can return, here used as file offsets
        // because a merged image starts at flash address 0.
        for (const qint64 offset : {qint64(0x1000), qint64(0), qint64(0x2000)}) {
            if (offset >= size)
                continue;
            // A view, not a copy: merged images are whole flash dumps.
            const QByteArray image = QByteArray::fromRawData(bytes.constData() + offset, size - offset);
            Header header;
            if (!parseHeader(image, header))
                continue;
            info.kind = Kind::MergedImage;
            info.chip = chipName(header.chipId);
            // The dataOffset values count from the header that was found, not from the start of
            // the file. With the header at 0x1000, the first segment's dataOffset of 32 means
            // position 0x1020 in bytes.
            info.header = header;
            info.partitions = parsePartitionTable(bytes, kMergedTableOffset);
            // The whole file goes to the start of flash, wherever in it the header was found.
            info.loadAddress = 0;
            return info;
        }
    }

    Header header;
    // Only this parse reports its error; failed tries at a merged image stay silent. On failure
    // kind is still Unknown and loadAddress still empty.
    if (!parseHeader(bytes, header, &info.error))
        return info;
    info.chip = chipName(header.chipId);
    info.appDesc = parseAppDesc(bytes, header);
    // Either sign is enough for an application. An image with neither a description record nor a
    // segment in a flash window is taken for a bootloader.
    if (info.appDesc || loadsIntoFlash(header)) {
        info.kind = Kind::App;
        info.loadAddress = kAppAddress;
    } else {
        info.kind = Kind::Bootloader;
        info.loadAddress = bootloaderAddress(header.chipId);
    }
    // Moved last, since the lines above still read header.
    info.header = std::move(header);
    return info;
}

bool parseHeader(const QByteArray &bytes, Header &out, QString *error)
{
    out = Header();
    const qint64 size = bytes.size();

    if (size < kHeaderSize || u8(bytes, 0) != kImageMagic) {
        if (error)
            *error = QCoreApplication::translate("EspImage", "Không phải ESP image (byte đầu phải là 0xE9)");
        return false;
    }
    out.segmentCount = u8(bytes, 1);
    out.flashMode = u8(bytes, 2);
    out.flashSizeFreq = u8(bytes, 3);
    out.entry = u32(bytes, 4);
    out.chipId = u16(bytes, 12);
    out.minChipRev = u8(bytes, 14);
    out.hashAppended = u8(bytes, 23) == 1;

    // At least one segment must exist, and the upper limit rejects a corrupt count before the walk
    // starts.
    if (out.segmentCount < 1 || out.segmentCount > 16) {
        if (error)
            *error = QCoreApplication::translate("EspImage", "Số segment không hợp lệ: %1").arg(out.segmentCount);
        return false;
    }

    qint64 offset = kHeaderSize;
    for (int index = 0; index < out.segmentCount; ++index) {
        if (offset + kSegmentHeaderSize > size) {
            if (error)
                *error = QCoreApplication::translate("EspImage", "File bị cắt cụt ở segment %1").arg(index);
            return false;
        }
        Segment segment;
        segment.loadAddr = u32(bytes, offset);
        segment.size = u32(bytes, offset + 4);
        // 64-bit sums: a length near 4 GiB must not wrap back inside the file.
        if (offset + kSegmentHeaderSize + qint64(segment.size) > size) {
            if (error)
                *error = QCoreApplication::translate("EspImage", "Segment %1 dài %2 byte vượt quá kích thước file")
                             .arg(QString::number(index), QString::number(segment.size));
            return false;
        }
        segment.dataOffset = quint32(offset + kSegmentHeaderSize);
        out.segments.append(segment);
        // A first segment of 100 bytes moves offset from 24 to 24 + 8 + 100 = 132, where the next
        // segment header is read. Bytes after the last segment are neither checked nor rejected.
        offset += kSegmentHeaderSize + qint64(segment.size);
    }
    return true;
}

std::optional<AppDesc> parseAppDesc(const QByteArray &bytes, const Header &header)
{
    if (header.segments.isEmpty())
        return std::nullopt;
    // dataOffset is relative to the parsed image, so bytes must be the same array that header was
    // parsed from.
    const qint64 at = header.segments.first().dataOffset;
    // This one check covers the reads below, the last of which ends at 112 + 32 = 144 of the 256
    // bytes.
    if (at + kAppDescSize > bytes.size() || u32(bytes, at) != kAppDescMagic)
        return std::nullopt;
    AppDesc desc;
    desc.secureVersion = u32(bytes, at + 4);
    desc.version = cstr(bytes, at + 16, 32);
    desc.projectName = cstr(bytes, at + 48, 32);
    desc.time = cstr(bytes, at + 80, 16);
    desc.date = cstr(bytes, at + 96, 16);
    desc.idfVersion = cstr(bytes, at + 112, 32);
    return desc;
}

QList<Partition> parsePartitionTable(const QByteArray &bytes, qint64 start)
{
    QList<Partition> table;
    // hasPartitionMagic doesn't catch a negative position, so it is refused here.
    if (start < 0)
        return table;
    // A trailing piece shorter than 32 bytes is ignored. Offsets and sizes are taken as stored,
    // with no test for overlap or flash size.
    for (qint64 at = start; at + kPartitionEntrySize <= bytes.size() && table.size() < kMaxPartitions;
         at += kPartitionEntrySize) {
        if (!hasPartitionMagic(bytes, at))
            break;
        Partition p;
        p.type = u8(bytes, at + 2);
        p.subtype = u8(bytes, at + 3);
        p.offset = u32(bytes, at + 4);
        p.size = u32(bytes, at + 8);
        p.label = cstr(bytes, at + 12, 16);
        p.flags = u32(bytes, at + 28);
        table.append(p);
    }
    return table;
}

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::App:
        return QCoreApplication::translate("EspImage", "Ứng dụng (app)");
    case Kind::Bootloader:
        return QCoreApplication::translate("EspImage", "Bootloader");
    case Kind::PartitionTable:
        return QCoreApplication::translate("EspImage", "Bảng phân vùng");
    case Kind::OtaData:
        return QCoreApplication::translate("EspImage", "OTA data (boot_app0)");
    case Kind::MergedImage:
        return QCoreApplication::translate("EspImage", "Ảnh gộp (toàn bộ flash)");
    case Kind::Unknown:
        // Leaves the switch for the text below. With no default label, a compiler that checks enum
        // switches can point out a Kind that has no case.
        break;
    }
    return QCoreApplication::translate("EspImage", "Không rõ");
}

QString chipName(quint16 chipId)
{
    switch (chipId) {
    case 0: return QStringLiteral("ESP32");
    case 2: return QStringLiteral("ESP32-S2");
    case 5: return QStringLiteral("ESP32-C3");
    case 9: return QStringLiteral("ESP32-S3");
    case 12: return QStringLiteral("ESP32-C2");
    case 13: return QStringLiteral("ESP32-C6");
    case 16: return QStringLiteral("ESP32-H2");
    case 18: return QStringLiteral("ESP32-P4");
    case 20: return QStringLiteral("ESP32-C61");
    case 23: return QStringLiteral("ESP32-C5");
    // Empty for an unknown id, including the 0xFFFF of a Header that was never filled.
    default: return QString();
    }
}

quint32 bootloaderAddress(quint16 chipId)
{
    switch (chipId) {
    case 0:
    case 2:
        return 0x1000;
    case 18:
    case 23:
        return 0x2000;
    default:
        // Also the answer for unknown ids, so 0 doesn't show that the chip was recognised.
        return 0;
    }
}

QString flashSizeName(quint8 sizeFreq)
{
    static const char *const n[] = {"1MB", "2MB", "4MB", "8MB", "16MB", "32MB", "64MB", "128MB"};
    // The table has eight names, for size codes 0 to 7. A set top bit means a code of 8 or more,
    // which would index past its end. For 0x2F the code is 2, giving 4MB.
    if (sizeFreq & 0x80)
        return QStringLiteral("?");
    return QLatin1String(n[sizeFreq >> 4]);
}

QString flashModeName(quint8 mode)
{
    static const char *const n[] = {"QIO", "QOUT", "DIO", "DOUT"};
    if (mode < 4)
        return QLatin1String(n[mode]);
    return hexByte(mode);
}

QString flashFreqName(quint8 sizeFreq)
{
    // The other half of the byte that flashSizeName reads: 0x2F leaves 0xF here, giving 80m.
    const uint code = sizeFreq & 0x0F;
    switch (code) {
    case 0x0: return QStringLiteral("40m");
    case 0x1: return QStringLiteral("26m");
    case 0x2: return QStringLiteral("20m");
    case 0xF: return QStringLiteral("80m");
    default: return QStringLiteral("0x%1").arg(code, 1, 16);
    }
}

QString partitionTypeName(quint8 type, quint8 subtype)
{
    if (type == 0) {
        if (subtype == 0)
            return QStringLiteral("app/factory");
        // The sixteen OTA slots are numbered from 0x10, so subtype 0x11 becomes app/ota_1.
        if (subtype >= 0x10 && subtype <= 0x1F)
            return QStringLiteral("app/ota_%1").arg(subtype - 0x10);
        if (subtype == 0x20)
            return QStringLiteral("app/test");
        return QLatin1String("app/") + hexByte(subtype);
    }
    if (type == 1) {
        switch (subtype) {
        case 0x00: return QStringLiteral("data/ota");
        case 0x01: return QStringLiteral("data/phy");
        case 0x02: return QStringLiteral("data/nvs");
        case 0x03: return QStringLiteral("data/coredump");
        case 0x04: return QStringLiteral("data/nvs_keys");
        case 0x05: return QStringLiteral("data/efuse");
        case 0x80: return QStringLiteral("data/esphttpd");
        case 0x81: return QStringLiteral("data/fat");
        case 0x82: return QStringLiteral("data/spiffs");
        case 0x83: return QStringLiteral("data/littlefs");
        default: return QLatin1String("data/") + hexByte(subtype);
        }
    }
    // Types other than 0 and 1 show both numbers: type 0x40 with subtype 0x02 gives 0x40/0x02.
    return hexByte(type) + QLatin1Char('/') + hexByte(subtype);
}

} // namespace EspImage
