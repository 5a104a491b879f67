/*
 * Answers SLIP-framed requests the way an ESP32-family ROM loader does. feed() strips the framing,
 * frame() checks the header and applies the armed faults, and handle() picks the handler by
 * opcode; the replies travel back through one SimReplies list. The handlers share the register
 * map, the flash bytes and the state of a compressed write, which lasts between calls until
 * restart(). Such a write needs kDeflBegin first, then kDeflData blocks in sequence. A baud change
 * is only noted here, for the caller to collect with takeBaudChange().
 */
#include "SimEspRomLoader.h"

#include <QCryptographicHash>

#include <climits>
#include <zlib.h>

namespace {

enum : quint8 {
    kFlashBegin = 0x02,
    kSync = 0x08,
    kWriteReg = 0x09,
    kReadReg = 0x0A,
    kSpiSetParams = 0x0B,
    kSpiAttach = 0x0D,
    kReadFlashSlow = 0x0E,
    kChangeBaud = 0x0F,
    kDeflBegin = 0x10,
    kDeflData = 0x11,
    kDeflEnd = 0x12,
    kMd5 = 0x13,
    kSecurityInfo = 0x14,
};

// The ROM's error codes.
enum : quint8 {
    kBadPacket = 0x05,
    kCannotDo = 0x06,
    kBadChecksum = 0x07,
    kFlashWriteError = 0x08,
    kFlashReadError = 0x09,
    kBadReadLength = 0x0A,
    kInflateError = 0x0B,
};

constexpr quint32 kMagicRegister = 0x40001000;
constexpr quint32 kSpiUsrBit = 1u << 18;
constexpr quint32 kSector = 0x1000;
constexpr int kSyncAnswers = 8;
constexpr quint32 kMaxBlock = 0x4000;
constexpr quint32 kSlowReadMax = 64;
constexpr int kDefaultDelayMs = 4000;

// Reads a little-endian word: bytes 00 10 00 00 give 0x1000. There is no bounds check, so callers
// must know that four bytes follow; handle() checks payload sizes before the handlers read them.
quint32 u32(const QByteArray &b, int at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(b.at(at + i));
    return v;
}

void putU32(QByteArray &b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char(quint8(v >> (8 * i))));
}

// 0xC0 delimits frames, so inside the packet it becomes DB DC, and the escape byte DB itself
// becomes DB DD. The packet 01 C0 goes out as C0 01 DB DC C0.
QByteArray slipFrame(const QByteArray &packet)
{
    QByteArray out(1, char(0xC0));
    for (char c : packet) {
        if (quint8(c) == 0xC0)
            out.append("\xDB\xDC", 2);
        else if (quint8(c) == 0xDB)
            out.append("\xDB\xDD", 2);
        else
            out.append(c);
    }
    out.append(char(0xC0));
    return out;
}

} // namespace

// Pairs inflateInit with inflateEnd. Keep the object at one address, as zlib's internal state
// points back to the z_stream. ended is set at the end of the stream and after an inflate error;
// from then on blocks are refused.
struct SimEspRomLoader::Inflater
{
    z_stream zs{};
    bool ended = false;
    Inflater() { inflateInit(&zs); }
    ~Inflater() { inflateEnd(&zs); }
};

SimEspRomLoader::SimEspRomLoader(const EspPersonality &personality, QByteArray &f, quint32 jedecId)
    : chip(personality), flash(f), jedec(jedecId)
{
    setMac(QByteArray::fromHex("240ac4123456"));
    restart();
}

SimEspRomLoader::~SimEspRomLoader() = default;

// Drops the half-received frame, the compressed write and a pending baud change. Faults with their
// match counts and the command counts are left alone, so a fault's nth keeps counting across
// resets.
void SimEspRomLoader::restart()
{
    rx.clear();
    inFrame = escaped = badEscape = false;
    inflater.reset();
    blocksLeft = 0;
    baudChange.reset();
    spiBusyLeft = 0;
    // Registers come out of reset; the eFuses and the magic word stay.
    const QHash<quint32, quint32> kept = regs;
    // The copy above must be taken before this, since the MAC words are put back from it.
    regs.clear();
    regs.insert(kMagicRegister, chip.magic);
    if (chip.macWords) {
        regs.insert(chip.macWords, kept.value(chip.macWords));
        regs.insert(chip.macWords + 4, kept.value(chip.macWords + 4));
    }
    if (chip.spiBase) {
        // Values a host must put back after its own user command.
        regs.insert(chip.spiBase + chip.spiUsr, 0x80000064);
        regs.insert(chip.spiBase + chip.spiUsr2, 0x70000005);
    }
}

