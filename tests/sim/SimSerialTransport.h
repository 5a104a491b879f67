#pragma once

#include "SerialTransport.h"
#include "SimDevice.h"

#include <QElapsedTimer>

#include <deque>

// Optional model of the time bytes take on the wire: each byte needs
// bitsPerByte / baud seconds (the baud the host opened with), bytes in one
// direction queue behind each other, and the device's answer to each host
// write starts turnaroundUs after the write's last byte arrived.
struct SimWireModel
{
    bool enabled = false;
    int bitsPerByte = 11; // 8E1: start, 8 data, parity, stop
    int turnaroundUs = 0;
};

// ISerialTransport on a simulated device, in process: what the host writes
// reaches the device at once (or when the wire model says), the device's
// replies are read back with the same deadlines, trace lines and texts as
// the real transport; a device that vanishes closes the port, as it does
// there. DTR and RTS go to the device. Never blocks longer than
// a read's time-out; it sleeps until the moment the next byte is due,
// without polling. With virtual time set (before open), the transport runs
// on a clock of its own that only its waits advance: time-outs cost nothing
// and the wire model's timing is exact.
//
//     SimStm32Board board;
//     SimSerialTransport port(&board);
//     port.open("sim", 115200, QSerialPort::EvenParity);
//     port.write(QByteArray(1, 0x7F));
//     port.read(1, 500); // "\x79"
class SimSerialTransport : public ISerialTransport
{
public:
    explicit SimSerialTransport(SimDevice *device);

    void setWireModel(const SimWireModel &model) { wire = model; }
    void setVirtualTime(bool on) { virtualTime = on; }
    // An adapter without modem lines: setDtr and setRts fail.
    void setModemLines(bool available) { modemLines = available; }

    // Microseconds on this transport's clock (real or virtual).
    qint64 nowUs() const;
    qint64 bytesFromHost() const { return sentBytes; }
    qint64 bytesFromDevice() const { return receivedBytes; }
    qint64 hostWrites() const { return writes; }

    bool open(const QString &port, int baud, QSerialPort::Parity parity) override;
    void close() override;
    bool isOpen() const override;
    QString portName() const override;
    bool write(const QByteArray &data) override;
    QByteArray read(int count, int timeoutMs) override;
    void clearInput() override;
    bool setDtr(bool level) override;
    bool setRts(bool level) override;
    bool setBaudRate(int baud) override;
    QString errorString() const override;

    static QString traceBytes(const QByteArray &data);

private:
    struct Chunk
    {
        qint64 startUs = 0; // the first byte is due at startUs + byteUs
        QByteArray bytes;
        int taken = 0;
    };

    qint64 byteUs() const;
    void schedule(const SimReplies &replies, qint64 fromUs);
    int available(qint64 atUs) const;
    qint64 nextByteUs() const;
    QByteArray take(int count, qint64 atUs);
    void sleepUntil(qint64 us);
    bool unpluggedAt(qint64 us) const;
    void dropLostPort();
    bool setLine(bool isDtr, bool level);

    SimDevice *device;
    SimWireModel wire;
    bool virtualTime = false;
    bool modemLines = true;
    bool opened = false;
    bool lost = false; // closed because the device vanished, as the real transport does
    QString name;
    int baudRate = 0;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QString lastError;
    std::deque<Chunk> rx;
    qint64 txFreeUs = 0;
    qint64 rxFreeUs = 0;
    qint64 unplugUs = -1;
    QElapsedTimer clock;
    qint64 virtualUs = 0;
    qint64 sentBytes = 0;
    qint64 receivedBytes = 0;
    qint64 writes = 0;
};
