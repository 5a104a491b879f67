/*
 * Drives an ESP32-family chip through connect, erase, write, verify and read by combining
 * control-line resets, loader commands and port baud changes on one transport. Operations that
 * talk to the chip start in ensureLoader, which re-enters the ROM loader when inLoader is false,
 * and only then use flashSize or loader.chip, because re-entry sets both again. The connected flag
 * means a chip was identified and its port has not been lost; inLoader means commands can be sent
 * without another reset. A loader failure clears inLoader alone, so the next operation
 * resynchronises, while a lost port clears both flags. Write and verify share regionsOf, so both
 * work on the same padded bytes.
 */
#include "Esp32Session.h"

#include "SerialTransport.h"
#include "Util.h"

#include <QCryptographicHash>
#include <QThread>

namespace {

// Twice the number of reset kinds in enterLoader, so a full run tries each kind two times.
constexpr int kEnterAttempts = 6;
// Each attempt waits up to 100 ms for an answer, so a reset that did not reach the loader costs
// about half a second before the next kind is tried.
constexpr int kSyncAttempts = 5;
constexpr quint32 kSector = 0x1000;
// Stands in when the flash ID gives no size. It then also becomes the limit that checkRange
// enforces and the size told to the ROM.
constexpr quint32 kAssumedFlashSize = 0x400000;
constexpr quint64 kMiB = 1u << 20;
constexpr quint64 kMassEraseMsPerMiB = 40000;
constexpr int kMassEraseMinMs = 120000;
constexpr quint64 kRangeEraseMsPerMiB = 40000;
constexpr int kRangeEraseMinMs = 3000;
constexpr int kSettleAfterBaudMs = 50;
constexpr quint32 kSlowReadChunk = 64;
constexpr int kCompressionLevel = 9;
constexpr int kQtLengthPrefix = 4;

QString hexDigits(quint32 value, int width)
{
    // Pads with zeros up to the width but never cuts: a value with more digits than the width is
    // shown whole.
    return QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0'));
}

// How a chip is named in a "--chip" option: case, '-' and '_' do not count.
QString chipKey(const QString &name)
{
    // Both "ESP32-S3" and "esp32_s3" become "esp32s3".
    QString key = name.toLower();
    key.remove(QLatin1Char('-'));
    key.remove(QLatin1Char('_'));
    return key;
}

QByteArray paddedTo4(const QByteArray &bytes)
{
    QByteArray padded = bytes;
    // The outer % 4 keeps an aligned size unchanged: 5 bytes get (4 - 1) % 4 = 3 more, 8 bytes get
    // (4 - 0) % 4 = 0. 0xFF is what erased flash reads as, so the padding programs no bits.
    padded.append(QByteArray((4 - padded.size() % 4) % 4, char(0xFF)));
    return padded;
}

} // namespace

// The loader keeps a raw pointer to the transport, so transport must stay declared before loader:
// members are built in that order and destroyed in reverse, and the pointer stays valid for the
// loader's whole life.
Esp32Session::Esp32Session(std::unique_ptr<ISerialTransport> t)
    : transport(t ? std::move(t) : std::make_unique<QtSerialTransport>()), loader(transport.get())
{
}

// Closes the port, and if the chip is still in the loader resets it first so that the board
// returns to its application.
Esp32Session::~Esp32Session()
{
    disconnectChip();
}

QString Esp32Session::kind() const
{
    return QStringLiteral("ESP32");
}

bool Esp32Session::isConnected() const
{
    return connected;
}

// Addresses in this back-end are offsets into the SPI flash, not the addresses at which the chip
// maps it, so the flash begins at 0.
quint32 Esp32Session::flashBase() const
{
    return 0;
}

// Reads 0 until a connect has sized the flash. disconnectChip leaves the size as it was.
quint32 Esp32Session::flashKB() const
{
    return flashSize / 1024;
}

void Esp32Session::setTrace(bool on)
{
    FlashBackend::setTrace(on);
    applyTrace();
}

// Installs a trace hook only when there is also a callback to receive the lines. connectChip calls
// this again after opening the port, so a logCallback set after setTrace still takes effect.
void Esp32Session::applyTrace()
{
    if (traceEnabled && logCallback)
        transport->trace = [this](const QString &line) { log(0, line); };
    else
        transport->trace = nullptr;
}

void Esp32Session::wait(int ms)
{
    if (pause)
        pause(ms);
    else
        QThread::msleep(ulong(ms));
}

