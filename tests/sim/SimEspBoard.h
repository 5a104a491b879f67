#pragma once

#include "EspFault.h"
#include "EspPersonality.h"
#include "SimDevice.h"
#include "SimEspRomLoader.h"

#include <QElapsedTimer>
#include <QList>

#include <functional>
#include <optional>

// A simulated ESP32-family board: the chip with its ROM loader and SPI
// flash, and how the serial adapter's DTR and RTS reach EN and IO0.
//
// Wiring AutoReset (the usual two-transistor circuit): EN is low while RTS
// is asserted and DTR is not, IO0 is low while DTR is asserted and RTS is
// not. The chip samples IO0 strapDelayMs after EN rises (an EN circuit with
// a large capacitor takes longer) and starts the ROM loader when it reads
// low, else the application.
// Wiring UsbJtag (the chip's own USB serial port): RTS asserted with DTR
// not holds the chip in reset; it starts the ROM loader when released if
// DTR alone was asserted at most armWindowMs before the reset began, else
// the application.
// Wiring None: the lines do nothing; the power-on mode decides.
//
// After a reset into the loader the chip takes the baud of the first SYNC
// it understands, until a CHANGE_BAUDRATE; bytes sent at another baud or
// framing are lost. The application answers nothing.
//
// Time comes from the clock (milliseconds; by default the real one since
// construction), so that a test can run resets on a clock of its own.
//
//     SimEspBoard board(*EspPersonality::forKey("esp32s3"));
//     auto *port = new SimSerialTransport(&board);
//     Esp32Session session{std::unique_ptr<ISerialTransport>(port)};
//     ... connect, write ...
//     QCOMPARE(board.flashBytes(0x10000, 4), QByteArray::fromHex("e9030220"));
//
// The board must outlive every transport made on it.
class SimEspBoard : public SimDevice
{
public:
    enum class Wiring { None, AutoReset, UsbJtag };
    enum class Mode { Reset, Loader, Application };

    struct LineChange
    {
        qint64 ms = 0;
        QString set; // "dtr=1", "rts=0"
        bool dtr = false;
        bool rts = false;
    };

    explicit SimEspBoard(const EspPersonality &personality = *EspPersonality::forKey(QStringLiteral("esp32")),
                         quint32 flashSize = 0x400000, quint32 jedecId = 0x1640EF);

    EspPersonality personality() const;

    void setWiring(Wiring wiring);
    void setStrapDelayMs(int ms);
    void setArmWindowMs(int ms);
    void setClock(std::function<qint64()> msClock);
    void powerOn(Mode mode);
    Mode mode();
    int bootCount() const;          // chip starts since construction
    int loaderBaud() const;         // 0 until the first SYNC after a reset
    QList<LineChange> lineChanges() const;
    void clearLineChanges();

    void addFault(const EspFault &fault);
    void clearFaults();
    void setMd5Raw(bool on);
    void setMac(const QByteArray &mac);

    QByteArray flash() const;
    QByteArray flashBytes(quint32 address, int length) const;
    void loadFlash(const QByteArray &bytes, quint32 offset = 0);
    bool saveFlash(const QString &path, QString *error = nullptr) const;
    int commandCount(int op) const;
    quint32 spiParamsSize() const;
    quint32 reg(quint32 address) const;

    static QString modeName(Mode mode);

protected:
    SimReplies handleBytes(const QByteArray &bytes) override;
    SimReplies handleLines(std::optional<bool> dtr, std::optional<bool> rts) override;
    bool acceptsFraming(const SimFraming &framing) const override;

private:
    qint64 now() const;
    bool inReset() const;
    bool io0Low() const;
    // Lets the chip start if its strap sample is due by now.
    void settle(qint64 at, SimReplies &out);
    void boot(bool loader, const QString &why, SimReplies &out);

    EspPersonality chip;
    QByteArray memory;
    SimEspRomLoader loader;
    Wiring wiring = Wiring::AutoReset;
    Mode current = Mode::Application; // plugged in, running its application
    Mode powerOnMode = Mode::Application;
    bool dtr = false;
    bool rts = false;
    int strapDelayMs = 20;
    int armWindowMs = 300;
    std::optional<qint64> strapAt;   // AutoReset: EN rose, IO0 read then
    std::optional<qint64> armedAt;   // UsbJtag: DTR alone asserted then
    bool downloadLatched = false;    // UsbJtag: reset began while armed
    int baud = 0;
    mutable int lastFramingBaud = 0; // of the host's bytes being handled
    int starts = 1;
    QList<LineChange> changes;
    std::function<qint64()> clock;
    QElapsedTimer realClock;
};