// Longer input is cut to six bytes; with shorter input, or on a chip without MAC words, the
// registers stay as they were.
void SimEspRomLoader::setMac(const QByteArray &mac)
{
    macBytes = mac.left(6);
    if (!chip.macWords || macBytes.size() != 6)
        return;
    const auto b = [this](int i) { return quint32(quint8(macBytes.at(i))); };
    // Bytes 01 02 03 04 05 06 give 0x03040506 here and 0x00A50102 in the next word.
    regs.insert(chip.macWords, b(2) << 24 | b(3) << 16 | b(4) << 8 | b(5));
    // The upper half of the second word holds other eFuse bits.
    regs.insert(chip.macWords + 4, 0x00A50000 | b(0) << 8 | b(1));
}

// Hands a request over once: later calls get nullopt until the next accepted kChangeBaud.
std::optional<int> SimEspRomLoader::takeBaudChange()
{
    const std::optional<int> b = baudChange;
    baudChange.reset();
    return b;
}

void SimEspRomLoader::addFault(const EspFault &fault)
{
    faults.append({fault, 0});
}

// The decoder state lives in members, so a packet may be spread over several calls, and one call
// may hold several packets, answered in order.
SimReplies SimEspRomLoader::feed(const QByteArray &bytes)
{
    SimReplies out;
    for (char c : bytes) {
        const quint8 b = quint8(c);
        if (!inFrame) {
            if (b == 0xC0) {
                inFrame = true;
                rx.clear();
                escaped = badEscape = false;
            }
            continue;
        }
        if (escaped) {
            escaped = false;
            if (b == 0xDC)
                rx.append(char(0xC0));
            else if (b == 0xDD)
                rx.append(char(0xDB));
            else
                badEscape = true;
            continue;
        }
        if (b == 0xDB) {
            escaped = true;
        } else if (b == 0xC0) {
            // An empty frame counts as a new start. If reception began in mid-packet, its closing
            // C0 was taken for an opening one; staying in the frame lets the C0 of the next packet
            // put the decoder back in step.
            if (rx.isEmpty())
                continue;
            // A frame with a broken escape is noise: no answer.
            if (!badEscape)
                frame(rx, out);
            inFrame = false;
        } else {
            rx.append(c);
        }
    }
    return out;
}

// Counts this request against the armed faults and returns those due. Since it changes the counts,
// it must run once per request. With nth=3 and count=2 the third and fourth matches are hit.
// SpiBusy is left out because runSpiCommand() applies it.
QList<EspFault> SimEspRomLoader::strike(quint8 op)
{
    QList<EspFault> hit;
    for (ArmedFault &a : faults) {
        const EspFault &f = a.fault;
        if (f.kind == EspFault::Kind::SpiBusy)
            continue;
        if (f.op >= 0 ? f.op != op : op == kSync)
            continue;
        ++a.matches;
        if (a.matches >= f.nth && (f.count == 0 || a.matches < f.nth + f.count))
            hit.append(f);
    }
    return hit;
}

// The length field covers the data plus four closing bytes: status, error and two zeros. An answer
// with 32 data bytes has length 36 and is 44 bytes long with its 8-byte header.
QByteArray SimEspRomLoader::answer(quint8 op, quint32 value, const QByteArray &data, quint8 status,
                                   quint8 error) const
{
    QByteArray p;
    p.append(char(0x01));
    p.append(char(op));
    const int length = int(data.size()) + 4;
    p.append(char(quint8(length)));
    p.append(char(quint8(length >> 8)));
    putU32(p, value);
    p.append(data);
    p.append(char(status));
    p.append(char(error));
    p.append(2, '\0');
    return p;
}

