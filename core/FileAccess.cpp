#include "FileAccess.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <io.h>
#endif

namespace {

bool fail(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
    return false;
}

// Pushes what the system still holds for the file down to the disk, so a
// full disk shows here rather than after the rename.
bool syncToDisk(QFileDevice &file)
{
    const int fd = file.handle();
    if (fd < 0)
        return true;
#ifdef Q_OS_UNIX
    while (::fsync(fd) != 0) {
        if (errno == EINTR)
            continue;
        // Some file systems cannot sync at all; that is not a lost write.
        return errno == EINVAL || errno == ENOTSUP;
    }
    return true;
#elif defined(Q_OS_WIN)
    return ::_commit(fd) == 0;
#else
    return true;
#endif
}

} // namespace

QString FileAccess::notRegularFileReason()
{
    return QCoreApplication::translate("FileAccess", "không phải file thường");
}

bool FileAccess::openForReading(QFile &file, QString *reason, QIODevice::OpenMode mode)
{
    const QString path = file.fileName();
    const QFileInfo info(path);
    // Look before opening: opening some devices has effects of its own (a
    // serial port raises its modem lines).
    if (info.exists() && !info.isFile())
        return fail(reason, notRegularFileReason());
#ifdef Q_OS_UNIX
    // What was looked at may have been swapped since; a non-blocking open and
    // a second look at what was opened settle it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(reason, qt_error_string(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(reason, notRegularFileReason());
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(reason, file.errorString());
    }
    return true;
#else
    if (!file.open(mode))
        return fail(reason, file.errorString());
    return true;
#endif
}

bool FileAccess::writeWhole(const QString &path, const QByteArray &data, QString *reason)
{
    return writeStreamed(path, [&data](QIODevice &file) { return file.write(data) == data.size(); }, reason);
}

bool FileAccess::writeStreamed(const QString &path, const std::function<bool(QIODevice &)> &write, QString *reason)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return fail(reason, notRegularFileReason());

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(reason, file.errorString());
    // QSaveFile::commit does not report a failed flush of its buffer, so the
    // flush and the sync are checked here, before anything is renamed.
    if (!write(file) || !file.flush()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return fail(reason, error);
    }
    if (!syncToDisk(file)) {
        const QString error = qt_error_string(errno);
        file.cancelWriting();
        return fail(reason, error);
    }
    if (!file.commit())
        return fail(reason, file.errorString());
    return true;
}
