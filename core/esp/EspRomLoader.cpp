/*
 * Speaks the ROM loader's request and answer protocol over a serial transport, one blocking
 * command at a time. Requests go through command, which builds and SLIP-encodes a packet, then
 * reads frames until one carries the same opcode or time runs out. The methods above it only shape
 * payloads and interpret answers. A session begins with sync, then detectChip, whose stored chip
 * selects register tables and payload layout; spiSetParams stores the flash size that later limits
 * erases. Failures return false with the reason in lastError.
 */
#include "EspRomLoader.h"

#include "SerialTransport.h"
#include "Util.h"

#include <QElapsedTimer>

namespace {

constexpr int kShortTimeoutMs = 3000;
// Also the length of silence that ends the drain in sync, so a successful sync takes at least this
// long.
constexpr int kSyncTimeoutMs = 100;
constexpr int kSecurityInfoTimeoutMs = 500;
constexpr int kDeflDataTimeoutMs = 10000;
constexpr quint64 kMiB = 1u << 20;
constexpr quint64 kDeflBeginMsPerMiB = 30000;
constexpr quint64 kMd5MsPerMiB = 8000;
// A shorter answer is treated as carrying no chip id, and detectChip turns to the magic register
// instead. The id itself occupies bytes 12 to 15.
constexpr int kSecurityInfoMinBytes = 20;
constexpr int kSecurityInfoChipIdOffset = 12;
// One above the highest id in chipFromId. Ids from here on are not looked up at all, so a new
// entry of 24 or more also needs this limit raised.
constexpr quint32 kFirstUnknownChipId = 24;
constexpr int kSpiPolls = 20;
constexpr quint32 kSpiUsrBit = 0x00040000;
constexpr quint8 kJedecReadId = 0x9F;

// Appends the low byte first, the order the protocol uses: 0x12345678 becomes 78 56 34 12.
void putU32(QByteArray &b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char(quint8(v >> (8 * i))));
}

QByteArray words(std::initializer_list<quint32> values)
{
    QByteArray b;
    b.reserve(int(values.size() * 4));
    for (quint32 v : values)
        putU32(b, v);
    return b;
}

// The inverse of putU32. It does not check the length, so the caller must know that four bytes
// exist from the given position.
quint32 u32At(const QByteArray &b, int at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(b.at(at + i));
    return v;
}

QString hexByte(quint8 v)
{
    return QStringLiteral("%1").arg(uint(v), 2, 16, QLatin1Char('0'));
}

} // namespace

EspRomLoader::EspRomLoader(ISerialTransport *t) : transport(t)
{
}

// Lays out an 8-byte header and the payload: direction 0x00 for a request, opcode, 16-bit length
// and 32-bit checksum, both low byte first. A payload of 0x0110 bytes has the length bytes 10 01.
// The length field limits a payload to 65535 bytes.
QByteArray EspRomLoader::buildCommand(quint8 op, const QByteArray &payload, quint32 sum)
{
    QByteArray packet;
    packet.reserve(8 + payload.size());
    packet.append(char(0x00));
    packet.append(char(op));
    packet.append(char(quint8(payload.size())));
    packet.append(char(quint8(payload.size() >> 8)));
    putU32(packet, sum);
    packet.append(payload);
    return packet;
}

// XORs the bytes onto the protocol's start value 0xEF: the data 01 02 gives 0xEC, and empty data
// gives 0xEF itself.
quint8 EspRomLoader::checksum(const QByteArray &data)
{
    quint8 sum = 0xEF;
    for (char c : data)
        sum ^= quint8(c);
    return sum;
}

