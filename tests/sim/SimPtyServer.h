#pragma once

#include "SimDevice.h"
#include "SimSerialTransport.h"

#include <QHash>
#include <QString>

#include <deque>

// Serves a simulated device on a pseudo-terminal: what a host writes to the
// slave side goes to the device, the device's replies come back on it at
// their due times. Control lines and framing arrive over the preload shim's
// side channel (tests/ptyshim), when one is listened on; a host that cannot
// use the shim (a Node program) sends the same messages, one per line, on a
// stream socket. With a wire model the bytes take their time at the baud
// the host set, both ways. Linux only.
class SimPtyServer
{
public:
    explicit SimPtyServer(SimDevice *device);
    ~SimPtyServer();

    bool open(QString *error);
    QString slavePath() const { return slave; }
    bool listenForLines(const QString &socketPath, QString *error);
    bool listenForStreamLines(const QString &socketPath, QString *error);
    // Bits per byte and the device's turnaround; only the baud the host set
    // counts, so bytes before the first framing message take no time.
    void setWireModel(const SimWireModel &model) { wire = model; }

    // Serves until stop(); stop() is safe to call from a signal handler.
    void run();
    void stop();

private:
    struct Pending
    {
        qint64 dueUs = 0;
        QByteArray bytes;
        bool unplug = false;
    };

    struct Inbound
    {
        qint64 dueUs = 0; // when the chunk's last byte has reached the device
        QByteArray bytes;
    };

    qint64 nowUs() const;
    qint64 byteUs(qint64 count) const;
    bool listenOn(const QString &path, int type, int &fd, QString *error);
    void readHost();
    void deliverInbound(bool all);
    void schedule(const SimReplies &replies, qint64 fromUs = -1);
    void releaseDue();
    void flushOutput();
    void handleMessage(int client, const QByteArray &message);
    void readClient(int fd, bool stream);
    void pullPlug();

    SimDevice *device;
    QString slave;
    QString socketPath;
    QString streamPath;
    int masterFd = -1;
    int slaveFd = -1;
    int listenFd = -1;
    int streamListenFd = -1;
    int stopPipe[2] = {-1, -1};
    QList<int> clients;
    QList<int> streamClients;
    QHash<int, QByteArray> streamInput;
    std::deque<Pending> pending;
    std::deque<Inbound> inbound;
    qint64 lastDueUs = 0;
    qint64 rxFreeUs = 0;
    qint64 txFreeUs = 0;
    QByteArray output;
    SimWireModel wire;
    int baud = 0;
};
