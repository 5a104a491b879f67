// Any bytes as a received line: the values are finite, named ones have a
// name, positional ones count up from Data 1; on lines short enough for a
// backtracking engine the result equals the two regular expressions'.

#include "LineValueParser.h"

#include <QRegularExpression>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

QList<LineValue> byRegularExpressions(const QByteArray &line)
{
    static const QString num = QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?");
    static const QRegularExpression named(QStringLiteral("([A-Za-z_][A-Za-z0-9_ .\\-\\[\\]]*?)\\s*[:=]\\s*(") + num
                                          + QStringLiteral(")(?![\\d.])"));
    static const QRegularExpression bare(QStringLiteral("(?<![\\w.])") + num + QStringLiteral("(?![\\d.])"));
    const QString text = QString::fromUtf8(line);
    QList<LineValue> out;
    for (auto it = named.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bool ok = false;
        const double v = m.captured(2).toDouble(&ok);
        const QString name = m.captured(1).trimmed();
        bool known = false;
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray line(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<LineValue> values = LineValueParser::parse(line);
    const bool positional = !values.isEmpty() && values.constFirst().name == LineValueParser::positionalName(0);
    for (qsizetype i = 0; i < values.size(); ++i) {
        check(std::isfinite(values.at(i).value));
        check(!values.at(i).name.isEmpty());
        if (positional)
            check(values.at(i).name == LineValueParser::positionalName(int(i)));
    }
    if (size <= 256) {
        const QList<LineValue> expected = byRegularExpressions(line);
        check(expected.size() == values.size());
        for (qsizetype i = 0; i < values.size(); ++i) {
            check(expected.at(i).name == values.at(i).name);
            check(expected.at(i).value == values.at(i).value);
        }
    }
    return 0;
}
