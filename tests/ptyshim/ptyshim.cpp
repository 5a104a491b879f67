// Test-only preload library: makes the slave side of a pseudo-terminal
// behave like a serial adapter for the program it is loaded into. A pty
// drops the parity and stop-bit settings and refuses the modem-line ioctls;
// here the settings a program asks for are kept and read back, DTR and RTS
// can be set and read, and every change is reported to the simulator over
// the side channel of PtyShimProtocol.h.
//
// Built without sanitizers so that it loads into any process; in a
// sanitized process list it after the sanitizer runtime in LD_PRELOAD.

#include "PtyShimProtocol.h"

#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The kernel's termios2 (asm/termbits.h cannot be included beside termios.h).
struct termios2
{
    tcflag_t c_iflag;
    tcflag_t c_oflag;
    tcflag_t c_cflag;
    tcflag_t c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed;
    speed_t c_ospeed;
};

namespace {

using IoctlFn = int (*)(int, unsigned long, ...);
using TcGetFn = int (*)(int, struct termios *);
using TcSetFn = int (*)(int, int, const struct termios *);

constexpr tcflag_t kFramingBits = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR;
constexpr tcflag_t kOtherBaud = 0010000; // BOTHER

struct PtyState
{
    dev_t device = 0;
    bool used = false;
    bool framingKnown = false;
    tcflag_t framing = 0;
    unsigned baud = 0;
    int modem = 0;
    char lastFraming[200] = {};
};

PtyState states[64];
pthread_mutex_t stateLock = PTHREAD_MUTEX_INITIALIZER;
int channel = -1;

IoctlFn realIoctl()
{
    static IoctlFn fn = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "ioctl"));
    return fn;
}

TcGetFn realTcgetattr()
{
    static TcGetFn fn = reinterpret_cast<TcGetFn>(dlsym(RTLD_NEXT, "tcgetattr"));
    return fn;
}

TcSetFn realTcsetattr()
{
    static TcSetFn fn = reinterpret_cast<TcSetFn>(dlsym(RTLD_NEXT, "tcsetattr"));
    return fn;
}

// Unix98 pty slaves have the major numbers 136 to 143.
bool ptySlave(int fd, dev_t *device)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned m = major(st.st_rdev);
    if (m < 136 || m > 143)
        return false;
    *device = st.st_rdev;
    return true;
}

PtyState *stateFor(dev_t device)
{
    PtyState *freeSlot = nullptr;
    for (PtyState &s : states) {
        if (s.used && s.device == device)
            return &s;
        if (!s.used && !freeSlot)
            freeSlot = &s;
    }
    if (freeSlot) {
        *freeSlot = PtyState();
        freeSlot->used = true;
        freeSlot->device = device;
    }
    return freeSlot;
}

void ttyPath(int fd, char *out, size_t size)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, out, size - 1);
    out[n > 0 ? n : 0] = '\0';
}

unsigned baudOf(speed_t code)
{
    static const struct
    {
        speed_t code;
        unsigned baud;
    } table[] = {
        {B1200, 1200},       {B2400, 2400},       {B4800, 4800},       {B9600, 9600},
        {B19200, 19200},     {B38400, 38400},     {B57600, 57600},     {B115200, 115200},
        {B230400, 230400},   {B460800, 460800},   {B500000, 500000},   {B576000, 576000},
        {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000}, {B1500000, 1500000},
        {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000}, {B3500000, 3500000},
        {B4000000, 4000000},
    };
    for (const auto &e : table) {
        if (e.code == code)
            return e.baud;
    }
    return 0;
}

// Sends one report and waits for the simulator's acknowledgement, so that
// the change is applied before the program goes on. Quietly does nothing
// without a simulator.
void report(const char *message)
{
    const char *path = std::getenv(KORVANE_PTYSHIM_SOCKET_ENV);
    if (!path || !*path)
        return;
    if (channel < 0) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (std::strlen(path) >= sizeof addr.sun_path)
            return;
        std::strcpy(addr.sun_path, path);
        channel = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (channel < 0)
            return;
        if (connect(channel, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            close(channel);
            channel = -1;
            return;
        }
    }
    bool ok = send(channel, message, std::strlen(message), MSG_NOSIGNAL) >= 0;
    if (ok) {
        pollfd p{channel, POLLIN, 0};
        char ack = 0;
        ok = poll(&p, 1, 2000) > 0 && recv(channel, &ack, 1, 0) == 1;
    }
    if (!ok) {
        close(channel);
        channel = -1;
    }
}

