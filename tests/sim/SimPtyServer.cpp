/*
 * Runs one poll loop that carries bytes between a pseudo-terminal and a simulated device, holding
 * each reply back until it is due. Host bytes go from the master descriptor to the device, by way
 * of the inbound queue when the wire model is on. The replies wait in the pending queue, move to
 * the output buffer and are written to the master. Socket clients change control lines and framing
 * from within the same loop, so the queues need no lock. The terminal and the sockets have to be
 * opened before the loop starts, since it opens none itself.
 */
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
#include <tuple>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Starts on first use and is shared by the servers of the process, so due times count from that
// moment and not from a server's construction.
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
    // Non-blocking, so that a write from a signal handler cannot hang on a full pipe.
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        stopPipe[0] = stopPipe[1] = -1;
}

SimPtyServer::~SimPtyServer()
{
    for (int fd : clients + streamClients)
        ::close(fd);
    for (int fd : {masterFd, slaveFd, listenFd, streamListenFd, stopPipe[0], stopPipe[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
    // A path is recorded only after listening succeeded, so a socket file this server failed to
    // bind is not removed here.
    for (const QString &path : {socketPath, streamPath}) {
        if (!path.isEmpty())
            ::unlink(path.toLocal8Bit().constData());
    }
}

qint64 SimPtyServer::nowUs() const
{
    return serverClock().nsecsElapsed() / 1000;
}

qint64 SimPtyServer::byteUs(qint64 count) const
{
    if (!wire.enabled || baud <= 0)
        return 0;
    // Divides once for the whole count, which keeps the rounding loss under a microsecond per
    // chunk: 256 bytes of 11 bits at 115200 baud give 24444 us, where 256 single bytes of 95 us
    // would give 24320.
    return count * wire.bitsPerByte * 1000000 / baud;
}

// On failure the descriptors opened so far stay in the members, and the destructor closes them.
bool SimPtyServer::open(QString *error)
{
    // The slave can be opened only once grantpt and unlockpt have succeeded on the master.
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

bool SimPtyServer::listenOn(const QString &path, int type, int &fd, QString *error)
{
    const QByteArray native = path.toLocal8Bit();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero, which the zeroed addr already supplies;
    // hence >= and not >.
    if (size_t(native.size()) >= sizeof addr.sun_path) {
        *error = QStringLiteral("socket path too long: %1").arg(path);
        return false;
    }
    // A socket file left at the path would make bind fail, so it is unlinked before the new socket
    // is bound.
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    ::unlink(native.constData());
    fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
        *error = systemError();
        return false;
    }
    return true;
}

bool SimPtyServer::listenForLines(const QString &path, QString *error)
{
    // SOCK_SEQPACKET keeps message boundaries: one recv gives one message, with no separator
    // needed.
    if (!listenOn(path, SOCK_SEQPACKET, listenFd, error))
        return false;
    socketPath = path;
    return true;
}

bool SimPtyServer::listenForStreamLines(const QString &path, QString *error)
{
    // A stream has no message boundaries, so readClient splits this kind at newlines.
    if (!listenOn(path, SOCK_STREAM, streamListenFd, error))
        return false;
    streamPath = path;
    return true;
}

void SimPtyServer::stop()
{
    const char c = 'q';
    // run() never reads this byte, so the pipe stays readable and a stop that comes before run()
    // still ends it at once.
    if (stopPipe[1] >= 0)
        (void)!::write(stopPipe[1], &c, 1);
}

void SimPtyServer::run()
{
    for (;;) {
        // Rebuilt each round, because clients come and go and the master is closed when the device
        // is unplugged. An index noted below is valid only while its descriptor is open.
        QList<pollfd> fds;
        fds.append({stopPipe[0], POLLIN, 0});
        const int masterIndex = int(fds.size());
        // POLLOUT is asked for only while output waits; an idle terminal is nearly always writable
        // and would keep the loop spinning.
        if (masterFd >= 0)
            fds.append({masterFd, short(POLLIN | (output.isEmpty() ? 0 : POLLOUT)), 0});
        const int listenIndex = int(fds.size());
        if (listenFd >= 0)
            fds.append({listenFd, POLLIN, 0});
        const int streamListenIndex = int(fds.size());
        if (streamListenFd >= 0)
            fds.append({streamListenFd, POLLIN, 0});
        const int clientIndex = int(fds.size());
        for (int fd : clients)
            fds.append({fd, POLLIN, 0});
        for (int fd : streamClients)
            fds.append({fd, POLLIN, 0});

        // Microseconds, so that a modelled wire keeps its pace.
        qint64 due = -1;
        // Due times never decrease within either queue, so the two fronts are enough to find the
        // next moment to wake.
        if (!pending.empty())
            due = pending.front().dueUs;
        if (!inbound.empty())
            due = due < 0 ? inbound.front().dueUs : qMin(due, inbound.front().dueUs);
        timespec wait{};
        if (due >= 0) {
            // An overdue entry gives a zero wait, not a negative one. 1500250 us become 1 s and
            // 500250000 ns.
            const qint64 us = qMax<qint64>(0, due - nowUs());
            wait.tv_sec = time_t(us / 1000000);
            wait.tv_nsec = long(us % 1000000) * 1000;
        }
        // After EINTR the revents are still zero, so the round goes on as if the wait had run out.
        if (::ppoll(fds.data(), nfds_t(fds.size()), due >= 0 ? &wait : nullptr, nullptr) < 0 && errno != EINTR)
            return;
        if (fds.at(0).revents)
            return;

        if (masterFd >= 0 && (fds.at(masterIndex).revents & POLLIN))
            readHost();
        // A client accepted here is not in fds yet; it is polled from the next round on.
        for (const auto &[index, fd, list] : {std::tuple{listenIndex, listenFd, &clients},
                                              std::tuple{streamListenIndex, streamListenFd, &streamClients}}) {
            if (fd >= 0 && (fds.at(index).revents & POLLIN)) {
                const int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0)
                    list->append(c);
            }
        }
        const int packetClients = int(clients.size());
        for (int i = clientIndex; i < fds.size(); ++i) {
            if (fds.at(i).revents)
                readClient(fds.at(i).fd, i - clientIndex >= packetClients);
        }
        // Delivery comes first, so that replies already due can still leave in this round's flush.
        deliverInbound(false);
        releaseDue();
        flushOutput();
    }
}

void SimPtyServer::readClient(int fd, bool stream)
{
    char buf[512];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // End of stream and errors end the client alike. Its partial input must go too, as the system
    // may give the same descriptor number to a later client.
    if (n <= 0) {
        ::close(fd);
        clients.removeOne(fd);
        streamClients.removeOne(fd);
        streamInput.remove(fd);
        return;
    }
    if (!stream) {
        handleMessage(fd, QByteArray(buf, int(n)));
        return;
    }
    // The reference stays valid through the loop because handleMessage does not touch streamInput.
    QByteArray &input = streamInput[fd];
    input.append(buf, int(n));
    int nl = 0;
    // One recv may hold several messages or part of one: "a\nb" handles "a" and keeps "b" until
    // its newline comes.
    while ((nl = input.indexOf('\n')) >= 0) {
        const QByteArray message = input.left(nl);
        input.remove(0, nl + 1);
        handleMessage(fd, message);
    }
}

void SimPtyServer::readHost()
{
    char buf[65536];
    // The master is non-blocking, so the loop ends once it is drained. masterFd is tested again
    // each time because schedule may pull the plug and close it.
    while (masterFd >= 0) {
        const ssize_t n = ::read(masterFd, buf, sizeof buf);
        if (n <= 0)
            return;
        const QByteArray bytes(buf, int(n));
        if (!wire.enabled) {
            schedule(device->hostWrite(bytes));
            continue;
        }
        // The bytes queue behind those still on the wire.
        rxFreeUs = qMax(rxFreeUs, nowUs()) + byteUs(n);
        // A chunk is due when its last byte has arrived. In this class rx is the host-to-device
        // direction and tx the way back, the reverse of SimSerialTransport.
        inbound.push_back({rxFreeUs, bytes});
    }
}

void SimPtyServer::deliverInbound(bool all)
{
    const qint64 now = nowUs();
    while (!inbound.empty() && (all || inbound.front().dueUs <= now)) {
        // Copied and popped before the device sees it, since an unplug among the replies clears
        // this queue.
        const Inbound chunk = inbound.front();
        inbound.pop_front();
        // Counting from the due time keeps the loop's lateness out of the reply: a chunk due at
        // 1000 and handled at 1040 with a turnaround of 500 answers from 1500. A chunk forced out
        // early counts from now instead.
        schedule(device->hostWrite(chunk.bytes), qMin(chunk.dueUs, now) + wire.turnaroundUs);
    }
}

void SimPtyServer::schedule(const SimReplies &replies, qint64 fromUs)
{
    qint64 t = fromUs >= 0 ? fromUs : nowUs();
    for (const SimReply &r : replies) {
        // Replies keep their order: a delayed one holds back those after it.
        t = qMax(t + qint64(r.delayMs) * 1000, lastDueUs);
        // An unplug sends no bytes and so takes no wire time, but it still waits for the replies
        // before it.
        if (wire.enabled && !r.unplug) {
            txFreeUs = qMax(txFreeUs, t) + byteUs(r.bytes.size());
            t = txFreeUs;
        }
        lastDueUs = t;
        pending.push_back({t, r.bytes, r.unplug});
        // Replies listed after an unplug are dropped.
        if (r.unplug)
            break;
    }
    releaseDue();
}

void SimPtyServer::releaseDue()
{
    const qint64 now = nowUs();
    while (!pending.empty() && pending.front().dueUs <= now) {
        const Pending p = pending.front();
        pending.pop_front();
        // Bytes released ahead of the unplug are offered to the terminal before it closes.
        // pullPlug empties the queue, so the loop must not go on.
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
        // What the terminal does not take stays in output, and run() then waits for POLLOUT.
        if (n <= 0)
            return;
        output.remove(0, int(n));
    }
}

void SimPtyServer::pullPlug()
{
    // The adapter vanishes: the slave side hangs up and its path goes away.
    pending.clear();
    inbound.clear();
    output.clear();
    // The -1 makes the loop, readHost and flushOutput pass over the terminal, while the sockets
    // are still served.
    for (int *fd : {&masterFd, &slaveFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    device->unplug();
}

// Takes a word and key=value pairs, such as "lines tty=/dev/pts/3 dtr=1 rts=0". A message for
// another terminal changes nothing but is acknowledged as well.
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
        // Forces out chunks that are still on the modelled wire, so the device sees them under the
        // old lines and framing.
        deliverInbound(true);
        if (words.first() == QLatin1String("lines")) {
            // Both lines are set by each message; a missing value counts as not asserted.
            schedule(device->hostSetLines(values.value(QStringLiteral("dtr")) == QLatin1String("1"),
                                          values.value(QStringLiteral("rts")) == QLatin1String("1")));
        } else if (words.first() == QLatin1String("framing")) {
            SimFraming f;
            // A missing or malformed number becomes 0, and a baud of 0 makes byteUs return no
            // time.
            f.baud = values.value(QStringLiteral("baud")).toInt();
            f.dataBits = values.value(QStringLiteral("bits")).toInt();
            f.stopBits = values.value(QStringLiteral("stop")).toInt();
            const QString parity = values.value(QStringLiteral("parity"));
            f.parity = parity == QLatin1String("even")   ? QSerialPort::EvenParity
                       : parity == QLatin1String("odd")  ? QSerialPort::OddParity
                       : parity == QLatin1String("mark") ? QSerialPort::MarkParity
                       : parity == QLatin1String("space") ? QSerialPort::SpaceParity
                                                          : QSerialPort::NoParity;
            baud = f.baud;
            device->hostFraming(f);
        }
    }
    // Sent only after the device has seen the change, so a client that waits for it knows the
    // change is in force. MSG_NOSIGNAL keeps a client that has gone from raising SIGPIPE.
    const char ack = 'k';
    (void)!::send(client, &ack, 1, MSG_NOSIGNAL);
}