// Accepts only frames marked 0x01 as answers; anything else returns false and leaves op and out
// unchanged. The fixed 32-bit value comes from the header, the variable data from behind it.
bool EspRomLoader::parseResponse(const QByteArray &frame, quint8 &op, Response &out)
{
    if (frame.size() < 8 || quint8(frame.at(0)) != 0x01)
        return false;
    const int length = quint8(frame.at(2)) | (quint8(frame.at(3)) << 8);
    const QByteArray part = frame.mid(8, length);
    if (part.size() < 2)
        return false;
    // The status and error codes sit at the end of the data, in a trailer of four bytes or, when
    // the whole part has only two or three, of two. A 20-byte part is 16 data bytes with the
    // status at index 16 and the error at 17.
    const int trailer = part.size() > 3 ? 4 : 2;
    op = quint8(frame.at(1));
    out.value = u32At(frame, 4);
    out.status = quint8(part.at(part.size() - trailer));
    out.error = quint8(part.at(part.size() - trailer + 1));
    out.data = part.left(part.size() - trailer);
    return true;
}

QString EspRomLoader::errorText(quint8 code)
{
    switch (code) {
    case 0x05: return tr("gói lệnh không hợp lệ (0x05)");
    case 0x06: return tr("chip không thực hiện được lệnh (0x06)");
    case 0x07: return tr("sai checksum dữ liệu (0x07)");
    case 0x08: return tr("lỗi ghi flash (0x08)");
    case 0x09: return tr("lỗi đọc flash (0x09)");
    case 0x0A: return tr("độ dài đọc không hợp lệ (0x0A)");
    case 0x0B: return tr("lỗi giải nén dữ liệu (0x0B)");
    default: return tr("mã lỗi 0x%1").arg(hexByte(code));
    }
}

QString EspRomLoader::chipName(EspChip chip)
{
    switch (chip) {
    case EspChip::Esp32: return QStringLiteral("ESP32");
    case EspChip::Esp32S2: return QStringLiteral("ESP32-S2");
    case EspChip::Esp32S3: return QStringLiteral("ESP32-S3");
    case EspChip::Esp32C3: return QStringLiteral("ESP32-C3");
    case EspChip::Esp32C2: return QStringLiteral("ESP32-C2");
    case EspChip::Esp32C6: return QStringLiteral("ESP32-C6");
    case EspChip::Esp32H2: return QStringLiteral("ESP32-H2");
    case EspChip::Esp32P4: return QStringLiteral("ESP32-P4");
    case EspChip::Esp32C5: return QStringLiteral("ESP32-C5");
    case EspChip::Esp32C61: return QStringLiteral("ESP32-C61");
    case EspChip::ChipUnknown: break;
    }
    return tr("ESP (không rõ dòng chip)");
}

EspChip EspRomLoader::chipFromId(quint32 id)
{
    switch (id) {
    case 0: return EspChip::Esp32;
    case 2: return EspChip::Esp32S2;
    case 5: return EspChip::Esp32C3;
    case 9: return EspChip::Esp32S3;
    case 12: return EspChip::Esp32C2;
    case 13: return EspChip::Esp32C6;
    case 16: return EspChip::Esp32H2;
    case 18: return EspChip::Esp32P4;
    case 20: return EspChip::Esp32C61;
    case 23: return EspChip::Esp32C5;
    default: return EspChip::ChipUnknown;
    }
}

// Some chips have several values, so more than one case leads to the same name. ESP32-P4, C5 and
// C61 have none here and are recognised only by chipFromId.
EspChip EspRomLoader::chipFromMagic(quint32 value)
{
    switch (value) {
    case 0x00F01D83: return EspChip::Esp32;
    case 0x000007C6: return EspChip::Esp32S2;
    case 0x00000009: return EspChip::Esp32S3;
    case 0x6921506F:
    case 0x1B31506F:
    case 0x4881606F:
    case 0x4361606F: return EspChip::Esp32C3;
    case 0x6F51306F:
    case 0x7C41A06F: return EspChip::Esp32C2;
    case 0x2CE0806F: return EspChip::Esp32C6;
    case 0xD7B73E80: return EspChip::Esp32H2;
    default: return EspChip::ChipUnknown;
    }
}

