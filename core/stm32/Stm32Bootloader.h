#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>

class ISerialTransport;

// Host side of the STM32 system-memory bootloader's USART protocol (8E1).
// Each command becomes its exact bytes on the transport; every failure is
// false plus lastError, and the port stays open for the caller's retries.
class Stm32Bootloader
{
    Q_DECLARE_TR_FUNCTIONS(Stm32Bootloader)

public:
    static constexpr quint8 Ack = 0x79;
    static constexpr quint8 Nack = 0x1F;

    explicit Stm32Bootloader(ISerialTransport *transport, int baud = 115200);

    bool init(int attempts);
    bool get();
    bool getId(quint16 &pid);
    bool readMemory(quint32 address, int count, QByteArray &data);
    bool writeMemory(quint32 address, const QByteArray &data);
    bool erasePages(const QList<quint32> &pages, int timeoutMs);
    bool massErase(int timeoutMs);
    bool go(quint32 address);
    bool readoutUnprotect();
    bool writeUnprotect();

    // True when the last Get listed Extended Erase (0x44).
    bool hasExtendedErase() const { return commands.contains(char(0x44)); }

    ISerialTransport *transport = nullptr;
    quint8 version = 0;
    QByteArray commands;
    QString lastError;

private:
    bool sendCommand(quint8 code);
    bool sendAddress(quint32 address);
    bool sendWithChecksum(QByteArray block);
    bool waitAck(int timeoutMs, const char *what = nullptr);
    bool writeRaw(const QByteArray &bytes);
    // Milliseconds that count bytes need on the wire (11 bits each), so
    // waits for long transfers still hold at low baud rates.
    int wireMs(qsizetype count) const;

    int baud = 115200;
};
