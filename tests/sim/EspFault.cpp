#include "EspFault.h"

#include <QStringList>

namespace {

struct KindName
{
    EspFault::Kind kind;
    const char *name;
};

const KindName kindNames[] = {
    {EspFault::Kind::Drop, "drop"},       {EspFault::Kind::Foreign, "foreign"},
    {EspFault::Kind::Error, "error"},     {EspFault::Kind::Short, "short"},
    {EspFault::Kind::FlipFlash, "flip"},  {EspFault::Kind::SpiBusy, "spibusy"},
};

bool number(const QString &text, qint64 *out)
{
    bool ok = false;
    const qint64 v = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toLongLong(&ok, 16)
                                                                               : text.toLongLong(&ok, 10);
    if (ok)
        *out = v;
    return ok;
}

std::optional<EspFault> fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return std::nullopt;
}

} // namespace

std::optional<EspFault> EspFault::parse(const QString &spec, QString *error)
{
    const QStringList parts = spec.trimmed().split(QLatin1Char(','));
    EspFault f;
    bool known = false;
    for (const KindName &k : kindNames) {
        if (parts.first().trimmed().compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0) {
            f.kind = k.kind;
            known = true;
        }
    }
    if (!known)
        return fail(error, QStringLiteral("unknown fault kind '%1'").arg(parts.first().trimmed()));

    for (int i = 1; i < parts.size(); ++i) {
        const QString part = parts.at(i).trimmed();
        const int eq = part.indexOf(QLatin1Char('='));
        const QString key = part.left(eq).toLower();
        qint64 v = 0;
        if (eq < 0 || !number(part.mid(eq + 1), &v))
            return fail(error, QStringLiteral("bad fault setting '%1'").arg(part));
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
            return fail(error, QStringLiteral("bad fault setting '%1'").arg(part));
    }
    return f;
}