void Esp32Session::setLines(bool dtr, bool rts)
{
    // DTR once more after RTS: some drivers pass a new RTS level to the
    // adapter only together with a DTR change.
    transport->setDtr(dtr);
    transport->setRts(rts);
    transport->setDtr(dtr);
}

// Here RTS asserted holds EN low and DTR asserted holds IO0 low. Each sequence ends with both
// lines released, because a line left asserted would keep the chip in reset or the boot pin low.
void Esp32Session::resetToBootloader(ResetKind kind)
{
    switch (kind) {
    case ResetKind::ResetClassic:
    case ResetKind::ResetClassicLong:
        // EN low, then EN released with IO0 held low until the chip has
        // sampled it; boards with a slow EN circuit need the long hold.
        setLines(false, true);
        wait(100);
        setLines(true, false);
        wait(kind == ResetKind::ResetClassic ? 50 : 550);
        setLines(false, false);
        break;
    case ResetKind::ResetUsbJtag:
        // DTR is pulsed before RTS, the reverse of the classic order: a chip's built-in USB serial
        // peripheral interprets the line changes itself, with no transistors driving EN and IO0.
        setLines(false, false);
        wait(100);
        setLines(true, false);
        wait(100);
        setLines(false, true);
        wait(100);
        setLines(false, false);
        break;
    }
}

// Pulses EN with IO0 left released, so the chip boots from flash instead of entering the loader.
// It does not touch inLoader; a caller that keeps the session must clear that flag.
void Esp32Session::hardReset()
{
    setLines(false, true);
    wait(100);
    setLines(false, false);
}

void Esp32Session::disconnectChip()
{
    if (transport->isOpen()) {
        // A chip that is already running its application is not restarted just because the port
        // closes.
        if (inLoader)
            hardReset();
        transport->close();
    }
    connected = false;
    inLoader = false;
}

// Drops any earlier connection, opens the port at the slow baud and enters the loader. If that
// entry fails the port is closed again, so a failed connect never leaves it held open.
bool Esp32Session::connectChip(const Esp32Options &options)
{
    disconnectChip();
    opts = options;
    // enterLoader compares with lower-case "auto", so the option is lowered here and an empty one
    // gets that same value.
    opts.chip = options.chip.isEmpty() ? QStringLiteral("auto") : options.chip.toLower();

    if (!transport->open(opts.port, opts.baud, QSerialPort::NoParity))
        return fail(tr("Không mở được %1: %2").arg(opts.port, transport->errorString()));
    applyTrace();
    log(1, tr("Kết nối ESP32 trên %1 (bootloader ROM)").arg(opts.port));

    if (!enterLoader()) {
        transport->close();
        return false;
    }
    // Needs loader.chip, which enterLoader has set, to find the register. The MAC is only
    // displayed, so a failed read is a warning unless the port itself was lost.
    if (!loader.readMac(mac)) {
        if (!transport->isOpen())
            return loaderFail(QString());
        log(2, tr("Không đọc được MAC: %1").arg(loader.lastError));
        mac.clear();
    }
    // Must come before infoText, which otherwise returns only the not-connected text.
    connected = true;
    log(1, infoText());
    return true;
}

