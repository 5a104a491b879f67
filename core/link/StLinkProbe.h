#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One ST-LINK probe seen on the USB bus.
struct StLinkUsbDevice {
    quint16 pid = 0;
    QString model;
};

// Which ST-LINK probes are plugged in now, from the system's USB device list,
// without running the external programmer.
namespace StLinkProbe {

// The model of an ST-LINK product id (vendor 0x0483), or empty.
QString modelName(quint16 pid);

// A USB device instance id of the form USB\VID_0483&PID_xxxx\... naming a
// known ST-LINK; interfaces of composite devices (…&MI_nn) do not match.
std::optional<StLinkUsbDevice> matchInstanceId(const QString &instanceId);

// The known ST-LINKs among the ids, in the given order (duplicates kept).
QList<StLinkUsbDevice> devicesFromInstanceIds(const QStringList &instanceIds);

// The probes attached now, in the order the system enumerates them.
QList<StLinkUsbDevice> presentDevices();

#ifndef Q_OS_WIN
// The same, read from a sysfs USB device folder (normally /sys/bus/usb/devices).
QList<StLinkUsbDevice> presentDevicesIn(const QString &sysfsRoot);
#endif

} // namespace StLinkProbe
