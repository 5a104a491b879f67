#include "ChipDb.h"

#include <QCoreApplication>

#include <algorithm>
#include <set>

namespace {

const QList<quint32> kF4_1M = {16, 16, 16, 16, 64, 128, 128, 128, 128, 128, 128, 128};
const QList<quint32> kF7_1M = {32, 32, 32, 32, 128, 256, 256, 256};
const QList<quint32> kF7_2M = {32, 32, 32, 32, 128, 256, 256, 256, 256, 256, 256, 256};
const QList<quint32> kF72 = {16, 16, 16, 16, 64, 128, 128, 128};

constexpr quint32 kFlashBase = 0x08000000;

ChipInfo uniform(quint16 pid, const char *name, quint32 sizeReg, quint32 defaultKB, quint32 pageSize,
                 quint32 writeAlign)
{
    ChipInfo c;
    c.pid = pid;
    c.name = QString::fromLatin1(name);
    c.flashBase = kFlashBase;
    c.flashSizeReg = sizeReg;
    c.defaultFlashKB = defaultKB;
    c.pageSize = pageSize;
    c.writeAlign = writeAlign;
    c.known = true;
    return c;
}

ChipInfo sectors(quint16 pid, const char *name, quint32 sizeReg, quint32 defaultKB, const QList<quint32> &list)
{
    ChipInfo c = uniform(pid, name, sizeReg, defaultKB, 0, 8);
    c.sectorKB = list;
    return c;
}

QList<quint32> f413List()
{
    QList<quint32> list = {16, 16, 16, 16, 64};
    for (int i = 0; i < 11; ++i)
        list.append(128);
    return list;
}

const QList<ChipInfo> &table()
{
    static const QList<ChipInfo> chips = {
        uniform(0x444, "STM32F03xx4/6", 0x1FFFF7CC, 32, 1024, 8),
        uniform(0x445, "STM32F04x / F070x6", 0x1FFFF7CC, 32, 1024, 8),
        uniform(0x440, "STM32F030x8 / F05x", 0x1FFFF7CC, 64, 1024, 8),
        uniform(0x448, "STM32F07x", 0x1FFFF7CC, 128, 2048, 8),
        uniform(0x442, "STM32F09x / F030xC", 0x1FFFF7CC, 256, 2048, 8),
        uniform(0x412, "STM32F10x low-density", 0x1FFFF7E0, 32, 1024, 8),
        uniform(0x410, "STM32F10x medium-density", 0x1FFFF7E0, 128, 1024, 8),
        uniform(0x414, "STM32F10x high-density", 0x1FFFF7E0, 512, 2048, 8),
        uniform(0x430, "STM32F10x XL-density", 0x1FFFF7E0, 1024, 2048, 8),
        uniform(0x418, "STM32F105/107 connectivity", 0x1FFFF7E0, 256, 2048, 8),
        uniform(0x420, "STM32F100 medium-density value", 0x1FFFF7E0, 128, 1024, 8),
        uniform(0x428, "STM32F100 high-density value", 0x1FFFF7E0, 512, 2048, 8),
        uniform(0x422, "STM32F302xB/C / F303xB/C", 0x1FFFF7CC, 256, 2048, 8),
        uniform(0x438, "STM32F303x4/6/8 / F334", 0x1FFFF7CC, 64, 2048, 8),
        uniform(0x439, "STM32F301 / F302x4/6/8", 0x1FFFF7CC, 64, 2048, 8),
        uniform(0x446, "STM32F302/F303xD/E", 0x1FFFF7CC, 512, 2048, 8),
        sectors(0x411, "STM32F2xx", 0x1FFF7A22, 1024, kF4_1M),
        sectors(0x413, "STM32F405/407/415/417", 0x1FFF7A22, 1024, kF4_1M),
        sectors(0x419, "STM32F42x/43x", 0x1FFF7A22, 2048, kF4_1M),
        sectors(0x423, "STM32F401xB/C", 0x1FFF7A22, 256, kF4_1M),
        sectors(0x433, "STM32F401xD/E", 0x1FFF7A22, 512, kF4_1M),
        sectors(0x431, "STM32F411xC/E", 0x1FFF7A22, 512, kF4_1M),
        sectors(0x458, "STM32F410", 0x1FFF7A22, 128, kF4_1M),
        sectors(0x441, "STM32F412", 0x1FFF7A22, 1024, kF4_1M),
        sectors(0x421, "STM32F446", 0x1FFF7A22, 512, kF4_1M),
        sectors(0x434, "STM32F469/479", 0x1FFF7A22, 2048, kF4_1M),
        sectors(0x463, "STM32F413/423", 0x1FFF7A22, 1536, f413List()),
        sectors(0x449, "STM32F74x/75x", 0x1FF0F442, 1024, kF7_1M),
        sectors(0x451, "STM32F76x/77x (single bank)", 0x1FF0F442, 2048, kF7_2M),
        sectors(0x452, "STM32F72x/73x", 0x1FF07A22, 512, kF72),
        uniform(0x466, "STM32G03x/04x", 0x1FFF75E0, 64, 2048, 8),
        uniform(0x456, "STM32G05x/06x", 0x1FFF75E0, 64, 2048, 8),
        uniform(0x460, "STM32G07x/08x", 0x1FFF75E0, 128, 2048, 8),
        uniform(0x467, "STM32G0B1/0C1", 0x1FFF75E0, 512, 2048, 8),
        uniform(0x468, "STM32G431/441", 0x1FFF75E0, 128, 2048, 8),
        uniform(0x469, "STM32G47x/48x (dual bank)", 0x1FFF75E0, 512, 2048, 8),
        uniform(0x479, "STM32G491/4A1", 0x1FFF75E0, 512, 2048, 8),
        uniform(0x443, "STM32C011/031", 0x1FFF75A0, 32, 2048, 8),
        uniform(0x457, "STM32L01x/02x", 0x1FF8007C, 16, 128, 4),
        uniform(0x425, "STM32L031/041", 0x1FF8007C, 32, 128, 4),
        uniform(0x417, "STM32L05x/06x", 0x1FF8007C, 64, 128, 4),
        uniform(0x447, "STM32L07x/08x", 0x1FF8007C, 192, 128, 4),
        uniform(0x416, "STM32L1 cat.1", 0x1FF8004C, 128, 256, 4),
        uniform(0x429, "STM32L1 cat.2", 0x1FF8004C, 128, 256, 4),
        uniform(0x427, "STM32L1 cat.3", 0x1FF800CC, 256, 256, 4),
        uniform(0x436, "STM32L1 cat.4/5", 0x1FF800CC, 384, 256, 4),
        uniform(0x437, "STM32L1 cat.5/6", 0x1FF800CC, 512, 256, 4),
        uniform(0x464, "STM32L41x/42x", 0x1FFF75E0, 128, 2048, 8),
        uniform(0x435, "STM32L43x/44x", 0x1FFF75E0, 256, 2048, 8),
        uniform(0x462, "STM32L45x/46x", 0x1FFF75E0, 512, 2048, 8),
        uniform(0x415, "STM32L47x/48x", 0x1FFF75E0, 1024, 2048, 8),
        uniform(0x461, "STM32L496/4A6", 0x1FFF75E0, 1024, 2048, 8),
        uniform(0x495, "STM32WB55", 0x1FFF75E0, 1024, 4096, 8),
        uniform(0x497, "STM32WLE5/WL55", 0x1FFF75E0, 256, 2048, 8),
        uniform(0x450, "STM32H74x/75x", 0x1FF1E880, 2048, 131072, 32),
        uniform(0x483, "STM32H72x/73x", 0x1FF1E880, 1024, 131072, 32),
        uniform(0x480, "STM32H7A3/7B3", 0x1FF1E880, 2048, 8192, 16),
    };
    return chips;
}

} // namespace

