/*
 * Builds memory images from firmware files and keeps the one that later commands work on.
 * loadImage settles the base address and leaves the parsing to Firmware::load, while loadbin joins
 * several raw files itself. Loading commands fill a local image and replace the stored one only
 * when everything has succeeded, so a failed load leaves the earlier firmware in place. After a
 * replacement the front end gets the path, a summary and one row for each segment. hexinfo only
 * reports and never changes the stored image.
 */
#include "CommandEngine.h"

#include "FileAccess.h"
#include "IntelHex.h"
#include "Util.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Where a raw binary goes when the command gives no address: STM32 flash.
constexpr quint32 kDefaultBinBase = 0x08000000;

// A value above 32 bits gives no address; 0x100000000 is refused and does not become 0.
std::optional<quint32> parseAddress(const QString &text)
{
    const std::optional<quint64> value = util::parseNumber(text);
    if (!value || *value > 0xFFFFFFFFu)
        return std::nullopt;
    return quint32(*value);
}

// Each row holds start, last address and size, separated by '|'. A segment of 256 bytes at
// 0x08000000 ends at 0x080000FF, as the last address is inclusive.
QStringList segmentRows(const MemoryImage &image)
{
    QStringList rows;
    rows.reserve(image.segments.size());
    for (auto it = image.segments.cbegin(); it != image.segments.cend(); ++it) {
        // For a segment that ends at the top of the address space the sum reaches 0x100000000
        // before the one is taken off, which 64 bits can hold.
        const quint64 last = quint64(it.key()) + quint64(it.value().size()) - 1;
        rows.append(QStringLiteral("%1|%2|%3")
                        .arg(util::hex32(it.key()), util::hex32(last), QString::number(it.value().size())));
    }
    return rows;
}

// The caller makes sure that four bytes exist at offset. The bytes 00 50 00 20 give 0x20005000 on
// any host.
quint32 littleEndian32(const QByteArray &bytes, int offset)
{
    // Read as unsigned, so bytes above 0x7F are not sign-extended into the higher ones.
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData()) + offset;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

} // namespace

// The image parameter hides the member of the same name, so the result goes where the caller wants
// it. err may be null.
bool CommandEngine::loadImage(const QString &path, const QString &addrText, MemoryImage &image, QString *err)
{
    QString ignored;
    if (!err)
        err = &ignored;
    const bool isHex = Firmware::detectFormat(path) == Firmware::Format::Hex;
    std::optional<quint32> base;
    if (!addrText.isEmpty()) {
        // The address is parsed for HEX files as well: a bad one fails the load, a good one only
        // brings the warning below.
        base = parseAddress(addrText);
        if (!base) {
            *err = tr("Địa chỉ không hợp lệ: %1").arg(addrText);
            return false;
        }
        if (isHex)
            log(2, tr("File .hex đã chứa địa chỉ - bỏ qua địa chỉ %1").arg(addrText));
    } else if (!isHex) {
        log(1, tr("File .bin không có địa chỉ - dùng mặc định %1").arg(util::hex32(kDefaultBinBase)));
        base = kDefaultBinBase;
    }
    return Firmware::load(path, base, image, err);
}

// A file named in the arguments goes to out alone, so write a.hex does not change what a later
// verify without a file compares. Returns 5 when the file cannot be loaded and 1 when there is
// neither a file nor a loaded image.
int CommandEngine::imageFromArgs(const Args &args, MemoryImage &out)
{
    if (!args.positional.isEmpty()) {
        const QString &path = args.positional.first();
        QString err;
        if (!loadImage(path, args.positional.value(1), out, &err)) {
            log(3, err);
            return 5;
        }
        log(1, QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), out.summary()));
        return 0;
    }
    if (image.segments.isEmpty()) {
        log(3, tr("Chưa có firmware - truyền đường dẫn file hoặc dùng 'load <file>' trước"));
        return 1;
    }
    out = image;
    return 0;
}

int CommandEngine::cmdLoad(const Args &args)
{
    if (args.positional.isEmpty())
        return 1;
    const QString &path = args.positional.first();
    MemoryImage loaded;
    QString err;
    if (!loadImage(path, args.positional.value(1), loaded, &err)) {
        log(3, err);
        return 5;
    }
    image = loaded;
    imagePath = path;
    const QString summary = image.summary();
    log(1, tr("Đã load %1: %2").arg(QFileInfo(path).fileName(), summary));
    emit imageLoaded(imagePath, summary, segmentRows(image));
    return 0;
}

