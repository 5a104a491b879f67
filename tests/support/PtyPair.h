#pragma once

// A pseudo-terminal for tests that play a serial device: the program opens
// the slave by name, the test reads and writes the master. The test keeps
// the slave open itself (raw), so the master stays readable while the
// program has the port closed; closing the master hangs the slave up, as an
// unplugged adapter would.

#include <QByteArray>
#include <QString>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

class PtyPair
{
public:
    PtyPair()
    {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            master = slave = -1;
            return;
        }
        slaveName = QString::fromLocal8Bit(name);
        termios tio{};
        ::tcgetattr(slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    }
    ~PtyPair()
    {
        closeMaster();
        if (slave >= 0)
            ::close(slave);
    }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool ok() const { return master >= 0; }

    // Writes all of bytes (blocking while the line is full).
    bool send(const QByteArray &bytes) const
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    // Whatever the program has written by now.
    QByteArray drain() const
    {
        QByteArray out;
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0)
                return out;
            char buf[4096];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                return out;
            out.append(buf, qsizetype(n));
        }
    }

    void closeMaster()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }

    QString slaveName;

private:
    int master = -1;
    int slave = -1;
};
#else
// Other systems have no pseudo-terminal for these tests.
class PtyPair
{
public:
    bool ok() const { return false; }
    bool send(const QByteArray &) const { return false; }
    QByteArray drain() const { return {}; }
    void closeMaster() {}
    QString slaveName;
};
#endif
