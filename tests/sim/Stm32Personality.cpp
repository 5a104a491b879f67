/*
 * Supplies the chip descriptions that the simulated bootloader and memory are built from. table()
 * builds the full list afresh on each call; forPid() returns a copy of the matching entry or
 * nothing, and knownPids() lists the ids in table order.
 */
#include "Stm32Personality.h"

namespace {

// Takes ints because codes such as 0x82 would be a narrowing error in a braced list where char is
// signed.
QByteArray codes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int c : list)
        out.append(char(c));
    return out;
}

QList<Stm32Personality> table()
{
    QList<Stm32Personality> all;

    Stm32Personality f1;
    f1.pid = 0x410;
    f1.name = QStringLiteral("STM32F103 medium density");
    f1.bootloaderVersion = 0x22;
    f1.commands = codes({0x00, 0x01, 0x02, 0x11, 0x21, 0x31, 0x43, 0x63, 0x73, 0x82, 0x92});
    f1.flashKB = 128;
    f1.pageSize = 1024;
    // The register has to lie inside the system area, or SimStm32Memory does not store the size
    // value.
    f1.flashSizeRegister = 0x1FFFF7E0;
    f1.flashSizeValue = 128;
    f1.systemBase = 0x1FFFF000;
    f1.systemSize = 0x800;
    f1.ramSize = 20 * 1024;
    all.append(f1);

    Stm32Personality f4;
    f4.pid = 0x413;
    f4.name = QStringLiteral("STM32F405/407");
    f4.bootloaderVersion = 0x31;
    f4.commands = codes({0x00, 0x01, 0x02, 0x11, 0x21, 0x31, 0x44, 0x63, 0x73, 0x82, 0x92});
    f4.flashKB = 1024;
    // The sizes add up to 1024 KiB in 12 units. SimStm32Memory looks at this list only when
    // pageSize is zero.
    f4.sectorKB = {16, 16, 16, 16, 64, 128, 128, 128, 128, 128, 128, 128};
    f4.flashSizeRegister = 0x1FFF7A22;
    f4.flashSizeValue = 1024;
    f4.systemBase = 0x1FFF0000;
    f4.systemSize = 0x8000;
    f4.ramSize = 128 * 1024;
    all.append(f4);

    Stm32Personality g0;
    g0.pid = 0x466;
    g0.name = QStringLiteral("STM32G03x/04x");
    g0.bootloaderVersion = 0x31;
    g0.commands = codes({0x00, 0x01, 0x02, 0x11, 0x21, 0x31, 0x44, 0x63, 0x73, 0x82, 0x92});
    g0.flashKB = 64;
    g0.pageSize = 2048;
    g0.flashSizeRegister = 0x1FFF75E0;
    g0.flashSizeValue = 64;
    g0.systemBase = 0x1FFF0000;
    g0.systemSize = 0x7800;
    g0.ramSize = 8 * 1024;
    all.append(g0);

    return all;
}

} // namespace

std::optional<Stm32Personality> Stm32Personality::forPid(quint16 pid)
{
    for (const Stm32Personality &p : table()) {
        if (p.pid == pid)
            return p;
    }
    return std::nullopt;
}

QList<quint16> Stm32Personality::knownPids()
{
    QList<quint16> pids;
    for (const Stm32Personality &p : table())
        pids.append(p.pid);
    return pids;
}
