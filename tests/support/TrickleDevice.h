#pragma once

// A pipe-like device that hands out its bytes a few at a time, so a reader
// gets its lines in pieces.

#include <QByteArray>
#include <QIODevice>

#include <cstring>

class TrickleDevice : public QIODevice
{
public:
    explicit TrickleDevice(const QByteArray &bytes, int step = 7)
        : bytes(bytes)
        , step(step)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return bytes.size() - at + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin<qint64>(qMin<qint64>(maxSize, step), bytes.size() - at);
        memcpy(data, bytes.constData() + at, size_t(n));
        at += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray bytes;
    int step;
    qint64 at = 0;
};
