#include "FileAccess.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

#ifdef Q_OS_UNIX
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

// Why a step of a save failed, from the errno that was cleared before it.
// Qt drops the reason when a write gets only part of its bytes onto the
// disk (a full disk, a file size limit) and says "Unknown error"; errno
// still holds the system's own.
QString stepFailure(int error, const QFileDevice &file)
{
    if (error == 0)
        return file.errorString();
#ifdef Q_OS_WIN
    // There writes fail through the Windows API and only _commit sets errno,
    // leaving the system's own code for GetLastError, which -1 reads.
    return qt_error_string(-1);
#else
    return qt_error_string(error);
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
    errno = 0;
    if (!write(file) || !file.flush() || !syncToDisk(file)) {
        const QString error = stepFailure(errno, file);
        file.cancelWriting();
        return fail(reason, error);
    }
    errno = 0;
    if (!file.commit())
        return fail(reason, stepFailure(errno, file));
    return true;
}
