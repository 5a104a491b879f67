/*
 * Answers the bootloader protocol by gathering a set number of bytes, passing them to the current
 * handler, and letting that handler choose the next count and handler. A command runs from
 * onCommandByte through onComplement to dispatch, which answers at once or starts a chain of
 * address, count and data steps. Replies to a counted command go through reply(), where a fault
 * armed by beginCommand can alter or suppress them. The fields code, address, length and
 * countBytes carry values between steps. A Go or a protection change sets exitKind, which stops
 * the feed loop.
 */
#include "SimStm32Bootloader.h"

namespace {

constexpr char ACK = char(0x79);
constexpr char NACK = char(0x1F);

// The range is half-open, a negative end means the whole array, and an empty range gives 0.
quint8 xorOf(const QByteArray &bytes, int from = 0, int to = -1)
{
    if (to < 0)
        to = bytes.size();
    quint8 x = 0;
    for (int i = from; i < to; ++i)
        x ^= quint8(bytes.at(i));
    return x;
}

// Lets a fault with stage -1 find a command's closing answer; 0x7F and unlisted codes have only
// stage 0.
int lastStage(quint8 code)
{
    switch (code) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x31: return 2;
    case 0x11: return 3;
    case 0x21:
    case 0x43:
    case 0x44:
    case 0x63:
    case 0x73:
    case 0x82:
    case 0x92: return 1;
    default: return 0;
    }
}

} // namespace

SimStm32Bootloader::SimStm32Bootloader(const Stm32Personality &p, SimStm32Memory &m)
    : personality(p), memory(m)
{
    restart();
}

// Faults and command counts are kept, so the nth match is counted across resets.
void SimStm32Bootloader::restart()
{
    synchronised = false;
    pending.clear();
    idle();
}

void SimStm32Bootloader::addFault(const Stm32Fault &fault)
{
    faults.append({fault, 0});
}

int SimStm32Bootloader::commandCount(int c) const
{
    return counts.value(c);
}

SimReplies SimStm32Bootloader::feed(const QByteArray &bytes)
{
    // Both describe a single call, so exit() has to be read before the next feed().
    out.clear();
    exitKind = Exit::None;
    if (dead)
        return out;
    pending += bytes;
    int pos = 0;
    // Handlers change need and handler between passes. Once synchronised, 31 CE takes two passes
    // of one byte, then the loop waits for five more.
    while (exitKind == Exit::None && !dead && pending.size() - pos >= need) {
        const QByteArray chunk = pending.mid(pos, need);
        pos += need;
        (this->*handler)(chunk);
    }
    // After a jump, reset or unplug the rest of the input is dropped; otherwise an incomplete
    // frame waits for the next call.
    if (exitKind != Exit::None || dead)
        pending.clear();
    else
        pending.remove(0, pos);
    return out;
}

void SimStm32Bootloader::expect(int count, Handler h)
{
    need = count;
    handler = h;
}

void SimStm32Bootloader::idle()
{
    armed = nullptr;
    expect(1, &SimStm32Bootloader::onCommandByte);
}

void SimStm32Bootloader::beginCommand(quint8 c)
{
    code = c;
    counts[c] += 1;
    armed = nullptr;
    for (ArmedFault &a : faults) {
        // A negative command matches every code except 0x7F, so a general fault does not disturb
        // synchronisation.
        const bool matches = a.fault.command < 0 ? c != 0x7F : a.fault.command == c;
        if (!matches)
            continue;
        ++a.hits;
        // With nth 3 and count 2, matches 3 and 4 are struck, being at least 3 and below 5.
        const bool inWindow = a.hits >= a.fault.nth
                              && (a.fault.count == 0 || a.hits < a.fault.nth + a.fault.count);
        // The first open fault in list order wins, but the loop goes on so that later faults still
        // count their hits.
        if (inWindow && !armed)
            armed = &a;
    }
}