// The third ID byte is the power of two of the size: 0x1640EF has 0x16, which gives 1 << 22 = 4
// MiB. Values outside 0x12 (256 KiB) to 0x1A (64 MiB) return 0 for unknown, which also keeps the
// shift within 32 bits.
quint32 EspRomLoader::flashSizeFromJedec(quint32 jedecId)
{
    const quint32 capacity = (jedecId >> 16) & 0xFF;
    return capacity >= 0x12 && capacity <= 0x1A ? quint32(1) << capacity : 0;
}

// A base address and the offsets that runSpiCommand adds to it. A chip without an entry makes that
// method fail before it touches any register.
std::optional<EspRomLoader::SpiRegs> EspRomLoader::spiRegs(EspChip chip)
{
    switch (chip) {
    case EspChip::Esp32: return SpiRegs{0x3FF42000, 0x1C, 0x24, 0x80, 0x28, 0x2C};
    case EspChip::Esp32S2: return SpiRegs{0x3F402000, 0x18, 0x20, 0x58, 0x24, 0x28};
    case EspChip::Esp32S3:
    case EspChip::Esp32C3:
    case EspChip::Esp32C2: return SpiRegs{0x60002000, 0x18, 0x20, 0x58, 0x24, 0x28};
    case EspChip::Esp32C6:
    case EspChip::Esp32H2: return SpiRegs{0x60003000, 0x18, 0x20, 0x58, 0x24, 0x28};
    default: return std::nullopt;
    }
}

// The address of the first of two consecutive words that readMac combines.
std::optional<quint32> EspRomLoader::macRegister(EspChip chip)
{
    switch (chip) {
    case EspChip::Esp32: return 0x3FF5A004;
    case EspChip::Esp32S2: return 0x3F41A044;
    case EspChip::Esp32S3: return 0x60007044;
    case EspChip::Esp32C3: return 0x60008844;
    case EspChip::Esp32C2: return 0x60008840;
    case EspChip::Esp32C6:
    case EspChip::Esp32H2: return 0x600B0844;
    default: return std::nullopt;
    }
}

// The begin command answers only after its erase, so the wait grows with the size: 64 KiB gives
// 1875 ms and is raised to 3000, 1 MiB gives 30000. The product needs 64 bits, as 4 MiB times
// 30000 does not fit in 32.
int EspRomLoader::deflBeginTimeoutMs(quint32 eraseSize)
{
    return int(qMax<quint64>(kShortTimeoutMs, quint64(eraseSize) * kDeflBeginMsPerMiB / kMiB));
}

// The chip reads the whole range before it answers: 4 MiB allows 32000 ms, while 256 KiB gives
// 2000 and is raised to 3000.
int EspRomLoader::md5TimeoutMs(quint32 size)
{
    return int(qMax<quint64>(kShortTimeoutMs, quint64(size) * kMd5MsPerMiB / kMiB));
}

// Sends one request and waits for its answer. The time-out covers the whole wait, however many
// foreign frames arrive in between. Answers are matched by opcode alone, so two requests with the
// same opcode cannot be told apart; after a time-out the caller has to avoid repeating one without
// a sync.
bool EspRomLoader::command(quint8 op, const QByteArray &payload, Response *out, int timeoutMs, quint32 sum)
{
    if (!transport->write(Slip::encode(buildCommand(op, payload, sum))))
        return fail(tr("Không gửi được lệnh 0x%1: %2").arg(hexByte(op), transport->errorString()));

    QElapsedTimer timer;
    timer.start();
    QByteArray frame;
    while (timer.elapsed() < timeoutMs) {
        if (!readFrame(frame, int(timeoutMs - timer.elapsed())))
            break;
        quint8 answered = 0;
        Response response;
        // Boot text that happened to hold a frame, or a late answer to an
        // earlier request: not ours, keep waiting.
        if (!parseResponse(frame, answered, response) || answered != op)
            continue;
        // Filled in before the status is checked, so the caller also receives the answer of a
        // refused command.
        if (out)
            *out = response;
        if (response.status != 0)
            return fail(tr("Lệnh 0x%1 bị từ chối: %2").arg(hexByte(op), errorText(response.error)));
        return true;
    }
    // A port the transport closed while waiting: its device is gone, and
    // the transport's text says so better than a time-out would.
    if (!transport->isOpen())
        return fail(transport->errorString());
    return fail(tr("Chip không phản hồi lệnh 0x%1 sau %2 ms").arg(hexByte(op), QString::number(timeoutMs)));
}

