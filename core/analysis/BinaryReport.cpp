// Classification of a file and the pages of HEX, raw binary and ESP images.

#include "BinaryReport.h"

#include "EspImage.h"
#include "FileAccess.h"
#include "HugePages.h"
#include "IntelHex.h"
#include "ReportPages.h"
#include "Util.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <new>

namespace {

using BinaryReport::Result;
using namespace BinaryReport::detail;

// Counts image bytes, not characters of text. imagePages spends this allowance over all segments
// together, while espReport applies it to the start of the file.
constexpr qsizetype kDumpLimit = 1048576;

// Gives counts as strings so they can go into the arg overload that takes several strings. That
// overload fills its placeholders in one pass, so a "%2" inside an inserted text is left alone.
QString number(quint64 v)
{
    return QString::number(v);
}

// Wraps pad, which writes into its first argument, so that a padded cell can stand inside an arg
// list. Callers here pass a positive width for numbers and a negative one for names.
QString padded(const QString &text, int width)
{
    QString out;
    pad(out, text, width);
    return out;
}

// The Cortex-M vector table at the start of the lowest segment, checked
// only by the shape of its words.
QString vectorTable(const MemoryImage &image)
{
    // Indexed by exception number, which is also the word's position in the table. The loop below
    // stops at 16, so the two sizes must change together.
    static const char *const names[16] = {
        "Initial SP",        "Reset_Handler",    "NMI_Handler",  "HardFault_Handler",
        "MemManage_Handler", "BusFault_Handler", "UsageFault_Handler", "(reserved)",
        "(reserved)",        "(reserved)",       "(reserved)",   "SVC_Handler",
        "DebugMon_Handler",  "(reserved)",       "PendSV_Handler", "SysTick_Handler"};
    // The image must hold at least one segment, because first() is called without a check. The
    // test for 8 bytes is what allows word(0) and word(1) to be read below.
    const QByteArray &first = image.segments.first();
    if (first.size() < 8)
        return QString();
    const quint32 low = image.minAddress();
    const quint64 end = image.endAddress();
    // Assembles a little-endian word byte by byte, so neither the alignment of the buffer nor the
    // byte order of the host matters: bytes 00 50 00 20 give 0x20005000. It does no bounds check;
    // callers must know that 4 * k + 4 bytes exist.
    auto word = [&first](int k) {
        const uchar *p = reinterpret_cast<const uchar *>(first.constData()) + 4 * k;
        return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    };
    const quint32 w0 = word(0);
    const quint32 w1 = word(1);
    // Accepts a stack pointer in 0x10000000..0x10FFFFFF, or one starting with 0x20 or 0x24, since
    // the mask 0xFB000000 ignores bit 26. 0x24080000 masks to 0x20000000 and passes; 0x08000000
    // fails both tests.
    const bool spOk = (w0 & 0xFF000000u) == 0x10000000u || (w0 & 0xFB000000u) == 0x20000000u;

    QString text = QCoreApplication::translate("BinaryReport", "\nBẢNG VECTOR (Cortex-M) @ %1\n").arg(util::hex32(low));
    // The size test ends the loop before a partial word: a 10-byte segment shows entries 0 and 1
    // and leaves the last 2 bytes out.
    for (int i = 0; i < 16 && first.size() >= 4 * (i + 1); ++i) {
        const quint32 v = word(i);
        QString note;
        if (i == 0) {
            note = spOk ? QStringLiteral("SRAM") : QCoreApplication::translate("BinaryReport", "không nằm trong SRAM?");
        } else if (v == 0) {
            // Zero is tested before the Thumb bit and the address range, so an empty slot is
            // listed and does not end the table.
            note = QCoreApplication::translate("BinaryReport", "không dùng");
        } else if (i == 1) {
            // Cortex-M runs Thumb code only, so bit 0 of a handler address must be set. For the
            // reset entry a clear bit is noted and the listing goes on, whereas in later entries
            // it ends the table.
            if (!(v & 1))
                note = QCoreApplication::translate("BinaryReport", "thiếu bit Thumb!");
        } else if (!(v & 1) || quint64(v - 1) < low || quint64(v - 1) >= end) {
            // A later word ends the table when it is even or when its address without the Thumb
            // bit lies outside the image. With an image at 0x08000000 up to, not including,
            // 0x08001000, 0x08000131 passes as 0x08000130, but 0x08001001 stops the listing. If
            // that is entry 5, the address printed is 0x08000014.
            text += QCoreApplication::translate(
                        "BinaryReport", "  (bảng vector có vẻ dừng ở đây: từ %1 trở đi là code / dữ liệu)\n")
                        .arg(util::hex32(quint64(low) + 4 * quint64(i)));
            break;
        }
        text += QStringLiteral("  [%1] %2 %3  %4\n")
                    .arg(padded(number(quint64(i)), 2), padded(QString::fromLatin1(names[i]), -20), util::hex32(v),
                         note);
    }
    // Judged from the first two words alone, so the warning can follow a table that was listed in
    // full.
    if (!spOk || !(w1 & 1))
        text += QCoreApplication::translate("BinaryReport",
                                            "  Cảnh báo: đầu file có vẻ không phải bảng vector (SP ngoài SRAM hoặc "
                                            "Reset_Handler thiếu bit Thumb)\n");
    return text;
}

// Shared by the HEX and raw binary paths. stats is read only when isHex is true and base only when
// it is false, so each caller passes a filler for the other.
void imagePages(const QString &path, const MemoryImage &image, bool isHex, quint32 base, const HexParseStats &stats,
                Result &result)
{
    result.kind = isHex ? Result::Kind::Hex : Result::Kind::Bin;
    result.format = isHex ? QStringLiteral("Intel HEX") : QCoreApplication::translate("BinaryReport", "Binary thô (.bin)");
    result.summary = image.summary();

    const quint64 total = quint64(image.totalBytes());
    QString layout = QStringLiteral("File        : %1\n").arg(QFileInfo(path).absoluteFilePath());
    layout += QCoreApplication::translate("BinaryReport", "Định dạng   : %1\n").arg(result.format);
    if (isHex) {
        layout += QCoreApplication::translate("BinaryReport",
                                              "Record      : %1 dòng, %2 record dữ liệu, %3 record 04 (ext linear), "
                                              "%4 record 02 (ext segment)%5\n")
                      .arg(number(stats.lines), number(stats.dataRecords), number(stats.extLinearRecords),
                           number(stats.extSegmentRecords),
                           stats.hasStartLinear ? QCoreApplication::translate("BinaryReport", ", có record 05")
                                                : QString());
    } else {
        layout += QCoreApplication::translate("BinaryReport",
                                              "Địa chỉ nạp : %1 (file .bin không chứa địa chỉ, lấy từ ô \"Địa chỉ\" "
                                              "trong khung Firmware)\n")
                      .arg(util::hex32(base));
    }
    layout += QCoreApplication::translate("BinaryReport", "Dữ liệu     : %1 byte (0x%2) trong %3 segment\n")
                  .arg(number(total), QString::number(total, 16), number(quint64(image.segments.size())));
    // endAddress() is one past the last byte, so 1 is taken off for display but not for the span:
    // 0x1000 bytes at 0x08000000 show as 0x08000000 .. 0x08000FFF, spanning 4096.
    layout += QCoreApplication::translate("BinaryReport", "Vùng nhớ    : %1 .. %2 (trải dài %3 byte)\n")
                  .arg(util::hex32(image.minAddress()), util::hex32(image.endAddress() - 1),
                       number(image.endAddress() - image.minAddress()));
    if (image.entry)
        layout += QStringLiteral("Entry point : %1 (record 05)\n").arg(util::hex32(*image.entry));
    layout += QCoreApplication::translate("BinaryReport",
                                          "\nSEGMENT\n  #   Bắt đầu      Kết thúc     Kích thước\n");
    // The gap is an unsigned difference, so the segments must come in ascending order without
    // overlap, or it would wrap to a huge number. A segment of 0x100 bytes at 0x1000 followed by
    // one at 0x1200 gives a gap of 256 bytes.
    quint64 previousEnd = 0;
    int index = 0;
    for (auto it = image.segments.cbegin(); it != image.segments.cend(); ++it, ++index) {
        // Widened to 64 bits so that start + length does not wrap for a segment that reaches the
        // top of the 32-bit address space.
        const quint64 start = it.key();
        const quint64 length = quint64(it.value().size());
        if (index > 0)
            layout += QCoreApplication::translate("BinaryReport", "      (khoảng trống %1 byte)\n")
                          .arg(number(start - previousEnd));
        layout += QStringLiteral("  %1  %2   %3   %4 (0x%5)\n")
                      .arg(padded(number(quint64(index)), 2), util::hex32(start), util::hex32(start + length - 1),
                           padded(number(length), 8), QString::number(length, 16));
        previousEnd = start + length;
    }
    layout += vectorTable(image);

    QString dump;
    qsizetype dumped = 0;
    for (auto it = image.segments.cbegin(); it != image.segments.cend() && dumped < kDumpLimit; ++it) {
        // Takes what is left of the allowance: after a segment of 700000 bytes, the next one shows
        // at most 348576. The loop condition then keeps later segments from adding even a heading.
        const QByteArray part = it.value().left(kDumpLimit - dumped);
        // The heading gives the range of the whole segment, even when part holds just its
        // beginning.
        dump += QStringLiteral("-- segment %1 .. %2 --\n")
                    .arg(util::hex32(it.key()), util::hex32(quint64(it.key()) + quint64(it.value().size()) - 1));
        dump += util::hexDumpLines(it.key(), part);
        dump += QLatin1Char('\n');
        dumped += part.size();
    }
    if (total > quint64(kDumpLimit))
        dump += QCoreApplication::translate("BinaryReport", "... (chỉ hiện %1 byte đầu)\n").arg(kDumpLimit);

    result.pages.append({QCoreApplication::translate("BinaryReport", "Layout"), layout});
    result.pages.append({QCoreApplication::translate("BinaryReport", "Hex dump"), dump});
}

// The file was opened once, as a regular file; the HEX reader reads that
// same open file rather than the path again.
void hexReport(const QString &path, QFile &file, Result &result)
{
    // Filled in by the parser together with stats. On failure neither is used: result keeps
    // Kind::None and no pages, and carries the parser's message alone.
    MemoryImage image;
    HexParseStats stats;
    QString error;
    if (!IntelHex::parse(file, image, &error, &stats)) {
        result.error = error;
        return;
    }
    imagePages(path, image, true, 0, stats, result);
}

} // namespace