// Returns whether the command may go on. Callers take the next step or change the memory only on
// true, which is how a dropped command leaves no trace.
bool SimStm32Bootloader::reply(int stage, const QByteArray &bytes, int delayMs)
{
    const Stm32Fault *f = armed ? &armed->fault : nullptr;
    // A fault meant for another stage is passed over here but stays armed, so it can still strike
    // later in the same command.
    if (f && f->stage != stage && !(f->stage < 0 && stage == lastStage(code)))
        f = nullptr;
    if (!f) {
        out.append({bytes, delayMs, false});
        return true;
    }
    switch (f->kind) {
    case Stm32Fault::Kind::Nack:
        out.append({QByteArray(1, NACK), delayMs, false});
        return false;
    case Stm32Fault::Kind::Silence:
        return false;
    case Stm32Fault::Kind::WrongByte: {
        QByteArray changed = bytes;
        changed[0] = char(f->value < 0 ? 0x5A : f->value);
        out.append({changed, delayMs, false});
        return true;
    }
    case Stm32Fault::Kind::ShortReply: {
        // A one-byte ACK with a negative value keeps 1 / 2 = 0 bytes, so nothing is sent.
        const int keep = f->value < 0 ? bytes.size() / 2 : qMin(f->value, int(bytes.size()));
        if (keep > 0)
            out.append({bytes.left(keep), delayMs, false});
        return false;
    }
    case Stm32Fault::Kind::Delay:
        out.append({bytes, delayMs + f->delayMs, false});
        return true;
    case Stm32Fault::Kind::Unplug:
        out.append({{}, delayMs, true});
        dead = true;
        return false;
    }
    return false;
}

bool SimStm32Bootloader::ack(int stage, int delayMs)
{
    return reply(stage, QByteArray(1, ACK), delayMs);
}

// The NACK goes through reply() too, so a fault at this stage can change it; the result is ignored
// because the command ends either way.
void SimStm32Bootloader::refuse(int stage)
{
    reply(stage, QByteArray(1, NACK));
    idle();
}

// Multiplying before dividing keeps parts of a KiB: 4 ms per KiB over 512 bytes gives 2048 / 1024
// = 2 ms.
int SimStm32Bootloader::eraseDelay(quint64 bytes) const
{
    return int(quint64(eraseMsPerKiB) * bytes / 1024);
}

void SimStm32Bootloader::onCommandByte(const QByteArray &b)
{
    const quint8 c = quint8(b.at(0));
    if (!synchronised) {
        // Only the 0x7F that sets the baud rate is heard before synchronisation.
        if (c == 0x7F) {
            beginCommand(0x7F);
            // A wrong or late ACK still synchronises the device; a fault that drops the reply
            // leaves it waiting for another 0x7F.
            if (ack(0))
                synchronised = true;
        }
        idle();
        return;
    }
    if (c == 0x7F) {
        // Already synchronised: a second 0x7F is refused at once.
        beginCommand(0x7F);
        reply(0, QByteArray(1, NACK));
        idle();
        return;
    }
    // beginCommand waits for the complement, so a garbled code is neither counted nor matched
    // against faults.
    code = c;
    expect(1, &SimStm32Bootloader::onComplement);
}

void SimStm32Bootloader::onComplement(const QByteArray &b)
{
    // 0x31 must be followed by 0xCE. This NACK bypasses reply() because no command has begun and
    // no fault is armed.
    if (quint8(b.at(0)) != quint8(code ^ 0xFF)) {
        out.append({QByteArray(1, NACK), 0, false});
        idle();
        return;
    }
    beginCommand(code);
    if (!personality.hasCommand(code)) {
        refuse(0);
        return;
    }
    dispatch();
}

void SimStm32Bootloader::dispatch()
{
    const bool rdp = memory.readoutProtected;
    switch (code) {
    case 0x00: {
        QByteArray payload;
        // The count is one less than the bytes it announces: a version and 11 codes make 12 bytes,
        // so 11 is sent.
        payload.append(char(personality.commands.size()));
        payload.append(char(personality.bootloaderVersion));
        payload.append(personality.commands);
        if (ack(0) && reply(1, payload))
            ack(2);
        idle();
        return;
    }
    case 0x01: {
        QByteArray payload;
        payload.append(char(personality.bootloaderVersion));
        payload.append(char(personality.optionByte1));
        payload.append(char(personality.optionByte2));
        if (ack(0) && reply(1, payload))
            ack(2);
        idle();
        return;
    }
    case 0x02: {
        QByteArray payload;
        payload.append(char(1));
        payload.append(char(personality.pid >> 8));
        payload.append(char(personality.pid & 0xFF));
        if (ack(0) && reply(1, payload))
            ack(2);
        idle();
        return;
    }
    case 0x11:
    case 0x31:
    case 0x21:
    case 0x43:
    case 0x44:
    case 0x63:
    case 0x73:
    case 0x82:
        // With readout protection on, these codes are refused before any argument is read. 0x92 is
        // not among them, as it is the command that lifts the protection.
        if (rdp) {
            refuse(0);
            return;
        }
        break;
    default:
        break;
    }
    if (!ack(0)) {
        idle();
        return;
    }
    switch (code) {
    case 0x11: expect(5, &SimStm32Bootloader::onReadAddress); return;
    case 0x31: expect(5, &SimStm32Bootloader::onWriteAddress); return;
    case 0x21: expect(5, &SimStm32Bootloader::onGoAddress); return;
    case 0x43: expect(1, &SimStm32Bootloader::onEraseCount); return;
    case 0x44: expect(2, &SimStm32Bootloader::onExtendedCount); return;
    case 0x63: expect(1, &SimStm32Bootloader::onProtectCount); return;
    case 0x73:
        // The flag changes only if the second ACK went ahead. The device listens for a new 0x7F
        // only after restart().
        if (ack(1)) {
            memory.writeProtected = false;
            exitKind = Exit::SystemReset;
        }
        idle();
        return;
    case 0x82:
        if (ack(1)) {
            memory.readoutProtected = true;
            exitKind = Exit::SystemReset;
        }
        idle();
        return;
    case 0x92:
        // Removing readout protection mass-erases the flash before answering.
        if (ack(1, eraseDelay(quint64(memory.flash().size())))) {
            memory.eraseAll();
            memory.readoutProtected = false;
            exitKind = Exit::SystemReset;
        }
        idle();
        return;
    default:
        idle();
        return;
    }
}