void SimEspRomLoader::frame(const QByteArray &packet, SimReplies &out)
{
    // Anything shorter than the 8-byte header, or not marked as a request by a leading 0, is
    // dropped without an answer and without counting as a match for a fault.
    if (packet.size() < 8 || packet.at(0) != 0x00)
        return;
    const quint8 op = quint8(packet.at(1));
    const int length = quint8(packet.at(2)) | quint8(packet.at(3)) << 8;
    const QByteArray payload = packet.mid(8);
    QByteArray reply;
    bool executed = false;
    const QList<EspFault> hits = strike(op);
    const auto hitOf = [&hits](EspFault::Kind kind) -> const EspFault * {
        for (const EspFault &f : hits) {
            if (f.kind == kind)
                return &f;
        }
        return nullptr;
    };

    // Comes before the request is handled, so it has no effect and other faults due at the same
    // time are passed over.
    if (hitOf(EspFault::Kind::Unplug)) {
        out.append({QByteArray(), 0, true});
        return;
    }
    // A wrong length is reported even when an Error fault is due.
    if (length != payload.size()) {
        reply = refuse(op, kBadPacket);
    } else if (const EspFault *f = hitOf(EspFault::Kind::Error)) {
        reply = refuse(op, quint8(f->value >= 0 ? f->value : kCannotDo));
    } else {
        reply = handle(op, payload, u32(packet, 4), executed);
        if (executed)
            counts[op] += 1;
    }

    if (hitOf(EspFault::Kind::Drop))
        reply.clear();
    if (const EspFault *f = hitOf(EspFault::Kind::Short); f && !reply.isEmpty())
        reply.truncate(f->value >= 0 ? f->value : int(reply.size() / 2));
    // out may already hold replies to earlier packets of the same feed(), so this marks where the
    // replies to this one begin. The delay goes on the first of them; the others follow, as their
    // delays count from the piece before.
    const qsizetype first = out.size();
    if (const EspFault *f = hitOf(EspFault::Kind::Foreign))
        out.append({slipFrame(answer(quint8(f->value >= 0 ? f->value : kReadReg), 0, {})), 0, false});
    if (!reply.isEmpty()) {
        // An accepted SYNC is answered eight times, a refused one once.
        const int copies = op == kSync && executed ? kSyncAnswers : 1;
        for (int i = 0; i < copies; ++i)
            out.append({slipFrame(reply), 0, false});
    }
    if (const EspFault *f = hitOf(EspFault::Kind::Delay); f && out.size() > first)
        out[first].delayMs += f->value >= 0 ? f->value : kDefaultDelayMs;
    // Done after handle(), so a kMd5 answer to this same request is still computed from the
    // unchanged byte. An address beyond the flash is ignored.
    if (const EspFault *f = hitOf(EspFault::Kind::FlipFlash); f && f->address < quint32(flash.size()))
        flash[int(f->address)] = char(quint8(flash.at(int(f->address))) ^ quint8(f->value >= 0 ? f->value : 0x01));
}

// A break in a case means a malformed request: it leads to the common tail, which clears executed
// and refuses. A case that returns leaves executed true, even if its handler refuses, so a block
// with a bad checksum is still counted by frame().
QByteArray SimEspRomLoader::handle(quint8 op, const QByteArray &payload, quint32 checksumWord, bool &executed)
{
    executed = true;
    switch (op) {
    case kSync: {
        QByteArray pattern = QByteArray::fromHex("07071220");
        pattern.append(QByteArray(32, char(0x55)));
        if (payload != pattern)
            break;
        return answer(op, 0x20120707, {});
    }
    case kWriteReg:
        if (payload.isEmpty() || payload.size() % 16 != 0)
            break;
        return onWriteReg(payload);
    case kReadReg:
        if (payload.size() != 4)
            break;
        return onReadReg(payload);
    case kSpiSetParams:
        if (payload.size() != 24)
            break;
        paramsSize = u32(payload, 4);
        return answer(op, 0, {});
    case kSpiAttach:
        if (payload.size() != 8 && payload.size() != 4)
            break;
        return answer(op, 0, {});
    case kChangeBaud: {
        if (payload.size() != 8)
            break;
        const quint32 baud = u32(payload, 0);
        if (baud < 300 || baud > 5000000)
            break;
        baudChange = int(baud);
        return answer(op, 0, {});
    }
    case kFlashBegin:
    case kDeflBegin:
        if (payload.size() != chip.beginWords * 4)
            break;
        return onBegin(op, payload);
    // The first word must equal the number of bytes after the 16-byte block header; testing the
    // size first keeps the subtraction from going below zero.
    case kDeflData:
        if (payload.size() < 16 || quint32(payload.size() - 16) != u32(payload, 0))
            break;
        return onDeflData(payload, checksumWord);
    case kDeflEnd:
        if (payload.size() != 4)
            break;
        // Without an inflater further kDeflData is refused until the next kDeflBegin.
        inflater.reset();
        return answer(op, 0, {});
    case kMd5:
        if (payload.size() != 16)
            break;
        return onMd5(payload);
    case kReadFlashSlow:
        if (!chip.slowRead || payload.size() != 8)
            break;
        return onReadFlashSlow(payload);
    case kSecurityInfo:
        if (chip.securityInfo == EspPersonality::SecurityInfo::Unsupported || !payload.isEmpty())
            break;
        return onSecurityInfo();
    default:
        break;
    }
    executed = false;
    return refuse(op, kBadPacket);
}

