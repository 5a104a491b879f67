#pragma once

#include "SimDevice.h"

#include <QString>

#include <deque>

// Serves a simulated device on a pseudo-terminal: what a host writes to the
// slave side goes to the device, the device's replies come back on it at
// their due times. Control lines and framing arrive over the preload shim's
// side channel (tests/ptyshim), when one is listened on. Linux only.
class SimPtyServer
{
public:
    explicit SimPtyServer(SimDevice *device);
    ~SimPtyServer();

    bool open(QString *error);
    QString slavePath() const { return slave; }
    bool listenForLines(const QString &socketPath, QString *error);

    // Serves until stop(); stop() is safe to call from a signal handler.
    void run();
    void stop();

private:
    struct Pending
    {
        qint64 dueMs = 0;
        QByteArray bytes;
        bool unplug = false;
    };

    qint64 nowMs() const;
    void readHost();
    void schedule(const SimReplies &replies);
    void releaseDue();
    void flushOutput();
    void handleMessage(int client, const QByteArray &message);
    void pullPlug();

    SimDevice *device;
    QString slave;
    QString socketPath;
    int masterFd = -1;
    int slaveFd = -1;
    int listenFd = -1;
    int stopPipe[2] = {-1, -1};
    QList<int> clients;
    std::deque<Pending> pending;
    qint64 lastDueMs = 0;
    QByteArray output;
};
