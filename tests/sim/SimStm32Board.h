#pragma once

#include "SimDevice.h"
#include "SimStm32Bootloader.h"
#include "SimStm32Memory.h"
#include "Stm32Fault.h"
#include "Stm32Personality.h"

#include <optional>

// A simulated STM32 board on a USB-serial adapter: the chip with its system
// bootloader, and the adapter's DTR and RTS lines wired to NRST and BOOT0.
//
// Wiring Direct: DTR asserted holds NRST low, RTS asserted pulls BOOT0 low
// (the "direct" reset preset). Wiring Inverted: the opposite levels (the
// "inverted" preset). Wiring None: the lines do nothing. When NRST is
// released the chip starts its bootloader if BOOT0 is high, else the
// application, which answers nothing. Before the host drives RTS, BOOT0 is
// where the power-on mode put it.
//
// Usage in a test:
//     SimStm32Board board(*Stm32Personality::forPid(0x413));
//     board.addFault(*Stm32Fault::parse("nack,cmd=0x31,nth=2"));
//     auto makeTransport = [&] { return std::make_unique<SimSerialTransport>(&board); };
//     ... run the host against makeTransport() ...
//     QCOMPARE(board.memory(0x08000000, 4), QByteArray::fromHex("00200020"));
//
// The board must outlive every transport made on it.
class SimStm32Board : public SimDevice
{
public:
    enum class Wiring { None, Direct, Inverted };
    enum class Mode { Reset, Bootloader, Application };

    explicit SimStm32Board(const Stm32Personality &personality = *Stm32Personality::forPid(0x410));

    Stm32Personality personality() const;

    void setWiring(Wiring wiring);
    // Power-cycles the chip into the bootloader or the application, as a
    // BOOT0 jumper would; the lines count again from their next change.
    void powerOn(Mode mode);
    Mode mode() const;
    int resetCount() const;       // chip starts since construction
    quint32 jumpAddress() const;  // address of the last Go

    void addFault(const Stm32Fault &fault);
    void clearFaults();
    void setEraseTime(int msPerKiB); // erase answers wait this long per KiB erased

    bool readoutProtected() const;
    void setReadoutProtected(bool on);
    bool writeProtected() const;
    void setWriteProtected(bool on);

    QByteArray flash() const;
    void loadFlash(const QByteArray &bytes, quint32 offset = 0);
    bool saveFlash(const QString &path, QString *error = nullptr) const;
    QByteArray memory(quint32 address, int length) const;
    int eraseUnitCount() const;
    // Valid commands received, of one code or (-1) all but the 0x7F sync.
    int commandCount(int code = -1) const;

    static QString modeName(Mode mode);

protected:
    SimReplies handleBytes(const QByteArray &bytes) override;
    SimReplies handleLines(std::optional<bool> dtr, std::optional<bool> rts) override;
    bool acceptsFraming(const SimFraming &framing) const override;

private:
    bool nrstLow() const;
    bool boot0High() const;
    void start(const QString &why);

    Stm32Personality chip;
    SimStm32Memory mem;
    SimStm32Bootloader bootloader;
    Wiring wiring = Wiring::Direct;
    Mode current = Mode::Bootloader;
    Mode powerOnMode = Mode::Bootloader;
    std::optional<bool> dtr;
    std::optional<bool> rts;
    int starts = 1;
    quint32 goAddress = 0;
};
