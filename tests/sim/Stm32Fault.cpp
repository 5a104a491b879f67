/*
 * Converts a fault to and from its one-line text form. Both directions share the kindNames table,
 * so a new kind needs an entry there. The splitting of the text is left to parseSimFaultText,
 * while the callback here decides which keys and ranges are valid.
 */
#include "Stm32Fault.h"

#include "SimFaultText.h"

#include <QStringList>

#include <climits>

namespace {

const SimFaultKindName<Stm32Fault::Kind> kindNames[] = {
    {Stm32Fault::Kind::Nack, "nack"},
    {Stm32Fault::Kind::Silence, "silence"},
    {Stm32Fault::Kind::WrongByte, "wrongbyte"},
    {Stm32Fault::Kind::ShortReply, "short"},
    {Stm32Fault::Kind::Delay, "delay"},
    {Stm32Fault::Kind::Unplug, "unplug"},
};

} // namespace

std::optional<Stm32Fault> Stm32Fault::parse(const QString &spec, QString *error)
{
    Stm32Fault f;
    const bool parsed = parseSimFaultText(
        spec, kindNames, &f.kind,
        [&f](const QString &key, qint64 v) {
            // Ranges are checked on the 64-bit value before it is narrowed to int. A known key
            // with a value out of range falls through to the last branch and is rejected just like
            // an unknown key.
            if (key == QLatin1String("cmd") && v >= -1 && v <= 0xFF)
                f.command = int(v);
            else if (key == QLatin1String("stage") && v >= -1 && v <= 3)
                f.stage = int(v);
            else if (key == QLatin1String("nth") && v >= 1 && v <= INT_MAX)
                f.nth = int(v);
            else if (key == QLatin1String("count") && v >= 0 && v <= INT_MAX)
                f.count = int(v);
            else if (key == QLatin1String("ms") && v >= 0 && v <= INT_MAX)
                f.delayMs = int(v);
            else if (key == QLatin1String("value") && v >= -1 && v <= 0xFFFF)
                f.value = int(v);
            else
                return false;
            return true;
        },
        error);
    return parsed ? std::optional<Stm32Fault>(f) : std::nullopt;
}

QString Stm32Fault::toString() const
{
    // Negative fields are left out because -1 is their default. Command 7 is padded to cmd=0x07,
    // and ms appears only for Delay.
    QStringList parts{simFaultKindName(kindNames, kind)};
    if (command >= 0)
        parts << QStringLiteral("cmd=0x%1").arg(command, 2, 16, QLatin1Char('0'));
    if (stage >= 0)
        parts << QStringLiteral("stage=%1").arg(stage);
    parts << QStringLiteral("nth=%1").arg(nth) << QStringLiteral("count=%1").arg(count);
    if (kind == Kind::Delay)
        parts << QStringLiteral("ms=%1").arg(delayMs);
    if (value >= 0)
        parts << QStringLiteral("value=%1").arg(value);
    return parts.join(QLatin1Char(','));
}
