/*
 * Lists the serial ports by combining Qt's own list with the names in the registry's SERIALCOMM
 * key. readSerialComm fills the names and reports how the read went; nativePorts passes both lists
 * and that state to mergePresent, whose result it returns.
 */
#include "PortEnumerator.h"

#include <qt_windows.h>

namespace PortEnumerator {

namespace {

constexpr DWORD kValueNameChars = 256;
constexpr DWORD kValueDataBytes = 128;

// Reads the REG_SZ values of HARDWARE\DEVICEMAP\SERIALCOMM: one present port each.
PresentListState readSerialComm(QStringList &names)
{
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE,
                                      &key);
    // A key that does not exist is reported apart from one that could not be opened, so the merge
    // can tell the two cases apart.
    if (opened == ERROR_FILE_NOT_FOUND)
        return PresentListState::Missing;
    if (opened != ERROR_SUCCESS)
        return PresentListState::Unreadable;

    for (DWORD index = 0;; ++index) {
        wchar_t valueName[kValueNameChars];
        // RegEnumValueW overwrites both sizes, so they are set afresh for each value. This one
        // counts characters, dataBytes counts bytes.
        DWORD valueNameChars = kValueNameChars;
        BYTE data[kValueDataBytes];
        DWORD dataBytes = kValueDataBytes;
        DWORD type = 0;
        const LONG status = RegEnumValueW(key, index, valueName, &valueNameChars, nullptr, &type, data, &dataBytes);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        // A value too long for the buffer (ERROR_MORE_DATA) or of another type is skipped.
        if (status != ERROR_SUCCESS || type != REG_SZ)
            continue;
        const qsizetype chars = qsizetype(qMin(dataBytes, kValueDataBytes) / sizeof(wchar_t));
        names.append(QString::fromWCharArray(reinterpret_cast<const wchar_t *>(data), chars));
    }
    RegCloseKey(key);
    return PresentListState::Read;
}

} // namespace

QList<PortEntry> nativePorts()
{
    const QList<PortEntry> reported = reportedPorts();
    QStringList names;
    const PresentListState state = readSerialComm(names);
    return mergePresent(reported, state, names);
}

} // namespace PortEnumerator
