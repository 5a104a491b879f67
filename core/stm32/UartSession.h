#pragma once

#include "ChipDb.h"
#include "FlashBackend.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class ISerialTransport;
class Stm32Bootloader;

// What the "connect" command gives the UART back-end.
struct ConnectOptions {
    QString port;
    int baud = 115200;
    QString resetSequence; // text of a ResetSequence into the bootloader
    QString exitSequence;  // text of a ResetSequence that starts the application
    int attempts = 5;      // synchronisation attempts
};

// The back-end for STM32 chips reached through their system bootloader over
// a serial port (8E1). It owns the transport and the protocol object, both
// made anew by every connectChip.
class UartSession : public FlashBackend
{
    Q_DECLARE_TR_FUNCTIONS(UartSession)

public:
    using TransportFactory = std::function<std::unique_ptr<ISerialTransport>()>;

    // Production: every connect opens a new QtSerialTransport.
    UartSession();
    // Tests and benchmarks: every connect takes its transport from the factory.
    explicit UartSession(TransportFactory factory);
    ~UartSession() override;

    // Resets the board (when a reset sequence is given), synchronises,
    // identifies the chip and reads its flash size. False with lastError on
    // any failure; the port is then closed again.
    bool connectChip(const ConnectOptions &options);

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

    quint16 productId() const { return pid; }

private:
    bool reinitAfterReset(int pauseMs);
    bool erasePageList(const QList<quint32> &pages);
    QList<quint32> pagesFor(const QList<MemoryImage::Block> &blocks, QString *warning) const;
    bool massErase();
    void readFlashSize();
    void applyTrace();
    bool portVanished(QString *reason);
    QString stepFailure();

    TransportFactory makeTransport;
    std::unique_ptr<ISerialTransport> transport;
    std::unique_ptr<Stm32Bootloader> bootloader;
    QString port;
    int baud = 115200;
    QString resetSequence;
    QString exitSequence;
    int attempts = 5;
    ChipInfo info;
    quint32 flashSizeKB = 0;
    quint16 pid = 0;
    bool connected = false;
};
