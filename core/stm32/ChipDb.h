#pragma once

#include <QList>
#include <QString>

// One STM32 family as both STM32 back-ends see it.
struct ChipInfo {
    quint16 pid = 0;
    QString name;
    quint32 flashBase = 0x08000000;
    quint32 flashSizeReg = 0;    // 16-bit size in KiB, little-endian; 0 = none
    quint32 defaultFlashKB = 0;  // when the register cannot be read or is implausible
    quint32 pageSize = 0;        // uniform pages in bytes; 0 = sectors
    QList<quint32> sectorKB;     // sector sizes in address order, repeated to cover the flash
    quint32 writeAlign = 8;
    bool known = false;
};

// One erase unit, numbered as the bootloader and the programmer count it.
struct FlashSector {
    quint32 index = 0;
    quint32 address = 0;
    quint32 size = 0;
};

namespace ChipDb {

struct Range {
    quint32 start = 0;
    quint32 length = 0;
};

// The table record for pid, or the unknown-chip record (known false).
ChipInfo lookup(quint16 pid);

// The erase units of a chip with the given flash size, in address order;
// empty for an unknown chip or a size of 0.
QList<FlashSector> layout(const ChipInfo &chip, quint32 flashKB);

// Sorted indexes of the units the ranges touch. Ranges that touch no unit
// at all add their length to *outside.
QList<quint32> sectorsFor(const QList<FlashSector> &sectors, const QList<Range> &ranges,
                          quint64 *outside = nullptr);

} // namespace ChipDb