void reportFraming(int fd, PtyState *s)
{
    const tcflag_t f = s->framing;
    const int bits = (f & CSIZE) == CS5 ? 5 : (f & CSIZE) == CS6 ? 6 : (f & CSIZE) == CS7 ? 7 : 8;
    const char *parity = "none";
    if (f & PARENB) {
        if (f & CMSPAR)
            parity = (f & PARODD) ? "mark" : "space";
        else
            parity = (f & PARODD) ? "odd" : "even";
    }
    char tty[128];
    ttyPath(fd, tty, sizeof tty);
    char message[200];
    std::snprintf(message, sizeof message, "framing tty=%s baud=%u bits=%d parity=%s stop=%d", tty,
                  s->baud, bits, parity, (f & CSTOPB) ? 2 : 1);
    if (std::strcmp(message, s->lastFraming) == 0)
        return;
    std::strcpy(s->lastFraming, message);
    report(message);
}

void reportLines(int fd, const PtyState *s)
{
    char tty[128];
    ttyPath(fd, tty, sizeof tty);
    char message[200];
    std::snprintf(message, sizeof message, "lines tty=%s dtr=%d rts=%d", tty,
                  (s->modem & TIOCM_DTR) ? 1 : 0, (s->modem & TIOCM_RTS) ? 1 : 0);
    report(message);
}

void remember(int fd, tcflag_t cflag, unsigned baud)
{
    dev_t device;
    if (!ptySlave(fd, &device))
        return;
    pthread_mutex_lock(&stateLock);
    if (PtyState *s = stateFor(device)) {
        s->framing = cflag & kFramingBits;
        s->framingKnown = true;
        if (baud)
            s->baud = baud;
        reportFraming(fd, s);
    }
    pthread_mutex_unlock(&stateLock);
}

void restore(int fd, tcflag_t *cflag)
{
    dev_t device;
    if (!ptySlave(fd, &device))
        return;
    pthread_mutex_lock(&stateLock);
    const PtyState *s = stateFor(device);
    if (s && s->framingKnown)
        *cflag = (*cflag & ~kFramingBits) | s->framing;
    pthread_mutex_unlock(&stateLock);
}

bool modemIoctl(int fd, unsigned long request, int *arg)
{
    dev_t device;
    if (!ptySlave(fd, &device))
        return false;
    pthread_mutex_lock(&stateLock);
    PtyState *s = stateFor(device);
    if (s) {
        const int lines = TIOCM_DTR | TIOCM_RTS;
        if (request == TIOCMGET) {
            *arg = s->modem | TIOCM_DSR | TIOCM_CTS | TIOCM_CAR;
        } else {
            if (request == TIOCMSET)
                s->modem = *arg & lines;
            else if (request == TIOCMBIS)
                s->modem |= *arg & lines;
            else
                s->modem &= ~(*arg & lines);
            reportLines(fd, s);
        }
    }
    pthread_mutex_unlock(&stateLock);
    return s != nullptr;
}

} // namespace

extern "C" {

int tcgetattr(int fd, struct termios *t) noexcept
{
    const int rc = realTcgetattr()(fd, t);
    if (rc == 0)
        restore(fd, &t->c_cflag);
    return rc;
}

int tcsetattr(int fd, int action, const struct termios *t) noexcept
{
    dev_t device;
    if (!t || !ptySlave(fd, &device))
        return realTcsetattr()(fd, action, t);
    // glibc reads a pty's settings back and fails when the kernel dropped
    // the parity or character size; hand it what the pty will keep.
    struct termios kept = *t;
    kept.c_cflag = (kept.c_cflag & ~(CSIZE | PARENB | PARODD | CMSPAR)) | CS8;
    const int rc = realTcsetattr()(fd, action, &kept);
    if (rc == 0)
        remember(fd, t->c_cflag, baudOf(cfgetospeed(t)));
    return rc;
}

int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);

    switch (request) {
    case TIOCMGET:
    case TIOCMSET:
    case TIOCMBIS:
    case TIOCMBIC:
        if (modemIoctl(fd, request, static_cast<int *>(arg)))
            return 0;
        break;
    case TCGETS:
    case TCGETS2: {
        const int rc = realIoctl()(fd, request, arg);
        // c_cflag is the third field of both termios layouts.
        if (rc == 0)
            restore(fd, &static_cast<termios2 *>(arg)->c_cflag);
        return rc;
    }
    case TCSETS:
    case TCSETSW:
    case TCSETSF:
    case TCSETS2:
    case TCSETSW2:
    case TCSETSF2: {
        const int rc = realIoctl()(fd, request, arg);
        if (rc == 0) {
            const termios2 *t = static_cast<const termios2 *>(arg);
            const bool two = request == TCSETS2 || request == TCSETSW2 || request == TCSETSF2;
            const unsigned baud = two && (t->c_cflag & CBAUD) == kOtherBaud
                                      ? t->c_ospeed
                                      : baudOf(t->c_cflag & CBAUD);
            remember(fd, t->c_cflag, baud);
        }
        return rc;
    }
    default:
        break;
    }
    return realIoctl()(fd, request, arg);
}

} // extern "C"
