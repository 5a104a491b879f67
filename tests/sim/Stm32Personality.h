#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// What a simulated STM32 is: the answers of its bootloader and the shape of
// its memory. The table is the simulator's own, written from the chips'
// reference data, so that it can disagree with the host's chip database.
struct Stm32Personality
{
    quint16 pid = 0;               // answered by Get ID
    QString name;
    quint8 bootloaderVersion = 0;  // answered by Get and Get Version
    QByteArray commands;           // listed by Get, in order
    quint32 flashBase = 0x08000000;
    quint32 flashKB = 0;           // real size of the flash array
    quint32 pageSize = 0;          // uniform erase pages in bytes; 0: sectors
    QList<quint32> sectorKB;       // sector sizes, repeated to cover the flash
    quint32 flashSizeRegister = 0; // 16-bit little-endian KiB value
    quint16 flashSizeValue = 0;    // what that register holds
    quint32 systemBase = 0;        // read-only system memory, holds the register
    quint32 systemSize = 0;
    quint32 ramBase = 0x20000000;
    quint32 ramSize = 0;
    quint8 optionByte1 = 0;        // the two bytes after the version in Get Version
    quint8 optionByte2 = 0;

    bool hasCommand(quint8 code) const { return commands.contains(char(code)); }

    // The personalities the simulator knows: 0x410 (F1 medium density, 1 KiB
    // pages, Erase 0x43), 0x413 (F405/407, sectors, Extended Erase 0x44),
    // 0x466 (G03x/04x, 2 KiB pages, Extended Erase).
    static std::optional<Stm32Personality> forPid(quint16 pid);
    static QList<quint16> knownPids();
};