// Reads byte by byte, so whatever follows the frame's end stays in the transport for the next
// call. The time-out applies to the whole frame, not to each byte. A frame cut off by the time-out
// stays in the decoder and can be completed by a later call.
bool EspRomLoader::readFrame(QByteArray &out, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0)
            return fail(transport->errorString());
        const QByteArray byte = transport->read(1, int(left));
        if (byte.isEmpty())
            return fail(transport->errorString());
        if (decoder.feed(byte.at(0))) {
            out = decoder.frame;
            return true;
        }
    }
}

bool EspRomLoader::sync(int attempts)
{
    // The fixed SYNC payload is 36 bytes: four leading bytes and 32 of 0x55, whose alternating
    // bits give the ROM a regular pattern to measure the baud by.
    QByteArray payload = QByteArray::fromHex("07071220");
    payload.append(QByteArray(32, char(0x55)));
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // Drops a half-received frame, such as one begun by boot text or by bytes read at another
        // baud, which would otherwise swallow the start of the answer.
        decoder.reset();
        if (!command(OpSync, payload, nullptr, kSyncTimeoutMs)) {
            if (!transport->isOpen())
                return false; // the device is gone: no attempt can reach it
            continue;
        }
        // The ROM answers one SYNC several times; none of those answers may
        // be taken for the next command's.
        QByteArray frame;
        while (readFrame(frame, kSyncTimeoutMs)) {
        }
        // The drain ends at the first silence; this also removes any bytes still waiting in the
        // transport.
        transport->clearInput();
        // The drain ends with a failed readFrame, so lastError holds a text even on success. Only
        // the return value tells whether sync worked.
        return true;
    }
    return fail(tr("Không đồng bộ được với bootloader ROM"));
}

// Asks for the security info first and uses its chip id. If the command fails, the answer is too
// short or the id is not listed, the magic register decides. The result is stored in chip, on
// which the register tables and begin payloads depend.
bool EspRomLoader::detectChip(EspChip &out)
{
    Response info;
    // A failure here is expected from a ROM that lacks this command, so it leads on to the magic
    // register rather than to an error.
    if (command(OpGetSecurityInfo, QByteArray(), &info, kSecurityInfoTimeoutMs)
        && info.data.size() >= kSecurityInfoMinBytes) {
        const quint32 id = u32At(info.data, kSecurityInfoChipIdOffset);
        if (id < kFirstUnknownChipId) {
            const EspChip found = chipFromId(id);
            if (found != EspChip::ChipUnknown) {
                out = chip = found;
                return true;
            }
        } else {
            out = EspChip::ChipUnknown;
        }
    }
    quint32 magic = 0;
    if (!readReg(kChipMagicReg, magic))
        return false;
    out = chip = chipFromMagic(magic);
    if (chip == EspChip::ChipUnknown)
        return fail(tr("Không nhận ra chip (magic 0x%1)").arg(magic, 8, 16, QLatin1Char('0')));
    // The security query may have failed on the way to this success, and its message must not
    // remain as the last error.
    lastError.clear();
    return true;
}

bool EspRomLoader::readReg(quint32 address, quint32 &value)
{
    Response response;
    if (!command(OpReadReg, words({address}), &response, kShortTimeoutMs))
        return false;
    // The register content arrives in the value field of the answer's header, not in its data.
    value = response.value;
    return true;
}

bool EspRomLoader::writeReg(quint32 address, quint32 value, quint32 mask, quint32 delayUs)
{
    return command(OpWriteReg, words({address, value, mask, delayUs}), nullptr, kShortTimeoutMs);
}