// Takes records of address, value, mask and a fourth word that is not read. Only masked bits
// change: old 0xFF, value 0x12 and mask 0x0F give 0xF2. Records apply in order, so a command
// started by one sees the registers set by those before it.
QByteArray SimEspRomLoader::onWriteReg(const QByteArray &payload)
{
    for (int at = 0; at < payload.size(); at += 16) {
        const quint32 address = u32(payload, at);
        const quint32 value = u32(payload, at + 4);
        const quint32 mask = u32(payload, at + 8);
        regs.insert(address, (regs.value(address) & ~mask) | (value & mask));
        if (chip.spiBase && address == chip.spiBase && (value & mask & kSpiUsrBit))
            runSpiCommand();
    }
    return answer(kWriteReg, 0, {});
}

// Unset addresses read as 0. The SPI command register shows its busy bit while spiBusyLeft lasts:
// with 2 left, two reads have it set and the third finds it clear, which is how a polling host
// sees the command finish.
QByteArray SimEspRomLoader::onReadReg(const QByteArray &payload)
{
    const quint32 address = u32(payload, 0);
    quint32 value = regs.value(address);
    if (chip.spiBase && address == chip.spiBase) {
        if (spiBusyLeft > 0) {
            --spiBusyLeft;
            value |= kSpiUsrBit;
        } else {
            value &= ~kSpiUsrBit;
            regs.insert(address, value);
        }
    }
    return answer(kReadReg, value, {});
}

void SimEspRomLoader::runSpiCommand()
{
    const quint32 usr = regs.value(chip.spiBase + chip.spiUsr);
    const quint32 usr2 = regs.value(chip.spiBase + chip.spiUsr2);
    const quint32 w0 = chip.spiBase + chip.spiW0;
    const bool command = usr & 0x80000000;
    const bool miso = usr & 0x10000000;
    // The field holds the bit count less one: the reset value 0x70000005 means 7 + 1 = 8 bits.
    const int commandBits = int(usr2 >> 28) + 1;
    quint32 result = 0;
    // The JEDEC id read: an 8-bit command, then as many bits as MISO_DLEN
    // asks for, manufacturer first.
    if (command && commandBits == 8 && (usr2 & 0xFFFF) == 0x9F && miso) {
        // MISO_DLEN also holds the count less one, so 23 asks for 24 bits and the mask is
        // 0xFFFFFF. A full 32 bits needs the separate branch, since shifting a 32-bit value by 32
        // is undefined.
        const int bits = int(qMin<quint32>(regs.value(chip.spiBase + chip.spiMisoDlen), 31)) + 1;
        result = bits >= 32 ? jedec : jedec & ((quint32(1) << bits) - 1);
    }
    regs.insert(w0, result);
    spiBusyLeft = spiBusyReads;
    // The last SpiBusy fault in the list wins; its op, nth and count play no part.
    for (const ArmedFault &a : std::as_const(faults)) {
        if (a.fault.kind == EspFault::Kind::SpiBusy)
            spiBusyLeft = a.fault.value >= 0 ? a.fault.value : INT_MAX;
    }
}

// Widens the range to whole sectors: start 0x1800 with size 0x1000 clears 0x1000 to 0x2FFF. Size 0
// has to return early, or an unaligned start would still clear the sector around it.
void SimEspRomLoader::eraseSectors(quint64 start, quint64 size)
{
    if (size == 0)
        return;
    const quint64 first = start / kSector * kSector;
    const quint64 end = qMin<quint64>((start + size + kSector - 1) / kSector * kSector, quint64(flash.size()));
    for (quint64 at = first; at < end; ++at)
        flash[int(at)] = char(0xFF);
}

// Both begin commands erase and end a running compressed write, but only kDeflBegin starts a new
// one. The refusals come first, so a refused request leaves the flash and the running write
// untouched.
QByteArray SimEspRomLoader::onBegin(quint8 op, const QByteArray &payload)
{
    const quint32 eraseSize = u32(payload, 0);
    const quint32 blocks = u32(payload, 4);
    const quint32 size = u32(payload, 8);
    const quint32 offset = u32(payload, 12);
    // The sum is made in 64 bits, as an offset near 4 GB would wrap round in 32 and pass the test.
    if (quint64(offset) + eraseSize > quint64(flash.size()) || size == 0 || size > kMaxBlock)
        return refuse(op, kCannotDo);
    if (chip.beginWords == 5 && u32(payload, 16) != 0) // encrypted writes are not simulated
        return refuse(op, kCannotDo);
    eraseSectors(offset, eraseSize);
    inflater.reset();
    blocksLeft = 0;
    if (op == kDeflBegin) {
        inflater = std::make_unique<Inflater>();
        writeAt = offset;
        // The limit is the requested size, not the rounded one: 0x1001 erases two sectors but
        // admits 0x1001 bytes.
        writeEnd = quint64(offset) + eraseSize;
        blocksLeft = blocks;
        blockSize = size;
        nextSeq = 0;
    }
    return answer(op, 0, {});
}