namespace ChipDb {

ChipInfo lookup(quint16 pid)
{
    for (const ChipInfo &chip : table()) {
        if (chip.pid == pid)
            return chip;
    }
    ChipInfo unknown;
    unknown.pid = pid;
    unknown.name = QCoreApplication::translate("ChipDb", "STM32 (PID chưa có trong bảng)");
    return unknown;
}

QList<FlashSector> layout(const ChipInfo &chip, quint32 flashKB)
{
    QList<FlashSector> units;
    if (!chip.known || flashKB == 0)
        return units;
    const quint64 total = quint64(flashKB) * 1024;
    quint64 offset = 0;
    quint32 index = 0;
    if (chip.pageSize > 0) {
        units.reserve(qsizetype((total + chip.pageSize - 1) / chip.pageSize));
        for (; offset < total; offset += chip.pageSize)
            units.append(FlashSector{index++, quint32(chip.flashBase + offset), chip.pageSize});
        return units;
    }
    if (chip.sectorKB.isEmpty())
        return units;
    while (offset < total) {
        for (quint32 kb : chip.sectorKB) {
            if (offset >= total)
                break;
            const quint32 size = kb * 1024;
            units.append(FlashSector{index++, quint32(chip.flashBase + offset), size});
            offset += size;
        }
    }
    return units;
}

QList<quint32> sectorsFor(const QList<FlashSector> &sectors, const QList<Range> &ranges, quint64 *outside)
{
    std::set<quint32> indexes;
    quint64 outsideBytes = 0;
    for (const Range &range : ranges) {
        const quint64 start = range.start;
        const quint64 end = start + range.length;
        // Units are in address order, so the first one ending above start is found by bisection.
        auto it = std::upper_bound(sectors.cbegin(), sectors.cend(), start, [](quint64 s, const FlashSector &u) {
            return s < quint64(u.address) + u.size;
        });
        if (it == sectors.cend() || it->address >= end) {
            outsideBytes += range.length;
            continue;
        }
        for (; it != sectors.cend() && it->address < end; ++it)
            indexes.insert(it->index);
    }
    if (outside)
        *outside = outsideBytes;
    return QList<quint32>(indexes.cbegin(), indexes.cend());
}

} // namespace ChipDb
