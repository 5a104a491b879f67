#pragma once

// armlink's "Removing" line as one regular expression, as a backtracking
// engine runs it: an oracle for the map reader's scan of these lines, on
// lines short enough for the engine to stay within its limits.

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <optional>

struct Removal {
    QString object;
    QString section;
    quint64 size = 0;
};

// The removed section a line names, when it is one with a size.
inline std::optional<Removal> removalByRegularExpression(const QByteArray &line)
{
    static const QRegularExpression re(QStringLiteral("^\\s+Removing (.+?)\\((.*)\\), \\((\\d+) bytes\\)\\.$"));
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(line));
    bool ok = false;
    const quint64 size = m.hasMatch() ? m.captured(3).toULongLong(&ok) : 0;
    if (!ok)
        return std::nullopt;
    return Removal{m.captured(1), m.captured(2), size};
}
