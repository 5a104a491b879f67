#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

class QFile;

// Opening and writing the files a user names. Both refuse anything but a
// regular file: a FIFO would block the caller in open(), a device such as
// /dev/zero would read without end, and renaming a new file over a device
// node would replace the node. On failure, reason holds a translated text
// for the "%2" of the caller's own "cannot open" or "cannot write" message.
namespace FileAccess {

// Opens file (constructed with its path) for reading with mode; never blocks
// on the open.
bool openForReading(QFile &file, QString *reason, QIODevice::OpenMode mode = QIODevice::ReadOnly);

// Puts data into path as a whole: written beside it, flushed and synced,
// then renamed over it, so a failure at any step leaves an earlier file as
// it was.
bool writeWhole(const QString &path, const QByteArray &data, QString *reason);

// The same for content that write puts into the file piece by piece, so
// that it need not be held whole first; write gives false when the file
// refused a piece.
bool writeStreamed(const QString &path, const std::function<bool(QIODevice &)> &write, QString *reason);

// The reason given for a path that is not a regular file.
QString notRegularFileReason();

} // namespace FileAccess
