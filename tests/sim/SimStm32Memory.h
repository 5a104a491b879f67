#pragma once

#include "Stm32Personality.h"

#include <QByteArray>
#include <QList>

// The memory of a simulated STM32 as its bootloader sees it: NOR flash in
// erase units (bits only go from 1 to 0 when written, an erase sets a unit
// to 0xFF), RAM, and read-only system memory holding the flash-size
// register; plus the readout and write protection flags.
class SimStm32Memory
{
public:
    enum class Region { None, Flash, Ram, System };

    struct Unit
    {
        quint32 address = 0;
        quint32 size = 0;
    };

    explicit SimStm32Memory(const Stm32Personality &personality);

    Region regionAt(quint32 address) const;
    // Whether [address, address + length) lies within one region.
    bool spans(quint32 address, quint32 length, Region *region = nullptr) const;

    QByteArray read(quint32 address, int length) const;
    // Flash bytes are ANDed into place, RAM bytes copied; false outside both.
    bool program(quint32 address, const QByteArray &data);

    const QList<Unit> &units() const { return eraseUnits; }
    bool eraseUnit(int index);
    void eraseAll();

    const QByteArray &flash() const { return flashBytes; }
    void loadFlash(quint32 offset, const QByteArray &bytes); // copies, no AND

    bool readoutProtected = false;
    bool writeProtected = false;

private:
    quint32 flashBase;
    QByteArray flashBytes;
    quint32 ramBase;
    QByteArray ramBytes;
    quint32 systemBase;
    QByteArray systemBytes;
    QList<Unit> eraseUnits;
};
