#pragma once

// Limits on a process's address space, for tests that make memory run out.
// The address sanitizer reserves terabytes of address space for itself, so
// those tests skip in that build (KORVANE_ASAN is then defined).

#include <QFile>
#include <QtGlobal>

#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_ASAN 1
#endif
#endif

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>

// Limits the calling process to bytes of address space; in a child process
// modifier, the child alone.
inline void limitAddressSpace(quint64 bytes)
{
    const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    ::setrlimit(RLIMIT_AS, &limit);
}
#endif

#ifdef Q_OS_LINUX
// Leaves this process room for `room` more bytes of address space than it
// maps now, for one scope.
class AddressSpaceRoom
{
public:
    explicit AddressSpaceRoom(quint64 room)
    {
        getrlimit(RLIMIT_AS, &saved);
        QFile statm(QStringLiteral("/proc/self/statm"));
        const quint64 pages = statm.open(QIODevice::ReadOnly) ? statm.readAll().split(' ').value(0).toULongLong() : 0;
        rlimit small = saved;
        small.rlim_cur = rlim_t(pages * quint64(::sysconf(_SC_PAGESIZE)) + room);
        setrlimit(RLIMIT_AS, &small);
    }
    ~AddressSpaceRoom() { setrlimit(RLIMIT_AS, &saved); }
    AddressSpaceRoom(const AddressSpaceRoom &) = delete;
    AddressSpaceRoom &operator=(const AddressSpaceRoom &) = delete;

private:
    rlimit saved{};
};
#endif
