/*
 * Holds flash, RAM and system memory as three byte arrays and maps chip addresses onto them. The
 * constructor sizes the arrays and cuts the flash into erase units; regionAt() and spans() then
 * decide which array an access falls in, and read() and program() rely on them for bounds. The
 * protection flags are not consulted here, so callers have to enforce them.
 */
#include "SimStm32Memory.h"

#include <cstring>

SimStm32Memory::SimStm32Memory(const Stm32Personality &p)
    : flashBase(p.flashBase),
      flashBytes(int(p.flashKB * 1024), char(0xFF)),
      ramBase(p.ramBase),
      ramBytes(int(p.ramSize), char(0)),
      systemBase(p.systemBase),
      systemBytes(int(p.systemSize), char(0xFF))
{
    // The subtraction wraps if the register lies below system memory, which the first test
    // catches. For 0x1FFFF7E0 over base 0x1FFFF000 the offset is 0x7E0, and the value 128 is
    // stored low byte first as 80 00.
    const quint32 reg = p.flashSizeRegister - p.systemBase;
    if (p.flashSizeRegister >= p.systemBase && reg + 2 <= p.systemSize) {
        systemBytes[int(reg)] = char(p.flashSizeValue & 0xFF);
        systemBytes[int(reg) + 1] = char(p.flashSizeValue >> 8);
    }

    const quint32 total = p.flashKB * 1024;
    quint32 offset = 0;
    if (p.pageSize) {
        for (; offset < total; offset += p.pageSize)
            eraseUnits.append({p.flashBase + offset, qMin(p.pageSize, total - offset)});
    } else if (!p.sectorKB.isEmpty()) {
        // The sector list repeats until the flash is covered, and the last unit is cut short if it
        // would overrun.
        for (int i = 0; offset < total; i = (i + 1) % p.sectorKB.size()) {
            const quint32 size = qMin(p.sectorKB.at(i) * 1024, total - offset);
            eraseUnits.append({p.flashBase + offset, size});
            offset += size;
        }
    }
}

SimStm32Memory::Region SimStm32Memory::regionAt(quint32 address) const
{
    // An address below the base wraps to a huge unsigned number, so one comparison checks both
    // ends.
    if (address - flashBase < quint32(flashBytes.size()))
        return Region::Flash;
    if (address - ramBase < quint32(ramBytes.size()))
        return Region::Ram;
    if (address - systemBase < quint32(systemBytes.size()))
        return Region::System;
    return Region::None;
}

bool SimStm32Memory::spans(quint32 address, quint32 length, Region *region) const
{
    const Region r = regionAt(address);
    if (region)
        *region = r;
    quint32 base = 0;
    quint32 size = 0;
    switch (r) {
    case Region::None: return false;
    case Region::Flash: base = flashBase; size = quint32(flashBytes.size()); break;
    case Region::Ram: base = ramBase; size = quint32(ramBytes.size()); break;
    case Region::System: base = systemBase; size = quint32(systemBytes.size()); break;
    }
    // The sum is taken in 64 bits so that a large length cannot wrap round and pass.
    return quint64(address - base) + length <= size;
}

QByteArray SimStm32Memory::read(quint32 address, int length) const
{
    Region r = Region::None;
    if (length <= 0 || !spans(address, quint32(length), &r))
        return {};
    switch (r) {
    case Region::Flash: return flashBytes.mid(int(address - flashBase), length);
    case Region::Ram: return ramBytes.mid(int(address - ramBase), length);
    case Region::System: return systemBytes.mid(int(address - systemBase), length);
    case Region::None: break;
    }
    return {};
}

bool SimStm32Memory::program(quint32 address, const QByteArray &data)
{
    Region r = Region::None;
    if (!spans(address, quint32(data.size()), &r))
        return false;
    // Programming can only clear bits: writing 0xF0 over 0x3C leaves 0x30, so a unit needs erasing
    // before new data reads back unchanged.
    if (r == Region::Flash) {
        char *dst = flashBytes.data() + (address - flashBase);
        for (int i = 0; i < data.size(); ++i)
            dst[i] = char(dst[i] & data.at(i));
        return true;
    }
    if (r == Region::Ram) {
        std::memcpy(ramBytes.data() + (address - ramBase), data.constData(), size_t(data.size()));
        return true;
    }
    return false;
}

bool SimStm32Memory::eraseUnit(int index)
{
    if (index < 0 || index >= eraseUnits.size())
        return false;
    const Unit &u = eraseUnits.at(index);
    std::memset(flashBytes.data() + (u.address - flashBase), 0xFF, u.size);
    return true;
}

void SimStm32Memory::eraseAll()
{
    flashBytes.fill(char(0xFF));
}

void SimStm32Memory::loadFlash(quint32 offset, const QByteArray &bytes)
{
    if (offset >= quint32(flashBytes.size()))
        return;
    // The offset counts from the start of flash, and bytes past its end are dropped.
    const int n = qMin(bytes.size(), int(quint32(flashBytes.size()) - offset));
    std::memcpy(flashBytes.data() + offset, bytes.constData(), size_t(n));
}