// The sequence number moves on only when a block is accepted, so one refused for its checksum can
// be sent again under the same number.
QByteArray SimEspRomLoader::onDeflData(const QByteArray &payload, quint32 checksumWord)
{
    const QByteArray data = payload.mid(16);
    // XOR over the data without the block header, starting from 0xEF: data 01 02 gives 0xEC. The
    // whole checksum word is compared, so its upper bytes must be zero.
    quint8 sum = 0xEF;
    for (char c : data)
        sum ^= quint8(c);
    if (checksumWord != sum)
        return refuse(kDeflData, kBadChecksum);
    if (!inflater || blocksLeft == 0 || u32(payload, 4) != nextSeq || quint32(data.size()) > blockSize)
        return refuse(kDeflData, kBadPacket);
    if (inflater->ended)
        return refuse(kDeflData, kInflateError);

    z_stream &zs = inflater->zs;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    char out[16384];
    // One block can inflate to far more than the buffer, so the loop goes on until the input is
    // used up and the last round left room in the buffer; a full buffer may mean that zlib holds
    // more output.
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef *>(out);
        zs.avail_out = sizeof out;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        // Z_BUF_ERROR only says that no progress was possible, as when the round before filled the
        // buffer with the last output; the check at the end of the loop handles it.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            inflater->ended = true;
            return refuse(kDeflData, kInflateError);
        }
        const quint32 produced = quint32(sizeof out - zs.avail_out);
        // Checked before the copy, so a round that would pass the end writes none of its bytes.
        if (writeAt + quint64(produced) > writeEnd)
            return refuse(kDeflData, kFlashWriteError);
        // NOR flash: programming clears bits and never sets them.
        for (quint32 i = 0; i < produced; ++i)
            flash[int(writeAt + i)] = char(quint8(flash.at(int(writeAt + i))) & quint8(out[i]));
        writeAt += produced;
        if (rc == Z_STREAM_END) {
            inflater->ended = true;
            // Bytes after the end of the stream get the block refused, though the data inflated
            // before them is already in flash.
            if (zs.avail_in != 0)
                return refuse(kDeflData, kInflateError);
            break;
        }
        if (zs.avail_in == 0 && zs.avail_out != 0)
            break;
        if (rc == Z_BUF_ERROR && produced == 0)
            break;
    }
    ++nextSeq;
    --blocksLeft;
    return answer(kDeflData, 0, {});
}

QByteArray SimEspRomLoader::onMd5(const QByteArray &payload)
{
    const quint32 address = u32(payload, 0);
    const quint32 size = u32(payload, 4);
    // sliced() requires a range inside the array, so this test must stay ahead of it.
    if (quint64(address) + size > quint64(flash.size()))
        return refuse(kMd5, kFlashReadError);
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(flash).sliced(address, size), QCryptographicHash::Md5);
    // The digest is 16 bytes raw or 32 hex characters, so the answer's length differs with md5Raw.
    return answer(kMd5, 0, md5Raw ? digest : digest.toHex());
}

QByteArray SimEspRomLoader::onReadFlashSlow(const QByteArray &payload)
{
    const quint32 address = u32(payload, 0);
    const quint32 size = u32(payload, 4);
    // Tested before the range, so a length of 0 or 65 gives kBadReadLength at whatever address.
    if (size == 0 || size > kSlowReadMax)
        return refuse(kReadFlashSlow, kBadReadLength);
    if (quint64(address) + size > quint64(flash.size()))
        return refuse(kReadFlashSlow, kFlashReadError);
    return answer(kReadFlashSlow, 0, flash.mid(int(address), int(size)));
}

QByteArray SimEspRomLoader::onSecurityInfo()
{
    QByteArray info;
    putU32(info, 0);             // flags
    info.append(char(0));        // flash crypt count
    info.append(7, '\0');        // key purposes
    if (chip.securityInfo == EspPersonality::SecurityInfo::WithChipId) {
        putU32(info, chip.chipId);
        putU32(info, 3);         // API version
    }
    return answer(kSecurityInfo, 0, info);
}