// A raw image from the bytes already read, checked as Firmware::load checks
// a .bin file.
void BinaryReport::detail::binReport(const QString &path, const QByteArray &data, quint32 base, Result &result)
{
    if (data.isEmpty()) {
        result.error = QCoreApplication::translate("IntelHex", "File %1 rỗng").arg(path);
        return;
    }
    MemoryImage image;
    QString error;
    if (!image.addData(base, data, &error)) {
        result.error = error;
        return;
    }
    imagePages(path, image, false, base, HexParseStats(), result);
}

void BinaryReport::detail::espReport(const QString &path, const QByteArray &data, const EspImage::Info &info,
                                     Result &result)
{
    const QString kind = EspImage::kindName(info.kind);
    result.kind = Result::Kind::Esp;
    result.format = QStringLiteral("ESP32 - %1").arg(kind);
    QString summary = kind;
    QString text = QCoreApplication::translate("BinaryReport", "File        : %1\nLoại        : %2\n")
                       .arg(QFileInfo(path).absoluteFilePath(), kind);
    if (!info.chip.isEmpty())
        text += QCoreApplication::translate("BinaryReport", "Chip        : %1\n").arg(info.chip);
    text += QCoreApplication::translate("BinaryReport", "Kích thước  : %1 byte\n").arg(number(quint64(data.size())));
    if (info.loadAddress)
        text += QCoreApplication::translate("BinaryReport", "Địa chỉ nạp : %1 (gợi ý)\n")
                    .arg(util::hex32(*info.loadAddress));
    if (info.header) {
        const EspImage::Header &h = *info.header;
        const QString mode = EspImage::flashModeName(h.flashMode);
        const QString size = EspImage::flashSizeName(h.flashSizeFreq);
        text += QCoreApplication::translate("BinaryReport", "Flash       : %1, %2, %3\n")
                    .arg(mode, size, EspImage::flashFreqName(h.flashSizeFreq));
        text += QStringLiteral("Entry point : %1\n").arg(util::hex32(h.entry));
        text += QCoreApplication::translate(
            "BinaryReport", "\nSEGMENT (nạp vào RAM / map từ flash)\n  #   Địa chỉ nạp  Offset file  Kích thước\n");
        for (qsizetype i = 0; i < h.segments.size(); ++i) {
            const EspImage::Segment &s = h.segments.at(i);
            text += QStringLiteral("  %1  %2   0x%3   %4\n")
                        .arg(padded(number(quint64(i)), 2), util::hex32(s.loadAddr), hexW(s.dataOffset, 8),
                             padded(number(s.size), 10));
        }
        summary += QStringLiteral(", %1, %2 %3").arg(info.chip, mode, size);
    }
    if (info.appDesc) {
        const EspImage::AppDesc &d = *info.appDesc;
        text += QCoreApplication::translate("BinaryReport",
                                            "\nỨNG DỤNG (esp_app_desc_t)\n  Project : %1\n  Version : %2\n  Build  "
                                            " : %3 %4\n  ESP-IDF : %5\n")
                    .arg(d.projectName, d.version, d.date, d.time, d.idfVersion);
        summary += QStringLiteral(", %1 %2").arg(d.projectName, d.version);
    }
    if (!info.partitions.isEmpty()) {
        text += QCoreApplication::translate(
            "BinaryReport", "\nBẢNG PHÂN VÙNG\n  Tên              Loại            Offset      Kích thước\n");
        for (const EspImage::Partition &p : info.partitions) {
            text += QStringLiteral("  %1 %2 %3  %4 (%5 KB)\n")
                        .arg(padded(p.label, -16), padded(EspImage::partitionTypeName(p.type, p.subtype), -15),
                             util::hex32(p.offset), padded(number(p.size), 10), number(p.size / 1024));
        }
        summary += QCoreApplication::translate("BinaryReport", ", %1 phân vùng").arg(info.partitions.size());
    }
    result.summary = summary;

    QString dump = util::hexDumpLines(0, data.left(kDumpLimit));
    if (data.size() > kDumpLimit)
        dump += QCoreApplication::translate("BinaryReport", "... (chỉ hiện %1 byte đầu)\n").arg(kDumpLimit);
    result.pages.append({QStringLiteral("ESP32"), text});
    result.pages.append({QCoreApplication::translate("BinaryReport", "Hex dump"), dump});
}

