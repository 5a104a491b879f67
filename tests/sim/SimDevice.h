#pragma once

#include "SimTranscript.h"

#include <QByteArray>
#include <QList>
#include <QRecursiveMutex>
#include <QSerialPort>
#include <QString>

#include <functional>
#include <optional>

// One piece of what a simulated device sends: its bytes, sent delayMs after
// the piece before it (or after the host's bytes for the first); a piece
// with unplug set is the moment the device vanishes from the port.
struct SimReply
{
    QByteArray bytes;
    int delayMs = 0;
    bool unplug = false;
};
using SimReplies = QList<SimReply>;

// The serial line settings the host asked for, when an adapter knows them.
struct SimFraming
{
    int baud = 0;
    int dataBits = 8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    int stopBits = 1;
    QString text() const; // "115200 8E1"
};

// A simulated device on a serial port, as the adapters see it: bytes and
// control lines from the host in, replies out, plus a byte transcript.
// Adapters (the in-process SimSerialTransport, the pseudo-terminal server)
// call the host* functions; tests read the state through the subclass. All
// public functions are safe to call from any thread.
class SimDevice
{
public:
    virtual ~SimDevice() = default;

    SimReplies hostWrite(const QByteArray &bytes);
    SimReplies hostSetLines(std::optional<bool> dtr, std::optional<bool> rts);
    void hostFraming(const SimFraming &framing);

    // The device can be pulled off the port and put back.
    bool isPlugged() const;
    void unplug();
    void replug();

    SimTranscript transcript() const;
    void clearTranscript();
    void setTranscriptEnabled(bool on);

    // Receives every note (resets, jumps, line changes) as it happens.
    void setEventHandler(std::function<void(const QString &)> handler);

protected:
    virtual SimReplies handleBytes(const QByteArray &bytes) = 0;
    virtual SimReplies handleLines(std::optional<bool> dtr, std::optional<bool> rts) = 0;
    // Whether the device can make sense of bytes sent with this framing.
    virtual bool acceptsFraming(const SimFraming &framing) const = 0;

    void note(const QString &text);

    mutable QRecursiveMutex mutex;

private:
    void record(const SimReplies &replies);

    SimTranscript log;
    bool logging = true;
    bool plugged = true;
    std::optional<SimFraming> framing;
    std::function<void(const QString &)> eventHandler;
};
