#pragma once

#include "SerialTransport.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>

// An in-memory ISerialTransport for protocol tests. Each write is recorded
// and handed to `device`, whose answer is queued for the following reads;
// `replies` is an alternative: one queued answer per write, in order.
// Reads never wait: what is queued is returned at once, and a short read
// sets a time-out text like the real transport.
class ScriptedTransport : public ISerialTransport
{
public:
    std::function<QByteArray(const QByteArray &written)> device;
    QList<QByteArray> replies;
    QList<QByteArray> writes;
    QList<int> readTimeouts;
    QStringList events; // "DTR=1", "RTS=0", "clear", "open", "close"
    QByteArray pending;
    bool opened = true;
    bool failDtr = false;
    bool failRts = false;
    bool failWrites = false;
    bool failOpen = false;
    QString lastError;

    QByteArray written() const
    {
        QByteArray all;
        for (const QByteArray &w : writes)
            all += w;
        return all;
    }

    bool open(const QString &, int, QSerialPort::Parity) override
    {
        events.append(QStringLiteral("open"));
        if (failOpen) {
            lastError = QStringLiteral("no such port");
            return false;
        }
        opened = true;
        return true;
    }
    void close() override
    {
        opened = false;
        events.append(QStringLiteral("close"));
    }
    bool isOpen() const override { return opened; }
    QString portName() const override { return QStringLiteral("scripted"); }
    bool write(const QByteArray &data) override
    {
        if (!opened || failWrites) {
            lastError = QStringLiteral("write refused");
            return false;
        }
        if (trace)
            trace(QLatin1String("TX ") + QtSerialTransport::traceBytes(data));
        writes.append(data);
        if (device)
            pending += device(data);
        else if (!replies.isEmpty())
            pending += replies.takeFirst();
        return true;
    }
    QByteArray read(int count, int timeoutMs) override
    {
        readTimeouts.append(timeoutMs);
        if (!opened) {
            lastError = QStringLiteral("Cổng chưa mở");
            return QByteArray();
        }
        const QByteArray got = pending.left(count);
        pending.remove(0, got.size());
        if (trace && !got.isEmpty())
            trace(QLatin1String("RX ") + QtSerialTransport::traceBytes(got));
        if (got.size() < count)
            lastError = QStringLiteral("Timeout: nhận %1/%2 byte sau %3 ms")
                            .arg(QString::number(got.size()), QString::number(count), QString::number(timeoutMs));
        return got;
    }
    void clearInput() override
    {
        pending.clear();
        events.append(QStringLiteral("clear"));
    }
    bool setDtr(bool level) override
    {
        events.append(QStringLiteral("DTR=%1").arg(level ? 1 : 0));
        return !failDtr;
    }
    bool setRts(bool level) override
    {
        events.append(QStringLiteral("RTS=%1").arg(level ? 1 : 0));
        return !failRts;
    }
    bool setBaudRate(int) override { return true; }
    QString errorString() const override { return lastError; }
};