// Resets, synchronises, identifies chip and flash, then raises the baud. inLoader becomes true
// only at the two successful exits, so a failure at any step makes the next operation start over.
// The port is left as it is on failure: connectChip closes it, ensureLoader keeps it for a retry.
bool Esp32Session::enterLoader()
{
    static const ResetKind order[] = {ResetKind::ResetClassic, ResetKind::ResetClassicLong,
                                      ResetKind::ResetUsbJtag};
    inLoader = false;
    // A reset puts the chip back at its boot baud while the port may still run at flashBaud from
    // an earlier entry. Failure is only logged, since the synchronisation below shows whether the
    // port is usable.
    if (!transport->setBaudRate(opts.baud))
        log(2, tr("Không đặt lại được baud %1: %2").arg(QString::number(opts.baud), transport->errorString()));

    for (int n = 1; n <= kEnterAttempts; ++n) {
        if (isCancelled())
            return fail(cancelledText());
        // n = 1..6 gives the indexes 0, 1, 2, 0, 1, 2.
        resetToBootloader(order[(n - 1) % 3]);
        // Drops the text the chip prints while booting, so that sync does not have to read through
        // it.
        transport->clearInput();
        if (!loader.sync(kSyncAttempts)) {
            if (!transport->isOpen())
                return loaderFail(QString()); // the device is gone: no reset can reach it
            if (traceEnabled)
                log(0, tr("Lần thử %1: %2").arg(QString::number(n), loader.lastError));
            continue;
        }

        // In the loader: from here on a failure is the answer, not a reason
        // to reset again.
        EspChip found = EspChip::ChipUnknown;
        // Has to precede the flash steps: loader.chip selects the SPI registers for flashId and
        // the payload length of the later begin commands.
        if (!loader.detectChip(found))
            return loaderFail(tr("Nhận diện chip"));
        const QString name = EspRomLoader::chipName(found);
        if (opts.chip != QLatin1String("auto") && chipKey(name) != chipKey(opts.chip))
            return fail(tr("Chip trên board là %1, không phải %2").arg(name, opts.chip));
        if (!loader.spiAttach())
            return loaderFail(tr("Gắn SPI flash"));
        // Not fatal, because some recognised chips have no SPI register table in the loader. An ID
        // of 0 has capacity byte 0, which yields size 0 and so leads to the assumed size below.
        if (!loader.flashId(flashId)) {
            log(2, tr("Không đọc được JEDEC ID của flash: %1").arg(loader.lastError));
            flashId = 0;
        }
        flashSize = EspRomLoader::flashSizeFromJedec(flashId);
        if (flashSize == 0) {
            flashSize = kAssumedFlashSize;
            log(2, tr("Không nhận ra dung lượng flash (JEDEC 0x%1), giả định 4 MB").arg(hexDigits(flashId, 6)));
        }
        // Tells the ROM where the flash ends. The loader remembers the same size to limit the
        // erase in deflBegin.
        if (!loader.spiSetParams(flashSize))
            return loaderFail(tr("Cấu hình SPI flash"));
        if (opts.flashBaud == opts.baud) {
            inLoader = true;
            return true;
        }
        // The chip acknowledges at the old baud and switches afterwards, so the port may change
        // only once this call has returned. Changing it earlier would garble the acknowledgement.
        if (!loader.changeBaud(quint32(opts.flashBaud)))
            return loaderFail(tr("Đổi baud"));
        if (!transport->setBaudRate(opts.flashBaud))
            return fail(tr("Cổng không chạy được baud %1: %2")
                            .arg(QString::number(opts.flashBaud), transport->errorString()));
        wait(kSettleAfterBaudMs);
        transport->clearInput();
        quint32 magic = 0;
        // The second read must not take a late answer to the first for its
        // own: a sync in between passes over it, SYNC having its own opcode.
        if (loader.readReg(EspRomLoader::kChipMagicReg, magic)
            || (loader.sync(kSyncAttempts) && loader.readReg(EspRomLoader::kChipMagicReg, magic))) {
            inLoader = true;
            return true;
        }
        if (!transport->isOpen())
            return loaderFail(QString());
        return fail(tr("Mất liên lạc sau khi đổi sang %1 baud - thử baud nạp thấp hơn")
                        .arg(QString::number(opts.flashBaud)));
    }
    return fail(tr("Không kết nối được bootloader ROM của ESP32 - kiểm tra đúng cổng và driver USB-UART "
                   "(CP210x / CH340); board không có mạch auto-reset: giữ nút BOOT khi bấm Kết nối"));
}

bool Esp32Session::loaderFail(const QString &step)
{
    // An empty step passes the loader's text on alone, for places where that text already says
    // what failed.
    lastError = step.isEmpty() ? loader.lastError : QStringLiteral("%1: %2").arg(step, loader.lastError);
    // Answers carry no address: a late one to this request could pass for
    // the answer to a later request of the same kind. The next operation
    // resets and synchronises first (ensureLoader), which leaves none.
    inLoader = false;
    forgetChipIfPortLost();
    return false;
}

void Esp32Session::forgetChipIfPortLost()
{
    // The transport closes a port whose device vanished; the chip is gone
    // with it, so later operations get the not-connected text at once.
    if (!transport->isOpen()) {
        connected = false;
        inLoader = false;
    }
}

// Operations that use the loader call this first. After runApp or a failed command it repeats the
// whole entry, including the check of the chip name, so a different kind of chip on the same port
// is noticed if one was named.
bool Esp32Session::ensureLoader()
{
    if (!connected)
        return fail(notConnectedText());
    if (inLoader)
        return true;
    log(1, tr("Đưa ESP32 vào bootloader..."));
    if (enterLoader())
        return true;
    forgetChipIfPortLost();
    return false;
}

