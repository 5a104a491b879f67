#pragma once

// The text form the simulators' fault switches share: "kind[,key=value...]",
// the kind a word from the switch's own table (any case), each value a
// decimal or 0x hex number.

#include <QString>
#include <QStringList>

#include <cstddef>

template <typename Kind>
struct SimFaultKindName
{
    Kind kind;
    const char *name;
};

// Sets kind from the first word and hands every setting to
// apply(key in lower case, value), which says whether it takes it. False,
// with the reason in error, on an unknown kind or a setting not taken.
template <typename Kind, std::size_t N, typename Apply>
bool parseSimFaultText(const QString &spec, const SimFaultKindName<Kind> (&names)[N], Kind *kind, Apply apply,
                       QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QStringList parts = spec.trimmed().split(QLatin1Char(','));
    const QString word = parts.first().trimmed();
    bool known = false;
    for (const SimFaultKindName<Kind> &k : names) {
        if (word.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0) {
            *kind = k.kind;
            known = true;
        }
    }
    if (!known)
        return fail(QStringLiteral("unknown fault kind '%1'").arg(word));

    for (int i = 1; i < parts.size(); ++i) {
        const QString part = parts.at(i).trimmed();
        const int eq = int(part.indexOf(QLatin1Char('=')));
        const QString text = part.mid(eq + 1);
        bool ok = eq >= 0;
        const qint64 value = !ok ? 0
                             : text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toLongLong(&ok, 16)
                                                                                         : text.toLongLong(&ok, 10);
        if (!ok || !apply(part.left(eq).toLower(), value))
            return fail(QStringLiteral("bad fault setting '%1'").arg(part));
    }
    return true;
}

// The name of kind in the table; empty when it has none.
template <typename Kind, std::size_t N>
QString simFaultKindName(const SimFaultKindName<Kind> (&names)[N], Kind kind)
{
    for (const SimFaultKindName<Kind> &k : names) {
        if (k.kind == kind)
            return QLatin1String(k.name);
    }
    return QString();
}
