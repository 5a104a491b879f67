#include "Stm32Fault.h"

#include <QStringList>

namespace {

struct KindName
{
    Stm32Fault::Kind kind;
    const char *name;
};

const KindName kindNames[] = {
    {Stm32Fault::Kind::Nack, "nack"},
    {Stm32Fault::Kind::Silence, "silence"},
    {Stm32Fault::Kind::WrongByte, "wrongbyte"},
    {Stm32Fault::Kind::ShortReply, "short"},
    {Stm32Fault::Kind::Delay, "delay"},
    {Stm32Fault::Kind::Unplug, "unplug"},
};

bool number(const QString &text, int *out)
{
    bool ok = false;
    const int v = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                      ? text.mid(2).toInt(&ok, 16)
                      : text.toInt(&ok, 10);
    if (ok)
        *out = v;
    return ok;
}

std::optional<Stm32Fault> fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return std::nullopt;
}

} // namespace

std::optional<Stm32Fault> Stm32Fault::parse(const QString &spec, QString *error)
{
    const QStringList parts = spec.trimmed().split(QLatin1Char(','));
    Stm32Fault f;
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
        int v = 0;
        if (eq < 0 || !number(part.mid(eq + 1), &v))
            return fail(error, QStringLiteral("bad fault setting '%1'").arg(part));
        if (key == QLatin1String("cmd") && v >= -1 && v <= 0xFF)
            f.command = v;
        else if (key == QLatin1String("stage") && v >= -1 && v <= 3)
            f.stage = v;
        else if (key == QLatin1String("nth") && v >= 1)
            f.nth = v;
        else if (key == QLatin1String("count") && v >= 0)
            f.count = v;
        else if (key == QLatin1String("ms") && v >= 0)
            f.delayMs = v;
        else if (key == QLatin1String("value") && v >= -1 && v <= 0xFFFF)
            f.value = v;
        else
            return fail(error, QStringLiteral("bad fault setting '%1'").arg(part));
    }
    return f;
}

QString Stm32Fault::toString() const
{
    QString name;
    for (const KindName &k : kindNames) {
        if (k.kind == kind)
            name = QLatin1String(k.name);
    }
    QStringList parts{name};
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