bool Esp32Session::checkRange(quint32 address, quint32 length)
{
    // The sum is made in 64 bits: 0xFFFFF000 + 0x2000 would wrap to 0x1000 in 32 bits and pass as
    // a valid range.
    if (quint64(address) + length <= flashSize)
        return true;
    return fail(tr("Vùng %1..%2 vượt quá dung lượng flash (%3 KB)")
                    .arg(util::hex32(address), util::hex32(quint64(address) + length - 1),
                         QString::number(flashSize / 1024)));
}

QString Esp32Session::infoText() const
{
    if (!connected)
        return tr("Chưa kết nối");
    QString text = tr("Chip: %1\n").arg(EspRomLoader::chipName(loader.chip));
    if (mac.size() == 6)
        text += tr("MAC: %1\n").arg(QString::fromLatin1(mac.toHex(':')));
    // The ID holds its first byte lowest, so the other two are swapped for reading: 0x1640EF is
    // shown as "ef 4016".
    text += tr("Flash: %1 KB (JEDEC %2 %3)\n")
                .arg(QString::number(flashSize / 1024), hexDigits(flashId & 0xFF, 2),
                     hexDigits(((flashId >> 8) & 0xFF) << 8 | ((flashId >> 16) & 0xFF), 4));
    text += tr("Nạp qua bootloader ROM, %1 baud").arg(opts.flashBaud);
    return text;
}

// Only a mode other than EraseAuto and EraseNone reaches the chip. Those two report success
// without erasing, because the ROM erases as part of each write anyway. The image is not used.
bool Esp32Session::erase(EraseMode mode, const MemoryImage *)
{
    if (!connected)
        return fail(notConnectedText());
    if (mode == EraseAuto) {
        log(1, tr("Bootloader ROM tự xóa các sector cần thiết khi ghi"));
        return true;
    }
    if (mode == EraseNone) {
        log(2, tr("ESP32: bootloader ROM luôn xóa sector trước khi ghi, không bỏ qua bước xóa được"));
        return true;
    }
    if (!ensureLoader())
        return false;
    log(1, tr("Xóa toàn bộ flash ESP32 (%1 KB, có thể mất tới vài phút)...").arg(flashSize / 1024));
    const QString label = tr("Mass erase");
    progress(0, 1, label);
    // The ROM answers only when the erase is finished, so the time-out has to cover all of it. 4
    // MiB allows 160000 ms; 2 MiB would give 80000 and is raised to the 120000 minimum.
    const int timeoutMs = int(qMax<quint64>(kMassEraseMinMs, flashSize / kMiB * kMassEraseMsPerMiB));
    // A begin command that announces 0 data blocks erases its range and expects nothing to follow.
    if (!loader.flashBegin(flashSize, 0, EspRomLoader::kDeflBlockSize, 0, timeoutMs))
        return loaderFail(tr("Xóa flash thất bại"));
    progress(1, 1, label);
    log(1, tr("Đã xóa toàn bộ flash"));
    return true;
}

// Widens the range outward to whole sectors, so neighbouring bytes in the first and last sector
// are erased too. Address 0x1800 with length 0x1000 erases 0x1000 up to, but not including,
// 0x3000.
bool Esp32Session::eraseRange(quint32 address, quint32 length)
{
    if (!ensureLoader())
        return false;
    // The mask is widened before it is inverted; a 32-bit mask would clear the upper half of the
    // 64-bit sum used for the end.
    const quint64 start = address & ~quint64(kSector - 1);
    const quint64 end = qMin<quint64>((quint64(address) + length + kSector - 1) & ~quint64(kSector - 1), flashSize);
    // The end is cut at the flash size, so a range that starts at or beyond the flash end arrives
    // here with start >= end.
    if (start >= end)
        return fail(tr("Vùng xóa nằm ngoài flash"));
    log(1, tr("Xóa vùng %1..%2").arg(util::hex32(start), util::hex32(end - 1)));
    // Multiplies before dividing so that parts of a MiB count. One sector gives 156 ms and is
    // raised to 3000; 1 MiB gives 40000.
    const int timeoutMs = int(qMax<quint64>(kRangeEraseMinMs, (end - start) * kRangeEraseMsPerMiB / kMiB));
    if (!loader.flashBegin(quint32(end - start), 0, EspRomLoader::kDeflBlockSize, quint32(start), timeoutMs))
        return loaderFail(tr("Xóa vùng thất bại"));
    return true;
}

