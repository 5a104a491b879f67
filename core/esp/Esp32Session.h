#pragma once

#include "EspRomLoader.h"
#include "FlashBackend.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class ISerialTransport;

// What the "connect esp32" command gives the ESP32 back-end.
struct Esp32Options {
    QString port;
    int baud = 115200;      // reset, synchronisation and detection
    int flashBaud = 460800; // once the loader runs
    QString chip = QStringLiteral("auto"); // or the expected chip, e.g. "esp32s3"
};

// The back-end for ESP32-family chips through their ROM serial loader
// (8N1). Connecting resets the board into the loader by DTR/RTS, checks the
// chip, identifies the SPI flash and moves to the flash baud. Each image
// region is written zlib-compressed and checked by the flash's MD5 right
// away; verify compares MD5 only; reading back works on the plain ESP32.
class Esp32Session : public FlashBackend
{
    Q_DECLARE_TR_FUNCTIONS(Esp32Session)

public:
    enum class ResetKind { ResetClassic = 0, ResetClassicLong = 1, ResetUsbJtag = 2 };

    // Without a transport, a QtSerialTransport. The port is opened and closed
    // on this one object for the session's whole life.
    explicit Esp32Session(std::unique_ptr<ISerialTransport> transport = nullptr);
    ~Esp32Session() override;

    bool connectChip(const Esp32Options &options);

    void setTrace(bool on) override;
    QString kind() const override;
    void disconnectChip() override;
    bool isConnected() const override;
    QString infoText() const override;
    quint32 flashBase() const override;
    quint32 flashKB() const override;
    bool erase(EraseMode mode, const MemoryImage *image) override;
    bool eraseRange(quint32 address, quint32 length) override;
    bool write(const MemoryImage &image) override;
    bool verify(const MemoryImage &image) override;
    bool read(quint32 address, quint32 length, QByteArray &out) override;
    bool go(quint32 address) override;
    bool runApp() override;
    bool unprotectRead() override;
    bool unprotectWrite() override;

    EspChip chip() const { return loader.chip; }

    // Where the reset and settle waits go: the thread sleeps unless a test
    // counts the time instead.
    std::function<void(int ms)> pause;

    // What write and verify send: the image's segments padded with 0xFF to
    // a multiple of 4, where segments that share a 4 KiB sector are one
    // region (the ROM erases whole sectors, so writing the second alone
    // would wipe the first), their gap filled with 0xFF.
    struct Region {
        quint32 start = 0;
        quint32 length = 0;    // from the first segment's start to the last one's end
        QByteArray bytes;      // padded
        qint64 imageBytes = 0; // of the image's own bytes, for progress
        int segments = 0;
    };
    static QList<Region> regionsOf(const MemoryImage &image);

private:
    void setLines(bool dtr, bool rts);
    void resetToBootloader(ResetKind kind);
    void hardReset();
    bool enterLoader();
    bool ensureLoader();
    bool loaderFail(const QString &step);
    void forgetChipIfPortLost();
    bool checkRange(quint32 address, quint32 length);
    void wait(int ms);
    void applyTrace();

    std::unique_ptr<ISerialTransport> transport;
    EspRomLoader loader;
    Esp32Options opts;
    QByteArray mac;
    quint32 flashId = 0;
    quint32 flashSize = 0;
    bool connected = false;
    bool inLoader = false;
};
