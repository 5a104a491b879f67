/*
 * Collects name and value pairs from a line first, and only when none is kept scans it again for
 * bare numbers, which are named by their position among those kept.
 */
#pragma once

// The line grammar as two regular expressions, matched globally, as a
// backtracking engine runs them: an oracle for LineValueParser on short
// lines, where the engine stays within its limits.

#include "LineValueParser.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <cmath>

inline QList<LineValue> lineValuesByRegularExpressions(const QByteArray &line)
{
    static const QString num = QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?");
    // The lookahead stops backtracking from settling for part of a malformed number: a=1.2.3 gives
    // nothing, where 1.2 or 1 would otherwise match.
    static const QRegularExpression named(QStringLiteral("([A-Za-z_][A-Za-z0-9_ .\\-\\[\\]]*?)\\s*[:=]\\s*(") + num
                                          + QStringLiteral(")(?![\\d.])"));
    // The lookbehind skips digits inside a word, so ADC1 20 gives just 20.
    static const QRegularExpression bare(QStringLiteral("(?<![\\w.])") + num + QStringLiteral("(?![\\d.])"));

    const QString text = QString::fromUtf8(line);
    QList<LineValue> out;
    for (auto it = named.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bool ok = false;
        const double v = m.captured(2).toDouble(&ok);
        const QString name = m.captured(1).trimmed();
        bool known = false;
        // The first kept value of a name wins: a=1 a=2 gives 1. An overflowing 1e999 is dropped
        // and leaves its name free.
        for (const LineValue &x : out)
            known = known || x.name == name;
        if (ok && std::isfinite(v) && !name.isEmpty() && !known)
            out.append(LineValue{name, v});
    }
    if (!out.isEmpty())
        return out;
    int position = 0;
    for (auto it = bare.globalMatch(text); it.hasNext();) {
        bool ok = false;
        const double v = it.next().captured(0).toDouble(&ok);
        if (ok && std::isfinite(v))
            out.append(LineValue{LineValueParser::positionalName(position++), v});
    }
    return out;
}