// Walks the segments once and relies on ascending addresses without overlap. raw collects the open
// region's bytes unpadded; they are padded only when the region closes, since padding added
// earlier would shift the bytes of a segment joined later.
QList<Esp32Session::Region> Esp32Session::regionsOf(const MemoryImage &image)
{
    QList<Region> regions;
    QByteArray raw;
    for (auto it = image.segments.cbegin(); it != image.segments.cend(); ++it) {
        const quint64 start = it.key();
        if (!regions.isEmpty()) {
            Region &last = regions.last();
            // The comparison uses the padded end because padding can spill into the next sector.
            // 0xFFD bytes from 0x1001 end at 0x1FFE, but padded they also cover 0x2000, so a
            // segment starting at 0x2000 has to join this region.
            const quint64 paddedEnd = last.start + ((quint64(raw.size()) + 3) & ~quint64(3));
            if (start / kSector <= (paddedEnd - 1) / kSector) {
                // The gap lies inside one sector, so it is at most 4 KiB.
                raw.append(QByteArray(int(start - last.start - quint64(raw.size())), char(0xFF)));
                raw.append(it.value());
                last.imageBytes += it.value().size();
                ++last.segments;
                continue;
            }
            // The new segment starts in a later sector, so the previous region is complete and can
            // be closed.
            last.length = quint32(raw.size());
            last.bytes = paddedTo4(raw);
        }
        Region next;
        next.start = quint32(start);
        next.imageBytes = it.value().size();
        next.segments = 1;
        regions.append(next);
        raw = it.value();
    }
    // The last region has no follower to close it. An image without segments returns an empty
    // list.
    if (!regions.isEmpty()) {
        regions.last().length = quint32(raw.size());
        regions.last().bytes = paddedTo4(raw);
    }
    return regions;
}

// Each region is its own compressed stream: begin, data blocks in order, then an MD5 check before
// the next region starts. The chip stays in the loader afterwards; runApp or disconnectChip starts
// the application.
bool Esp32Session::write(const MemoryImage &image)
{
    if (!ensureLoader())
        return false;
    const QList<Region> regions = regionsOf(image);
    // All regions are checked before the first is written, so an image that does not fit leaves
    // the flash untouched.
    for (const Region &r : regions) {
        if (!checkRange(r.start, quint32(r.bytes.size())))
            return false;
    }
    const qint64 total = image.totalBytes();
    const QString label = tr("Ghi");
    log(1, tr("Ghi %1 byte (%2 vùng)...").arg(QString::number(total), QString::number(regions.size())));
    for (const Region &r : regions) {
        if (r.segments > 1)
            log(2, tr("%1 đoạn chung sector 4 KB từ %2: ghi gộp thành một vùng, khoảng trống điền 0xFF")
                       .arg(QString::number(r.segments), util::hex32(r.start)));
    }
    progress(0, total, label);

    qint64 done = 0;
    for (const Region &r : regions) {
        // qCompress puts a 4-byte length in front of the zlib stream. The ROM expects the bare
        // stream, so the prefix is cut off.
        const QByteArray compressed = qCompress(r.bytes, kCompressionLevel).mid(kQtLengthPrefix);
        const QString start = util::hex32(r.start);
        log(1, tr("  %1: %2 byte (nén còn %3 byte)")
                   .arg(start, QString::number(r.bytes.size()), QString::number(compressed.size())));
        if (!loader.deflBegin(quint32(r.bytes.size()), quint32(compressed.size()), r.start))
            return loaderFail(tr("Bắt đầu ghi %1").arg(start));
        const int block = EspRomLoader::kDeflBlockSize;
        // Rounds up, in step with the block count that deflBegin announces to the chip. The last
        // block may be shorter than the rest.
        const int blocks = int((compressed.size() + block - 1) / block);
        for (int i = 0; i < blocks; ++i) {
            // Cancelling takes effect between blocks and leaves the region partly written.
            if (isCancelled())
                return fail(cancelledText());
            if (!loader.deflData(compressed.mid(qsizetype(i) * block, block), quint32(i)))
                return loaderFail(tr("Ghi khối %1/%2 tại %3").arg(QString::number(i + 1), QString::number(blocks), start));
            // Multiplying first makes the last block land exactly on the region's total: 1000
            // bytes in 3 blocks report 333, 666 and 1000.
            progress(done + r.imageBytes * (i + 1) / blocks, total, label);
        }
        QByteArray flashDigest;
        if (!loader.md5(r.start, quint32(r.bytes.size()), flashDigest))
            return loaderFail(tr("Đọc MD5 tại %1").arg(start));
        // The digest covers the padded bytes, the same length the chip was asked for. toHex gives
        // lower case, as loader.md5 does, so the two can be compared directly.
        const QByteArray fileDigest = QCryptographicHash::hash(r.bytes, QCryptographicHash::Md5).toHex();
        if (flashDigest != fileDigest)
            return fail(tr("MD5 sai tại %1 sau khi ghi (flash %2, file %3)")
                            .arg(start, QString::fromLatin1(flashDigest), QString::fromLatin1(fileDigest)));
        done += r.imageBytes;
    }
    progress(total, total, label);
    log(1, tr("Ghi xong, MD5 từng vùng khớp"));
    return true;
}