// Joins the low half of the second word with the whole first word, high bytes first: w1 =
// 0x00001122 and w0 = 0x33445566 give 11:22:33:44:55:66. mac is changed only after both reads have
// succeeded.
bool EspRomLoader::readMac(QByteArray &mac)
{
    const std::optional<quint32> at = macRegister(chip);
    if (!at)
        return fail(tr("Chưa biết vị trí MAC trên chip này"));
    quint32 w0 = 0;
    quint32 w1 = 0;
    if (!readReg(*at, w0) || !readReg(*at + 4, w1))
        return false;
    mac.clear();
    for (quint32 byte : {w1 >> 8, w1, w0 >> 24, w0 >> 16, w0 >> 8, w0})
        mac.append(char(quint8(byte)));
    return true;
}

bool EspRomLoader::spiAttach()
{
    // The zeros select the chip's default flash pins.
    return command(OpSpiAttach, QByteArray(8, '\0'), nullptr, kShortTimeoutMs);
}

bool EspRomLoader::spiSetParams(quint32 totalSize)
{
    if (!command(OpSpiSetParams, words({0, totalSize, 0x10000, 0x1000, 0x100, 0xFFFF}), nullptr,
                 kShortTimeoutMs))
        return false;
    // Stored only once the chip has accepted it, so the limit in deflBegin matches what the ROM
    // was told.
    flashSize = totalSize;
    return true;
}

bool EspRomLoader::changeBaud(quint32 baud)
{
    return command(OpChangeBaudrate, words({baud, 0}), nullptr, kShortTimeoutMs);
}

QByteArray EspRomLoader::beginPayload(quint32 eraseSize, quint32 blocks, quint32 blockSize, quint32 offset) const
{
    QByteArray payload = words({eraseSize, blocks, blockSize, offset});
    // Chips after Esp32 in the enum take a fifth word, the flag for encrypted writing, here 0. The
    // test relies on the order of the enumerators, so reordering them would change the payload
    // length sent.
    if (quint32(chip) > quint32(EspChip::Esp32))
        putU32(payload, 0);
    return payload;
}

// The caller supplies the time-out because the erase runs inside this command and its length
// depends on the size.
bool EspRomLoader::flashBegin(quint32 eraseSize, quint32 blocks, quint32 blockSize, quint32 offset, int timeoutMs)
{
    return command(OpFlashBegin, beginPayload(eraseSize, blocks, blockSize, offset), nullptr, timeoutMs);
}

// Announces a compressed write and lets the ROM erase the target first. The erase size comes from
// the uncompressed size, the block count from the compressed one, both rounded up to whole blocks.
bool EspRomLoader::deflBegin(quint32 uncompressedSize, quint32 compressedSize, quint32 offset)
{
    const quint32 block = kDeflBlockSize;
    quint64 eraseSize = (quint64(uncompressedSize) + block - 1) / block * block;
    // The ROM refuses to erase past the flash end it was given; data that
    // fits there must not fail for the rounding.
    if (flashSize > 0 && quint64(offset) + uncompressedSize <= flashSize)
        eraseSize = qMin<quint64>(eraseSize, flashSize - offset);
    const quint32 blocks = quint32((quint64(compressedSize) + block - 1) / block);
    return command(OpFlashDeflBegin, beginPayload(quint32(eraseSize), blocks, block, offset), nullptr,
                   deflBeginTimeoutMs(quint32(eraseSize)));
}

// Sends one block behind a 16-byte header with its size and its number, counted from 0 within a
// region. The checksum covers the block alone, not that header. The time-out is generous because a
// compressed block can expand to far more flash data than its own size.
bool EspRomLoader::deflData(const QByteArray &block, quint32 seq)
{
    QByteArray payload = words({quint32(block.size()), seq, 0, 0});
    payload.append(block);
    return command(OpFlashDeflData, payload, nullptr, kDeflDataTimeoutMs, checksum(block));
}