// The words come in pairs of address and file. One bad pair rejects the whole set, even when
// earlier files were already read and logged.
int CommandEngine::cmdLoadBin(const Args &args)
{
    const QStringList &words = args.positional;
    if (words.isEmpty() || words.size() % 2 != 0)
        return 1;
    MemoryImage loaded;
    for (qsizetype i = 0; i < words.size(); i += 2) {
        const QString &addrText = words.at(i);
        const QString &path = words.at(i + 1);
        const std::optional<quint32> address = parseAddress(addrText);
        if (!address) {
            log(3, tr("Địa chỉ không hợp lệ: %1").arg(addrText));
            return 1;
        }
        QFile file(path);
        QString reason;
        if (!FileAccess::openForReading(file, &reason)) {
            log(3, tr("Không mở được %1: %2").arg(path, reason));
            return 5;
        }
        const QString name = QFileInfo(path).fileName();
        QString err;
        // Refuse a file that cannot fit before reading gigabytes of it.
        if (!file.isSequential() && !MemoryImage::fitsAddressSpace(*address, quint64(file.size()), &err)) {
            log(3, QStringLiteral("%1: %2").arg(name, err));
            return 5;
        }
        // A sequential source has no size to test beforehand, so for it the check rests on addData
        // below.
        const QByteArray bytes = file.readAll();
        if (bytes.isEmpty()) {
            log(3, tr("File %1 rỗng").arg(path));
            return 5;
        }
        if (!loaded.addData(*address, bytes, &err)) {
            log(3, QStringLiteral("%1: %2").arg(name, err));
            return 5;
        }
        log(1, tr("%1 -> %2 (%3 byte)").arg(name, util::hex32(*address), QString::number(bytes.size())));
    }
    image = loaded;
    // The path of the first file stands for the whole set.
    imagePath = words.at(1);
    emit imageLoaded(imagePath, image.summary(), segmentRows(image));
    return 0;
}

int CommandEngine::cmdHexInfo(const Args &args)
{
    if (args.positional.isEmpty())
        return 1;
    const QString &path = args.positional.first();
    MemoryImage info;
    QString err;
    QString report;
    // Everything not detected as raw binary is parsed as Intel HEX, directly through parseFile,
    // because the record counts are wanted. The address word matters only for raw files.
    if (Firmware::detectFormat(path) == Firmware::Format::Bin) {
        if (!loadImage(path, args.positional.value(1), info, &err)) {
            log(3, err);
            return 5;
        }
    } else {
        HexParseStats stats;
        if (!IntelHex::parseFile(path, info, &err, &stats)) {
            log(3, err);
            return 5;
        }
        report = tr("Intel HEX: %1 dòng, %2 record dữ liệu, %3 record 04 (ext linear), %4 record 02 (ext "
                    "segment)%5\n")
                     .arg(QString::number(stats.lines), QString::number(stats.dataRecords),
                          QString::number(stats.extLinearRecords), QString::number(stats.extSegmentRecords),
                          stats.hasStartLinear ? tr(", có record 05") : QString());
    }

    report += info.summary() + QLatin1Char('\n');
    int index = 0;
    for (auto it = info.segments.cbegin(); it != info.segments.cend(); ++it, ++index) {
        const quint64 last = quint64(it.key()) + quint64(it.value().size()) - 1;
        report += QStringLiteral("  [%1] %2 .. %3  (%4 byte)\n")
                      .arg(QString::number(index), util::hex32(it.key()), util::hex32(last),
                           QString::number(it.value().size()));
    }

    const QByteArray &first = info.segments.first();
    // Two words are needed: a Cortex-M vector table starts with the initial stack pointer,
    // followed by the reset handler's address at offset 4.
    if (first.size() >= 8) {
        const quint32 sp = littleEndian32(first, 0);
        const quint32 reset = littleEndian32(first, 4);
        report += QStringLiteral("Vector table @ %1: SP = %2, Reset_Handler = %3")
                      .arg(util::hex32(info.minAddress()), util::hex32(sp), util::hex32(reset));
        // The mask leaves out bit 26, so addresses starting with 0x20 and 0x24 both pass, as does
        // the range from 0x10000000 to 0x10FFFFFF. 0x20005000 is accepted; 0x08000000 brings the
        // warning.
        const bool spInSram = (sp & 0xFB000000u) == 0x20000000u || (sp >= 0x10000000u && sp <= 0x10FFFFFFu);
        if (!spInSram)
            report += tr("\n  Cảnh báo: SP không nằm trong SRAM - đầu file có thể không phải vector table");
        // Cortex-M runs only Thumb code, so bit 0 of the handler's address has to be set:
        // 0x08000101 is fine, 0x08000100 is reported. Neither warning changes the result, since
        // the file may simply not begin with a vector table.
        if ((reset & 1) == 0)
            report += tr("\n  Cảnh báo: Reset_Handler không có bit Thumb");
    }
    log(5, report.trimmed());
    return 0;
}
