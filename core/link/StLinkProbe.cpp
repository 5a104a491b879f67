/*
 * Recognises ST-LINK probes in a list of USB instance ids. devicesFromInstanceIds hands each id to
 * matchInstanceId, which extracts the product id and looks it up through modelName; ids that fail
 * either step are left out.
 */
#include "StLinkProbe.h"

#include <QRegularExpression>

namespace StLinkProbe {

namespace {

struct Model {
    quint16 pid;
    const char *name;
};

// A product id absent from this table is not reported at all, because matchInstanceId takes an
// empty model name as no match.
constexpr Model kModels[] = {
    {0x3744, "ST-LINK/V1"},   {0x3748, "ST-LINK/V2"},         {0x374A, "ST-LINK/V2-1"},
    {0x374B, "ST-LINK/V2-1"}, {0x3752, "ST-LINK/V2-1"},       {0x374D, "STLINK-V3 (loader)"},
    {0x374E, "STLINK-V3"},    {0x374F, "STLINK-V3"},          {0x3753, "STLINK-V3"},
    {0x3754, "STLINK-V3"},    {0x3757, "STLINK-V3PWR"},
};

} // namespace

QString modelName(quint16 pid)
{
    for (const Model &m : kModels) {
        if (m.pid == pid)
            return QString::fromLatin1(m.name);
    }
    return QString();
}

std::optional<StLinkUsbDevice> matchInstanceId(const QString &instanceId)
{
    // Static, so the pattern is built once. "USB\VID_0483&PID_374B\123" captures "374B".
    static const QRegularExpression re(QStringLiteral("^USB\\\\VID_0483&PID_([0-9A-F]{4})\\\\"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(instanceId);
    if (!m.hasMatch())
        return std::nullopt;
    // Four hex digits fit 16 bits, so the conversion needs no check.
    const quint16 pid = quint16(m.captured(1).toUShort(nullptr, 16));
    const QString model = modelName(pid);
    if (model.isEmpty())
        return std::nullopt;
    return StLinkUsbDevice{pid, model};
}

QList<StLinkUsbDevice> devicesFromInstanceIds(const QStringList &instanceIds)
{
    QList<StLinkUsbDevice> devices;
    for (const QString &id : instanceIds) {
        if (const std::optional<StLinkUsbDevice> device = matchInstanceId(id))
            devices.append(*device);
    }
    return devices;
}

} // namespace StLinkProbe
