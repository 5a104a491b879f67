#pragma once

#include "SimDevice.h"
#include "SimStm32Memory.h"
#include "Stm32Fault.h"
#include "Stm32Personality.h"

#include <QHash>
#include <QList>

// The device side of the STM32 system bootloader's USART protocol, as a
// byte-at-a-time state machine over the chip's memory. Bytes may arrive in
// any chunking; every reply is exact, checksums are checked and anything
// invalid is answered with NACK. Used by SimStm32Board, which owns it.
class SimStm32Bootloader
{
public:
    enum class Exit { None, Jump, SystemReset };

    SimStm32Bootloader(const Stm32Personality &personality, SimStm32Memory &memory);

    // Fresh out of reset: waits for 0x7F and ignores anything else.
    void restart();
    bool isSynchronised() const { return synchronised; }

    // Consumes host bytes; exit() then tells whether the chip left the
    // bootloader (Go) or reset itself (after a protection change).
    SimReplies feed(const QByteArray &bytes);
    Exit exit() const { return exitKind; }
    quint32 jumpAddress() const { return jumpTo; }

    void addFault(const Stm32Fault &fault);
    void clearFaults() { faults.clear(); }
    int eraseMsPerKiB = 0;

    // Valid commands received since power-on (complement checked), per code.
    int commandCount(int code) const;

private:
    using Handler = void (SimStm32Bootloader::*)(const QByteArray &);
    struct ArmedFault
    {
        Stm32Fault fault;
        int hits = 0;
    };

    void expect(int count, Handler handler);
    void idle();
    void beginCommand(quint8 code);
    bool reply(int stage, const QByteArray &bytes, int delayMs = 0);
    bool ack(int stage, int delayMs = 0);
    void refuse(int stage);
    int eraseDelay(quint64 bytes) const;
    bool addressBlock(const QByteArray &block);

    void onCommandByte(const QByteArray &b);
    void onComplement(const QByteArray &b);
    void dispatch();
    void onReadAddress(const QByteArray &b);
    void onReadCount(const QByteArray &b);
    void onWriteAddress(const QByteArray &b);
    void onWriteLength(const QByteArray &b);
    void onWriteData(const QByteArray &b);
    void onGoAddress(const QByteArray &b);
    void onEraseCount(const QByteArray &b);
    void onEraseGlobal(const QByteArray &b);
    void onErasePages(const QByteArray &b);
    void onExtendedCount(const QByteArray &b);
    void onExtendedSpecial(const QByteArray &b);
    void onExtendedPages(const QByteArray &b);
    void onProtectCount(const QByteArray &b);
    void onProtectSectors(const QByteArray &b);
    void erase(const QList<int> &units, int stage);

    Stm32Personality personality;
    SimStm32Memory &memory;
    QList<ArmedFault> faults;
    ArmedFault *armed = nullptr;
    QHash<int, int> counts;

    bool synchronised = false;
    bool dead = false; // unplugged by a fault
    QByteArray pending;
    int need = 1;
    Handler handler = nullptr;
    quint8 code = 0;
    quint32 address = 0;
    int length = 0;
    QByteArray countBytes;
    SimReplies out;
    Exit exitKind = Exit::None;
    quint32 jumpTo = 0;
};