bool EspRomLoader::md5(quint32 address, quint32 size, QByteArray &hex)
{
    Response response;
    if (!command(OpSpiFlashMd5, words({address, size, 0, 0}), &response, md5TimeoutMs(size)))
        return false;
    // The digest may come as 16 raw bytes or as 32 hex characters. Both end as 32 lower-case
    // characters, which callers compare directly with Qt's toHex output.
    const QByteArray digest = response.data.size() == 16 ? response.data.toHex() : response.data.left(32).toLower();
    if (digest.size() != 32)
        return fail(tr("Phản hồi MD5 không hợp lệ"));
    hex = digest;
    return true;
}

// Sends a single command to the flash chip by operating the SPI controller through register reads
// and writes. The result comes from one data register, so readBits can be at most 32. The two
// control registers are saved first and put back after the transfer.
bool EspRomLoader::runSpiCommand(quint8 spiCommand, int readBits, quint32 &result)
{
    const std::optional<SpiRegs> regs = spiRegs(chip);
    if (!regs)
        return fail(tr("Chưa hỗ trợ đọc SPI flash trên chip này"));
    const quint32 base = regs->base;
    quint32 oldUsr = 0;
    quint32 oldUsr2 = 0;
    if (!readReg(base + regs->usr, oldUsr) || !readReg(base + regs->usr2, oldUsr2))
        return false;
    const bool reads = readBits > 0;
    // The last write starts the transfer, so everything else must be set before it, and the &&
    // chain stops at the first write that fails. Length registers hold the number of bits minus
    // one: 24 bits are written as 23.
    const bool written = writeReg(base + regs->mosiDlen, 0)
                         && writeReg(base + regs->misoDlen, reads ? quint32(readBits - 1) : 0)
                         && writeReg(base + regs->usr, reads ? 0x90000000 : 0x80000000)
                         && writeReg(base + regs->usr2, 0x70000000 | spiCommand)
                         && writeReg(base + regs->w0, 0)
                         && writeReg(base, kSpiUsrBit);
    if (!written)
        return false;
    for (int poll = 0; poll < kSpiPolls; ++poll) {
        quint32 cmd = 0;
        if (!readReg(base, cmd))
            return false;
        // The controller clears this bit when the transfer is done. Each poll is a full request
        // and answer, which spaces the tries without a sleep.
        if (cmd & kSpiUsrBit)
            continue;
        const bool ok = readReg(base + regs->w0, result);
        const QString reason = lastError;
        // Not the second after a failed first: it could take the first's
        // late answer for its own.
        if (writeReg(base + regs->usr, oldUsr))
            writeReg(base + regs->usr2, oldUsr2);
        lastError = reason; // the write-backs' results do not count
        return ok;
    }
    return fail(tr("Lệnh SPI flash 0x%1 không hoàn tất").arg(hexByte(spiCommand)));
}

bool EspRomLoader::flashId(quint32 &jedecId)
{
    quint32 value = 0;
    if (!runSpiCommand(kJedecReadId, 24, value))
        return false;
    // The first byte received is the lowest, so the capacity byte read by flashSizeFromJedec lands
    // in bits 16 to 23. The mask keeps just the 24 bits requested.
    jedecId = value & 0xFFFFFF;
    return true;
}

// Does not check the chip itself; the caller must know that its ROM has this command. The whole
// size has to fit in a single answer.
bool EspRomLoader::readFlashSlow(quint32 address, quint32 size, QByteArray &out)
{
    Response response;
    if (!command(OpReadFlashSlow, words({address, size}), &response, kShortTimeoutMs))
        return false;
    // Too little data is an error, while surplus bytes are cut off below, so success always means
    // exactly size bytes in out.
    if (quint32(response.data.size()) < size)
        return fail(tr("Đọc flash tại %1: nhận %2/%3 byte")
                        .arg(util::hex32(address), QString::number(response.data.size()), QString::number(size)));
    out = response.data.left(int(size));
    return true;
}
