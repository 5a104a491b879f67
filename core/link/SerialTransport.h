#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QSerialPort>
#include <QString>

#include <functional>
#include <memory>

// The byte-level serial interface the chip protocols are written against.
// Blocking calls only: reads have a deadline and return what arrived.
class ISerialTransport
{
public:
    virtual ~ISerialTransport() = default;

    virtual bool open(const QString &port, int baud, QSerialPort::Parity parity) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual QString portName() const = 0;
    virtual bool write(const QByteArray &data) = 0;
    virtual QByteArray read(int count, int timeoutMs) = 0;
    virtual void clearInput() = 0;
    virtual bool setDtr(bool level) = 0;
    virtual bool setRts(bool level) = 0;
    virtual bool setBaudRate(int baud) = 0;
    virtual QString errorString() const = 0;

    // One line per write, per non-empty read and per control-line change.
    std::function<void(const QString &line)> trace;
};

// ISerialTransport over QSerialPort, living on the thread that opens it.
// When the port's device vanishes (a USB adapter unplugged) the transport
// closes the port itself: isOpen() turns false, and until the next open
// every call names that loss instead of a closed port.
class QtSerialTransport : public ISerialTransport
{
    Q_DECLARE_TR_FUNCTIONS(QtSerialTransport)

public:
    QtSerialTransport() = default;
    ~QtSerialTransport() override;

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

    // "TX"/"RX" trace text: at most 64 hex pairs, then the count not shown.
    static QString traceBytes(const QByteArray &data);
    // Blanks trimmed, the "\\.\" device prefix dropped, "com7" -> "COM7".
    static QString cleanPortName(const QString &name);

private:
    void dropPort();
    bool deviceGone(QSerialPort::SerialPortError ioError);

    std::unique_ptr<QSerialPort> serialPort;
    QString lastError;
    QString openedName; // QSerialPort::portName() drops "/dev/" on Unix
    bool lost = false;  // the port was closed because its device vanished
};