namespace {

// The report of the file at path; inputSize is set to the bytes it was
// made from.
void build(const QString &path, quint32 base, Result &result, qint64 &inputSize)
{
    QFile file(path);
    QString reason;
    // A FIFO or a device would block or read without end; only a regular
    // file is opened.
    if (!FileAccess::openForReading(file, &reason)) {
        result.error = QCoreApplication::translate("BinaryReport", "Không mở được %1: %2").arg(path, reason);
        return;
    }
    if (file.size() > BinaryReport::kMaxFileSize) {
        result.error = QCoreApplication::translate("BinaryReport", "File quá lớn (%1 MB), giới hạn %2 MB")
                           .arg(number(quint64(file.size()) / 1048576), number(BinaryReport::kMaxFileSize / 1048576));
        return;
    }
    const QFileInfo info(path);
    const QString ext = info.suffix().toLower();
    if (ext == QLatin1String("hex") || ext == QLatin1String("ihx") || ext == QLatin1String("ihex")) {
        inputSize = file.size();
        hexReport(path, file, result);
        return;
    }

    // The size read above and not more, even if the file grows meanwhile.
    QByteArray data(qsizetype(file.size()), Qt::Uninitialized);
    HugePages::prefer(data.data(), data.size());
    const qint64 got = file.read(data.data(), data.size());
    data.truncate(qMax<qint64>(got, 0));
    file.close();
    inputSize = data.size();

    const bool isLibrary = ext == QLatin1String("a") || ext == QLatin1String("lib");
    static const char *const elfSuffixes[] = {"so", "o", "elf", "axf", "out", "ko"};
    bool elfName = info.fileName().contains(QLatin1String(".so."));
    for (const char *suffix : elfSuffixes)
        elfName = elfName || ext == QLatin1String(suffix);
    const bool archive = Ar::isArchive(data);
    const bool elf = Elf::isElf(data);

    if (ext == QLatin1String("map") && !archive && !elf) {
        LinkerMap::File map;
        if (!LinkerMap::parse(data, map)) {
            result.error = QCoreApplication::translate(
                "BinaryReport", "File .map này không phải linker map của GNU ld hoặc armlink (Keil)");
            return;
        }
        mapReport(path, map, textLimit(data.size()), result);
        return;
    }
    if (archive || (isLibrary && !elf)) {
        archiveReport(path, data, result);
    } else if (elf) {
        elfReport(path, data, result);
        if (ext == QLatin1String("bin") && result.error.isEmpty())
            result.summary += QCoreApplication::translate("BinaryReport", " (đuôi .bin nhưng nội dung là ELF)");
    } else if (elfName) {
        result.error = QCoreApplication::translate(
                           "BinaryReport",
                           "Đuôi .%1 nhưng nội dung không phải ELF (có thể là linker script hoặc file hỏng)")
                           .arg(ext);
    } else if (ext == QLatin1String("bin")) {
        const EspImage::Info esp = EspImage::analyze(data, path);
        if (esp.kind == EspImage::Kind::Unknown)
            binReport(path, data, base, result);
        else
            espReport(path, data, esp, result);
    } else {
        result.error = QCoreApplication::translate("BinaryReport",
                                                   "Không nhận ra loại file .%1. Hỗ trợ: .hex .bin (firmware), .elf "
                                                   ".axf .o .so (ELF), .a (thư viện tĩnh), .map (linker map)")
                           .arg(ext);
    }
}

} // namespace

BinaryReport::Result BinaryReport::analyze(const QString &path, quint32 base)
{
    // Reports are built on the GUI thread: running out of memory ends the
    // analysis with a message, never the program.
    try {
        Result result;
        qint64 inputSize = 0;
        build(path, base, result, inputSize);
        fitToLimit(result, textLimit(inputSize) - headerText(path, result).size());
        return result;
    } catch (const std::bad_alloc &) {
        Result result;
        result.error = outOfMemoryError();
        return result;
    }
}

QString BinaryReport::outOfMemoryError()
{
    return QCoreApplication::translate("BinaryReport", "Không đủ bộ nhớ để lập báo cáo của file này");
}
