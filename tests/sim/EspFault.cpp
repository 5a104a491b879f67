/*
 * Turns the text of a fault into an EspFault by giving the shared parser a table of kind names and
 * a callback that stores the range-checked numbers; a fault comes back only if that parser reports
 * success.
 */
#include "EspFault.h"

#include "SimFaultText.h"

namespace {

const SimFaultKindName<EspFault::Kind> kindNames[] = {
    {EspFault::Kind::Drop, "drop"},       {EspFault::Kind::Foreign, "foreign"},
    {EspFault::Kind::Error, "error"},     {EspFault::Kind::Short, "short"},
    {EspFault::Kind::FlipFlash, "flip"},  {EspFault::Kind::SpiBusy, "spibusy"},
    {EspFault::Kind::Delay, "delay"},     {EspFault::Kind::Unplug, "unplug"},
};

} // namespace

std::optional<EspFault> EspFault::parse(const QString &spec, QString *error)
{
    EspFault f;
    const bool parsed = parseSimFaultText(
        spec, kindNames, &f.kind,
        [&f](const QString &key, qint64 v) {
            // An unknown key and a number out of range both end in the final else, so "nth=0" is
            // refused like a misspelt key. The -1 allowed for op and value is their default,
            // meaning not set.
            if (key == QLatin1String("op") && v >= -1 && v <= 0xFF)
                f.op = int(v);
            else if (key == QLatin1String("nth") && v >= 1 && v <= 1000000)
                f.nth = int(v);
            else if (key == QLatin1String("count") && v >= 0 && v <= 1000000)
                f.count = int(v);
            else if (key == QLatin1String("value") && v >= -1 && v <= 0xFFFF)
                f.value = int(v);
            else if (key == QLatin1String("addr") && v >= 0 && v <= 0xFFFFFFFF)
                f.address = quint32(v);
            else
                return false;
            return true;
        },
        error);
    return parsed ? std::optional<EspFault>(f) : std::nullopt;
}
