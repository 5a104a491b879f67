#pragma once

// File-system faults for tests: a disk that runs out of room, and files that
// are not regular files (a FIFO, a device node). Linux only; elsewhere the
// tests that need them skip.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

// Lowers the file size limit for one scope: writes past it fail the way a
// full disk makes them fail. It holds for every thread of the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = bytes;
        previous = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved{};
    void (*previous)(int) = nullptr;
};

// A folder with room for `room` more bytes beside one small file put there
// first: a tmpfs mounted on a temporary folder where the test may mount one
// (as root), else a temporary folder whose files are cut at `room` bytes by a
// file size limit while a Fault from fault() lives.
class FullDisk
{
public:
    explicit FullDisk(qint64 room)
        : room(room)
    {
        const QByteArray where = QFile::encodeName(folder.path());
        // tmpfs counts whole pages; the small file takes one.
        const QByteArray options = "size=" + QByteArray::number(room + 4096);
        mounted = ::geteuid() == 0 && ::mount("tmpfs", where.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~FullDisk()
    {
        if (mounted)
            ::umount2(QFile::encodeName(folder.path()).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool isTmpfs() const { return mounted; }
    // The system's reason for a write the fault stops, as a message shows it.
    QString reason() const
    {
        return mounted ? QStringLiteral("No space left on device") : QString::fromLocal8Bit(std::strerror(EFBIG));
    }
    QString filePath(const QString &name) const { return folder.filePath(name); }
    QStringList files() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }

    // Nothing on a tmpfs, which is full by itself; a file size limit else.
    struct Fault {
        std::optional<FileSizeLimit> limit;
    };
    std::unique_ptr<Fault> fault() const
    {
        auto f = std::make_unique<Fault>();
        if (!mounted)
            f->limit.emplace(rlim_t(room));
        return f;
    }

private:
    QTemporaryDir folder;
    qint64 room;
    bool mounted = false;
};

// A FIFO handed to code that must refuse it. Code that opens it anyway
// blocks in open() until a writer comes; after patienceMs the guard becomes
// that writer (again and again, until the guard ends), so the code reads an
// end of file and the test ends with a failure instead of hanging.
class GuardedFifo
{
public:
    explicit GuardedFifo(const QString &path, int patienceMs = 20000)
        : fifoPath(path)
    {
        made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        if (made)
            guard = std::thread([this, patienceMs] { watch(patienceMs); });
    }
    ~GuardedFifo()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_all();
        if (guard.joinable())
            guard.join();
        QFile::remove(fifoPath);
    }
    GuardedFifo(const GuardedFifo &) = delete;
    GuardedFifo &operator=(const GuardedFifo &) = delete;

    bool isMade() const { return made; }
    const QString &path() const { return fifoPath; }
    // Something had the FIFO open for reading when the guard's patience ran out.
    bool rescued() const { return wasRescued; }

private:
    void watch(int patienceMs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (wake.wait_for(lock, std::chrono::milliseconds(patienceMs), [this] { return stop; }))
            return;
        const QByteArray where = QFile::encodeName(fifoPath);
        while (!wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return stop; })) {
            // Opening the writing end succeeds only while a reader is there.
            const int fd = ::open(where.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                wasRescued = true;
                ::close(fd);
            }
        }
    }

    QString fifoPath;
    bool made = false;
    std::atomic<bool> wasRescued{false};
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread guard;
};

// A character device node like /dev/null, made in a test's own folder so that
// code which wrongly replaces it harms nothing. Needs root.
inline bool makeDeviceNode(const QString &path)
{
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
}

// The file at path is still the kind of node it was made as.
inline bool isCharDevice(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

inline bool isFifo(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// A save target that is not a regular file, as a test row names it: "fifo"
// (guarded, see above) or "device" (a device node, which needs root).
class SpecialTarget
{
public:
    SpecialTarget(const QString &kind, const QString &path)
        : targetPath(path)
    {
        if (kind == QLatin1String("fifo")) {
            fifo.emplace(path);
            made = fifo->isMade();
        } else {
            made = makeDeviceNode(path);
        }
    }

    bool isMade() const { return made; }
    // Something opened the FIFO and blocked on it.
    bool blockedAnOpen() const { return fifo && fifo->rescued(); }
    // The node is still what it was made as, not replaced by a plain file.
    bool isIntact() const { return fifo ? isFifo(targetPath) : isCharDevice(targetPath); }

private:
    QString targetPath;
    std::optional<GuardedFifo> fifo;
    bool made = false;
};
#endif
