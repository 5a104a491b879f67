/*
 * Collects the instance ids of the USB devices present now through SetupAPI and lets
 * devicesFromInstanceIds pick out the known probes.
 */
#include "StLinkProbe.h"

#include <qt_windows.h>
#include <setupapi.h>

namespace StLinkProbe {

namespace {

constexpr DWORD kInstanceIdChars = 512;

QStringList presentUsbInstanceIds()
{
    QStringList ids;
    const HDEVINFO devices = SetupDiGetClassDevsW(nullptr, L"USB", nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return ids;
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA info;
        ZeroMemory(&info, sizeof(info));
        // SetupAPI refuses the structure unless its size is filled in before the call.
        info.cbSize = sizeof(SP_DEVINFO_DATA);
        if (!SetupDiEnumDeviceInfo(devices, index, &info))
            break;
        wchar_t id[kInstanceIdChars];
        // An id that cannot be read, such as one too long for the buffer, costs only that device.
        if (!SetupDiGetDeviceInstanceIdW(devices, &info, id, kInstanceIdChars, nullptr))
            continue;
        ids.append(QString::fromWCharArray(id));
    }
    SetupDiDestroyDeviceInfoList(devices);
    return ids;
}

} // namespace

QList<StLinkUsbDevice> presentDevices()
{
    return devicesFromInstanceIds(presentUsbInstanceIds());
}

} // namespace StLinkProbe
