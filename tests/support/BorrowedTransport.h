#pragma once

#include "SerialTransport.h"

// Hands a back-end a transport that it may delete, while the test keeps the
// real one and its records. The back-end's trace hook reaches the real one.
class BorrowedTransport : public ISerialTransport
{
public:
    explicit BorrowedTransport(ISerialTransport *inner)
        : inner(inner)
    {
    }
    ~BorrowedTransport() override { inner->trace = nullptr; }

    bool open(const QString &port, int baud, QSerialPort::Parity parity) override
    {
        return sync()->open(port, baud, parity);
    }
    void close() override { sync()->close(); }
    bool isOpen() const override { return inner->isOpen(); }
    QString portName() const override { return inner->portName(); }
    bool write(const QByteArray &data) override { return sync()->write(data); }
    QByteArray read(int count, int timeoutMs) override { return sync()->read(count, timeoutMs); }
    void clearInput() override { sync()->clearInput(); }
    bool setDtr(bool level) override { return sync()->setDtr(level); }
    bool setRts(bool level) override { return sync()->setRts(level); }
    bool setBaudRate(int baud) override { return sync()->setBaudRate(baud); }
    QString errorString() const override { return inner->errorString(); }

private:
    ISerialTransport *sync()
    {
        inner->trace = trace;
        return inner;
    }
    ISerialTransport *inner;
};