bool SimStm32Bootloader::addressBlock(const QByteArray &b)
{
    // Four address bytes, high byte first, then their XOR: 08 00 40 00 48 gives 0x08004000. On a
    // mismatch address keeps its old value, so callers must test the result.
    if (xorOf(b, 0, 4) != quint8(b.at(4)))
        return false;
    address = (quint32(quint8(b.at(0))) << 24) | (quint32(quint8(b.at(1))) << 16)
              | (quint32(quint8(b.at(2))) << 8) | quint32(quint8(b.at(3)));
    return true;
}

void SimStm32Bootloader::onReadAddress(const QByteArray &b)
{
    if (!addressBlock(b) || memory.regionAt(address) == SimStm32Memory::Region::None) {
        refuse(1);
        return;
    }
    if (!ack(1)) {
        idle();
        return;
    }
    expect(2, &SimStm32Bootloader::onReadCount);
}

void SimStm32Bootloader::onReadCount(const QByteArray &b)
{
    // The byte is the count less one, so 0xFF asks for 256 bytes and a read of none cannot be
    // expressed.
    const int n = quint8(b.at(0)) + 1;
    if (quint8(b.at(1)) != quint8(b.at(0) ^ 0xFF) || !memory.spans(address, quint32(n))) {
        refuse(2);
        return;
    }
    if (ack(2))
        reply(3, memory.read(address, n));
    idle();
}

void SimStm32Bootloader::onWriteAddress(const QByteArray &b)
{
    const bool ok = addressBlock(b);
    const SimStm32Memory::Region r = memory.regionAt(address);
    if (!ok || (r != SimStm32Memory::Region::Flash && r != SimStm32Memory::Region::Ram)) {
        refuse(1);
        return;
    }
    if (!ack(1)) {
        idle();
        return;
    }
    expect(1, &SimStm32Bootloader::onWriteLength);
}

void SimStm32Bootloader::onWriteLength(const QByteArray &b)
{
    // Here length is the real count, 1 to 256; the extra byte expected is the checksum.
    length = quint8(b.at(0)) + 1;
    expect(length + 1, &SimStm32Bootloader::onWriteData);
}

void SimStm32Bootloader::onWriteData(const QByteArray &b)
{
    const QByteArray data = b.left(length);
    // The checksum covers the length byte as sent, hence length - 1. Data 01 02 03 04 needs 03 ^
    // 04 = 07.
    const quint8 sum = quint8(length - 1) ^ xorOf(data);
    SimStm32Memory::Region r = SimStm32Memory::Region::None;
    bool ok = sum == quint8(b.at(length)) && memory.spans(address, quint32(length), &r);
    // OR-ing tests address and length together: 0x08000004 with 6 bytes leaves bit 1 set and is
    // refused. RAM takes any alignment.
    if (ok && r == SimStm32Memory::Region::Flash) {
        // Flash is programmed in whole words, and not at all while write-protected.
        ok = ((address | quint32(length)) & 3) == 0 && !memory.writeProtected;
    }
    if (!ok) {
        refuse(2);
        return;
    }
    if (ack(2))
        memory.program(address, data);
    idle();
}

