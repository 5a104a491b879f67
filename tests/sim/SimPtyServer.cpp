#include "SimPtyServer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QElapsedTimer &serverClock()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer;
}

} // namespace

SimPtyServer::SimPtyServer(SimDevice *d) : device(d)
{
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        stopPipe[0] = stopPipe[1] = -1;
}

SimPtyServer::~SimPtyServer()
{
    for (int fd : clients)
        ::close(fd);
    for (int fd : {masterFd, slaveFd, listenFd, stopPipe[0], stopPipe[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
    if (!socketPath.isEmpty())
        ::unlink(socketPath.toLocal8Bit().constData());
}

qint64 SimPtyServer::nowMs() const
{
    return serverClock().elapsed();
}

bool SimPtyServer::open(QString *error)
{
    masterFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (masterFd < 0 || ::grantpt(masterFd) != 0 || ::unlockpt(masterFd) != 0) {
        *error = systemError();
        return false;
    }
    char name[128] = {};
    if (::ptsname_r(masterFd, name, sizeof name) != 0) {
        *error = systemError();
        return false;
    }
    slave = QString::fromLocal8Bit(name);
    // Holding the slave open keeps the master readable while no host is
    // attached; raw mode keeps the line discipline from echoing or mapping.
    slaveFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (slaveFd < 0 || ::tcgetattr(slaveFd, &tio) != 0) {
        *error = systemError();
        return false;
    }
    ::cfmakeraw(&tio);
    ::tcsetattr(slaveFd, TCSANOW, &tio);
    ::fcntl(masterFd, F_SETFL, ::fcntl(masterFd, F_GETFL) | O_NONBLOCK);
    return true;
}

bool SimPtyServer::listenForLines(const QString &path, QString *error)
{
    const QByteArray native = path.toLocal8Bit();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (size_t(native.size()) >= sizeof addr.sun_path) {
        *error = QStringLiteral("socket path too long: %1").arg(path);
        return false;
    }
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    ::unlink(native.constData());
    listenFd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || ::listen(listenFd, 8) != 0) {
        *error = systemError();
        return false;
    }
    socketPath = path;
    return true;
}

void SimPtyServer::stop()
{
    const char c = 'q';
    if (stopPipe[1] >= 0)
        (void)!::write(stopPipe[1], &c, 1);
}

void SimPtyServer::run()
{
    for (;;) {
        QList<pollfd> fds;
        fds.append({stopPipe[0], POLLIN, 0});
        const int masterIndex = int(fds.size());
        if (masterFd >= 0)
            fds.append({masterFd, short(POLLIN | (output.isEmpty() ? 0 : POLLOUT)), 0});
        const int listenIndex = int(fds.size());
        if (listenFd >= 0)
            fds.append({listenFd, POLLIN, 0});
        const int clientIndex = int(fds.size());
        for (int fd : clients)
            fds.append({fd, POLLIN, 0});

        int timeout = -1;
        if (!pending.empty())
            timeout = int(qMax<qint64>(0, pending.front().dueMs - nowMs()));
        if (::poll(fds.data(), nfds_t(fds.size()), timeout) < 0 && errno != EINTR)
            return;
        if (fds.at(0).revents)
            return;

        if (masterFd >= 0 && (fds.at(masterIndex).revents & POLLIN))
            readHost();
        if (listenFd >= 0 && (fds.at(listenIndex).revents & POLLIN)) {
            const int c = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0)
                clients.append(c);
        }
        for (int i = clientIndex; i < fds.size(); ++i) {
            if (!fds.at(i).revents)
                continue;
            const int fd = fds.at(i).fd;
            char buf[512];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                ::close(fd);
                clients.removeOne(fd);
                continue;
            }
            handleMessage(fd, QByteArray(buf, int(n)));
        }
        releaseDue();
        flushOutput();
    }
}

void SimPtyServer::readHost()
{
    char buf[65536];
    while (masterFd >= 0) {
        const ssize_t n = ::read(masterFd, buf, sizeof buf);
        if (n <= 0)
            return;
        schedule(device->hostWrite(QByteArray(buf, int(n))));
    }
}

void SimPtyServer::schedule(const SimReplies &replies)
{
    qint64 t = nowMs();
    for (const SimReply &r : replies) {
        // Replies keep their order: a delayed one holds back those after it.
        t = qMax(t + r.delayMs, lastDueMs);
        lastDueMs = t;
        pending.push_back({t, r.bytes, r.unplug});
        if (r.unplug)
            break;
    }
    releaseDue();
}

void SimPtyServer::releaseDue()
{
    const qint64 now = nowMs();
    while (!pending.empty() && pending.front().dueMs <= now) {
        const Pending p = pending.front();
        pending.pop_front();
        if (p.unplug) {
            flushOutput();
            pullPlug();
            return;
        }
        output += p.bytes;
    }
}

void SimPtyServer::flushOutput()
{
    while (masterFd >= 0 && !output.isEmpty()) {
        const ssize_t n = ::write(masterFd, output.constData(), size_t(output.size()));
        if (n <= 0)
            return;
        output.remove(0, int(n));
    }
}

void SimPtyServer::pullPlug()
{
    // The adapter vanishes: the slave side hangs up and its path goes away.
    pending.clear();
    output.clear();
    for (int *fd : {&masterFd, &slaveFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    device->unplug();
}

void SimPtyServer::handleMessage(int client, const QByteArray &message)
{
    const QStringList words = QString::fromUtf8(message).simplified().split(QLatin1Char(' '));
    QHash<QString, QString> values;
    for (const QString &w : words.mid(1)) {
        const int eq = w.indexOf(QLatin1Char('='));
        if (eq > 0)
            values.insert(w.left(eq), w.mid(eq + 1));
    }
    if (values.value(QStringLiteral("tty")) == slave) {
        // Bytes the host wrote before changing a line reach the device first.
        readHost();
        if (words.first() == QLatin1String("lines")) {
            schedule(device->hostSetLines(values.value(QStringLiteral("dtr")) == QLatin1String("1"),
                                          values.value(QStringLiteral("rts")) == QLatin1String("1")));
        } else if (words.first() == QLatin1String("framing")) {
            SimFraming f;
            f.baud = values.value(QStringLiteral("baud")).toInt();
            f.dataBits = values.value(QStringLiteral("bits")).toInt();
            f.stopBits = values.value(QStringLiteral("stop")).toInt();
            const QString parity = values.value(QStringLiteral("parity"));
            f.parity = parity == QLatin1String("even")   ? QSerialPort::EvenParity
                       : parity == QLatin1String("odd")  ? QSerialPort::OddParity
                       : parity == QLatin1String("mark") ? QSerialPort::MarkParity
                       : parity == QLatin1String("space") ? QSerialPort::SpaceParity
                                                          : QSerialPort::NoParity;
            device->hostFraming(f);
        }
    }
    const char ack = 'k';
    (void)!::send(client, &ack, 1, MSG_NOSIGNAL);
}
