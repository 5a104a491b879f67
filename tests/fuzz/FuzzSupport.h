#pragma once

// Shared by the fuzz targets: a check that stops the run, and a hostile
// device behind the serial interface.

#include "SerialTransport.h"

#include <QByteArray>
#include <QString>

// Stops the fuzzer with the input that broke a contract.
inline void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Whatever the host sends, the answers are the fuzz bytes in order, and a
// read past their end times out at once.
class FuzzTransport : public ISerialTransport
{
public:
    explicit FuzzTransport(const QByteArray &bytes, bool open = false)
        : bytes(bytes)
        , opened(open)
    {
    }

    bool open(const QString &, int, QSerialPort::Parity) override { return opened = true; }
    void close() override { opened = false; }
    bool isOpen() const override { return opened; }
    QString portName() const override { return QStringLiteral("fuzz"); }
    bool write(const QByteArray &) override { return opened; }
    QByteArray read(int count, int) override
    {
        check(count >= 0);
        const QByteArray out = bytes.mid(at, count);
        at += out.size();
        check(out.size() <= count);
        if (out.size() < count)
            error = QStringLiteral("timeout");
        return out;
    }
    void clearInput() override {} // a hostile device keeps talking
    bool setDtr(bool) override { return opened; }
    bool setRts(bool) override { return opened; }
    bool setBaudRate(int) override { return opened; }
    QString errorString() const override { return error; }

    QByteArray bytes;
    qsizetype at = 0;
    bool opened = false;
    QString error;
};