void SimStm32Bootloader::onGoAddress(const QByteArray &b)
{
    const bool ok = addressBlock(b);
    const SimStm32Memory::Region r = memory.regionAt(address);
    if (!ok || (r != SimStm32Memory::Region::Flash && r != SimStm32Memory::Region::Ram)) {
        refuse(1);
        return;
    }
    if (ack(1)) {
        jumpTo = address;
        exitKind = Exit::Jump;
    }
    idle();
}

// Every unit is checked before the answer, so one bad index refuses the whole request with nothing
// erased. A unit listed twice counts twice in the delay.
void SimStm32Bootloader::erase(const QList<int> &units, int stage)
{
    quint64 bytes = 0;
    for (int u : units) {
        if (u < 0 || u >= memory.units().size()) {
            refuse(stage);
            return;
        }
        bytes += memory.units().at(u).size;
    }
    if (memory.writeProtected) {
        refuse(stage);
        return;
    }
    if (ack(stage, eraseDelay(bytes))) {
        for (int u : units)
            memory.eraseUnit(u);
    }
    idle();
}

void SimStm32Bootloader::onEraseCount(const QByteArray &b)
{
    // Here length is the raw count, one less than the pages. 0xFF is taken by the global erase, so
    // a list holds at most 255 pages.
    length = quint8(b.at(0));
    if (length == 0xFF)
        expect(1, &SimStm32Bootloader::onEraseGlobal);
    else
        expect(length + 2, &SimStm32Bootloader::onErasePages);
}

void SimStm32Bootloader::onEraseGlobal(const QByteArray &b)
{
    if (b.at(0) != 0) {
        refuse(1);
        return;
    }
    QList<int> all;
    for (int i = 0; i < memory.units().size(); ++i)
        all.append(i);
    erase(all, 1);
}

void SimStm32Bootloader::onErasePages(const QByteArray &b)
{
    const int n = length + 1;
    // Pages 2 and 3 arrive as 01 02 03 00, since 01 ^ 02 ^ 03 is 0.
    if ((quint8(length) ^ xorOf(b, 0, n)) != quint8(b.at(n))) {
        refuse(1);
        return;
    }
    QList<int> units;
    for (int i = 0; i < n; ++i)
        units.append(quint8(b.at(i)));
    erase(units, 1);
}

void SimStm32Bootloader::onExtendedCount(const QByteArray &b)
{
    countBytes = b; // part of the checksum that follows
    length = (quint8(b.at(0)) << 8) | quint8(b.at(1));
    // Values from 0xFFF0 up are not page counts and have only a checksum after them. Count 1 means
    // two pages of two bytes each plus a checksum, 5 bytes.
    if (length >= 0xFFF0)
        expect(1, &SimStm32Bootloader::onExtendedSpecial);
    else
        expect(2 * (length + 1) + 1, &SimStm32Bootloader::onExtendedPages);
}

void SimStm32Bootloader::onExtendedSpecial(const QByteArray &b)
{
    // 0xFFFF is the mass erase; this single-bank chip has no bank erases.
    if (xorOf(countBytes) != quint8(b.at(0)) || length != 0xFFFF) {
        refuse(1);
        return;
    }
    QList<int> all;
    for (int i = 0; i < memory.units().size(); ++i)
        all.append(i);
    erase(all, 1);
}

void SimStm32Bootloader::onExtendedPages(const QByteArray &b)
{
    const int end = b.size() - 1;
    // The count came in an earlier chunk, so its bytes are folded in here: 00 00, then page 00 05,
    // ends with 05.
    if ((xorOf(countBytes) ^ xorOf(b, 0, end)) != quint8(b.at(end))) {
        refuse(1);
        return;
    }
    QList<int> units;
    for (int i = 0; i < end; i += 2)
        units.append((quint8(b.at(i)) << 8) | quint8(b.at(i + 1)));
    erase(units, 1);
}

void SimStm32Bootloader::onProtectCount(const QByteArray &b)
{
    length = quint8(b.at(0));
    expect(length + 2, &SimStm32Bootloader::onProtectSectors);
}

void SimStm32Bootloader::onProtectSectors(const QByteArray &b)
{
    const int n = length + 1;
    bool ok = (quint8(length) ^ xorOf(b, 0, n)) == quint8(b.at(n));
    // Sector numbers are only checked for range; a single flag then protects the whole flash,
    // whichever sectors were listed.
    for (int i = 0; ok && i < n; ++i)
        ok = quint8(b.at(i)) < memory.units().size();
    if (!ok) {
        refuse(1);
        return;
    }
    if (ack(1)) {
        memory.writeProtected = true;
        exitKind = Exit::SystemReset;
    }
    idle();
}