// Hashes the same regions as write, fill bytes included. Flash that holds something other than
// 0xFF in a filled gap or in the padding therefore counts as different.
bool Esp32Session::verify(const MemoryImage &image)
{
    if (!ensureLoader())
        return false;
    const QList<Region> regions = regionsOf(image);
    const QString label = tr("Verify");
    log(1, tr("Verify %1 byte (so MD5 với flash)...").arg(image.totalBytes()));
    progress(0, regions.size(), label);
    for (int k = 0; k < regions.size(); ++k) {
        const Region &r = regions.at(k);
        if (isCancelled())
            return fail(cancelledText());
        if (!checkRange(r.start, quint32(r.bytes.size())))
            return false;
        const QString start = util::hex32(r.start);
        QByteArray flashDigest;
        if (!loader.md5(r.start, quint32(r.bytes.size()), flashDigest))
            return loaderFail(tr("Đọc MD5 tại %1").arg(start));
        if (flashDigest != QCryptographicHash::hash(r.bytes, QCryptographicHash::Md5).toHex())
            return fail(tr("VERIFY SAI: vùng %1 (%2 byte) khác với file").arg(start, QString::number(r.length)));
        progress(k + 1, regions.size(), label);
    }
    log(1, tr("Verify OK"));
    return true;
}

// Once the range is accepted, out is emptied and filled step by step, so after a cancel or a
// failure it holds the part read so far. Earlier refusals leave it unchanged.
bool Esp32Session::read(quint32 address, quint32 length, QByteArray &out)
{
    if (!ensureLoader())
        return false;
    if (loader.chip != EspChip::Esp32)
        return fail(tr("Bootloader ROM của %1 không hỗ trợ đọc flash (chỉ ESP32 đời đầu có READ_FLASH_SLOW)")
                        .arg(EspRomLoader::chipName(loader.chip)));
    if (!checkRange(address, length))
        return false;
    out.clear();
    out.reserve(int(length));
    const QString label = tr("Đọc");
    while (quint32(out.size()) < length) {
        if (isCancelled())
            return fail(cancelledText());
        const quint32 received = quint32(out.size());
        QByteArray chunk;
        // A successful call returns exactly the size asked for, so the loop always advances. 100
        // bytes are read as 64 and then 36.
        if (!loader.readFlashSlow(address + received, qMin(kSlowReadChunk, length - received), chunk))
            return loaderFail(QString());
        out.append(chunk);
        progress(out.size(), length, label);
    }
    return true;
}

bool Esp32Session::go(quint32)
{
    return fail(tr("ESP32 không có lệnh Go - dùng \"reset chạy app\""));
}

// Works whether or not the chip is in the loader, since it needs only the control lines. The
// session stays connected with the port open.
bool Esp32Session::runApp()
{
    if (!connected)
        return fail(notConnectedText());
    log(1, tr("Reset ESP32 để chạy app"));
    hardReset();
    // The reset has ended the loader, so the next operation must enter it again.
    inLoader = false;
    return true;
}

bool Esp32Session::unprotectRead()
{
    return fail(tr("ESP32 không có Readout Protection kiểu STM32 (bảo mật dùng Flash Encryption / eFuse)"));
}

bool Esp32Session::unprotectWrite()
{
    return unprotectRead();
}
