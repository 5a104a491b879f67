/*
 * Plays a flash back-end without hardware: operations are logged as text in calls and end with a
 * result the test has set up. The chip operations pass through begin(), which logs the call and
 * decides whether it fails, and then answer(), which turns that into the returned bool. The
 * connected flag is shared state that a failure or a started program can clear, and this affects
 * the operations after it.
 */
#include "FakeBackend.h"

#include "Util.h"

namespace {

QString imageText(const MemoryImage &image)
{
    return QStringLiteral("%1 %2").arg(util::hex32(image.minAddress()), QString::number(image.totalBytes()));
}

} // namespace

// The log is copied out because calls dies with the object. Both pointers are optional, but their
// targets must outlive it.
FakeBackend::~FakeBackend()
{
    if (destroyed)
        ++*destroyed;
    if (callsAtDestruction)
        *callsAtDestruction = calls;
}

QByteArray FakeBackend::bytesAt(quint32 address, quint32 length)
{
    QByteArray out(qsizetype(length), Qt::Uninitialized);
    // Widened to 64 bits before adding, so a range that passes 0xFFFFFFFF does not wrap to 0.
    for (quint32 i = 0; i < length; ++i)
        out[qsizetype(i)] = byteAt(quint64(address) + i);
    return out;
}

void FakeBackend::setTrace(bool on)
{
    FlashBackend::setTrace(on);
    calls << QStringLiteral("setTrace %1").arg(int(on));
}

void FakeBackend::disconnectChip()
{
    calls << QStringLiteral("disconnectChip");
    connected = false;
}

QString FakeBackend::infoText() const
{
    return connected ? info : QStringLiteral("Chưa kết nối");
}

// Gives the failure text, or nullopt to go ahead. Refused calls are logged too, and the hook runs
// before the checks so that it can change their outcome. A scripted failure wins over a missing
// connection, which wins over a cancel.
std::optional<QString> FakeBackend::begin(const QString &operation, const QString &details)
{
    calls << (details.isEmpty() ? operation : operation + QLatin1Char(' ') + details);
    if (onCall)
        onCall(*this, operation);
    if (failures.contains(operation))
        return failures.value(operation);
    if (!connected)
        return notConnectedText();
    if (isCancelled())
        return cancelledText();
    return std::nullopt;
}

bool FakeBackend::answer(const std::optional<QString> &failure)
{
    if (!failure)
        return true;
    // Applies to whatever failure begin() reported, a cancel included.
    if (dropLinkOnFailure)
        connected = false;
    return fail(*failure);
}

bool FakeBackend::erase(EraseMode mode, const MemoryImage *image)
{
    // Indexed by mode, so the order must match the EraseMode values 0 to 2.
    static const char *const names[] = {"auto", "mass", "none"};
    return answer(begin(QStringLiteral("erase"),
                        QStringLiteral("%1 %2").arg(QLatin1String(names[mode]),
                                                    image ? imageText(*image) : QStringLiteral("-"))));
}

bool FakeBackend::eraseRange(quint32 address, quint32 length)
{
    return answer(begin(QStringLiteral("eraseRange"),
                        QStringLiteral("%1 %2").arg(util::hex32(address), QString::number(length))));
}

bool FakeBackend::write(const MemoryImage &image)
{
    // Kept before the outcome is known, so a refused write is recorded as well.
    lastWritten = image;
    return answer(begin(QStringLiteral("write"), imageText(image)));
}

bool FakeBackend::verify(const MemoryImage &image)
{
    lastVerified = image;
    return answer(begin(QStringLiteral("verify"), imageText(image)));
}

bool FakeBackend::read(quint32 address, quint32 length, QByteArray &out)
{
    const std::optional<QString> failure =
        begin(QStringLiteral("read"), QStringLiteral("%1 %2").arg(util::hex32(address), QString::number(length)));
    if (failure)
        return answer(failure);
    // A short read still reports success: length 256 with readShortBy 16 gives 240 bytes. The cut
    // is capped at length, which leaves an empty result.
    out = bytesAt(address, length - quint32(qMin<qint64>(readShortBy, length)));
    return true;
}

bool FakeBackend::go(quint32 address)
{
    if (!answer(begin(QStringLiteral("go"), util::hex32(address))))
        return false;
    // Reached only after success, so this call returns true and a later one finds no connection.
    if (startReleasesLink)
        connected = false;
    return true;
}

bool FakeBackend::runApp()
{
    if (!answer(begin(QStringLiteral("runApp"))))
        return false;
    if (startReleasesLink)
        connected = false;
    return true;
}

bool FakeBackend::unprotectRead()
{
    return answer(begin(QStringLiteral("unprotectRead")));
}

bool FakeBackend::unprotectWrite()
{
    return answer(begin(QStringLiteral("unprotectWrite")));
}
