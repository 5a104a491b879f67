#include "StLinkProbe.h"

#include <QDir>
#include <QFile>

namespace StLinkProbe {

namespace {

QString readAttribute(const QString &folder, const char *name)
{
    QFile file(folder + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.read(64)).trimmed();
}

} // namespace

// Each USB device folder carries idVendor and idProduct; interface folders
// (1-2:1.0) do not, so only whole devices count, as on Windows. Their ids are
// spelled as Windows instance ids so that one matcher serves both systems.
QList<StLinkUsbDevice> presentDevicesIn(const QString &sysfsRoot)
{
    QStringList ids;
    const QDir root(sysfsRoot);
    const QStringList entries = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        const QString folder = root.filePath(entry);
        const QString vid = readAttribute(folder, "idVendor");
        const QString pid = readAttribute(folder, "idProduct");
        if (vid.size() != 4 || pid.size() != 4)
            continue;
        ids.append(QStringLiteral("USB\\VID_%1&PID_%2\\%3").arg(vid, pid, entry));
    }
    return devicesFromInstanceIds(ids);
}

QList<StLinkUsbDevice> presentDevices()
{
    return presentDevicesIn(QStringLiteral("/sys/bus/usb/devices"));
}

} // namespace StLinkProbe
