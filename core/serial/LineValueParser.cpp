#include "LineValueParser.h"

#include <QSet>
#include <QStringView>

#include <cmath>

// The grammar, in regular-expression terms (ASCII classes):
//   number  [-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?  not followed by a digit or point
//   named   ([A-Za-z_][A-Za-z0-9_ .\-\[\]]*?)\s*[:=]\s*(number)
//   bare    number not preceded by a word character or point
// Backtracking engines take time quadratic in a long digit run that ends in
// a cut-short number and give up on long lines; this scanner decides each
// candidate from the run's end instead, with the same results.

namespace {

bool isDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

bool isLetter(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isWordOrPoint(char16_t c)
{
    return isLetter(c) || isDigit(c) || c == '_' || c == '.';
}

bool isLabelStart(char16_t c)
{
    return isLetter(c) || c == '_';
}

bool isLabelChar(char16_t c)
{
    return isLetter(c) || isDigit(c) || c == '_' || c == ' ' || c == '.' || c == '-' || c == '[' || c == ']';
}

// \s without Unicode properties: blank, TAB, LF, VT, FF, CR.
bool isSpace(char16_t c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isSign(char16_t c)
{
    return c == '+' || c == '-';
}

class Scanner
{
public:
    explicit Scanner(const QString &text)
        : s(reinterpret_cast<const char16_t *>(text.utf16()))
        , n(text.size())
    {
    }

    char16_t at(qsizetype i) const { return i < n ? s[i] : 0; }

    qsizetype digitsEnd(qsizetype i) const
    {
        while (i < n && isDigit(s[i]))
            ++i;
        return i;
    }

    // End of the number that starts at i, or -1 when no number starting
    // there can be taken without being followed by a digit or a point.
    qsizetype numberEnd(qsizetype i) const
    {
        qsizetype p = i;
        if (isSign(at(p)))
            ++p;
        qsizetype mantissaEnd;
        if (isDigit(at(p))) {
            mantissaEnd = digitsEnd(p);
            if (at(mantissaEnd) == '.')
                mantissaEnd = digitsEnd(mantissaEnd + 1);
        } else if (at(p) == '.' && isDigit(at(p + 1))) {
            mantissaEnd = digitsEnd(p + 1);
        } else {
            return -1;
        }
        const char16_t next = at(mantissaEnd);
        if (next == 'e' || next == 'E') {
            qsizetype e = mantissaEnd + 1;
            if (isSign(at(e)))
                ++e;
            if (isDigit(at(e))) {
                const qsizetype exponentEnd = digitsEnd(e);
                if (at(exponentEnd) != '.')
                    return exponentEnd;
            }
            // Without its exponent the number is followed by a letter.
            return mantissaEnd;
        }
        // A longer digit run would only end in the same place, a shorter
        // one inside digits: a point after the number leaves nothing.
        return next == '.' ? -1 : mantissaEnd;
    }

    qsizetype skipSpace(qsizetype i) const
    {
        while (i < n && isSpace(s[i]))
            ++i;
        return i;
    }

    bool toValue(qsizetype from, qsizetype to, double *value) const
    {
        bool ok = false;
        const double v = QStringView(s + from, to - from).toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return false;
        *value = v;
        return true;
    }

    QString text(qsizetype from, qsizetype to) const
    {
        return QString(reinterpret_cast<const QChar *>(s + from), to - from);
    }

    const char16_t *s;
    qsizetype n;
};

// The first occurrence of a name wins; a set takes over from the list scan
// once a line holds many names.
class NameFilter
{
public:
    bool isNew(const QList<LineValue> &values, const QString &name)
    {
        if (values.size() < kListScanLimit) {
            for (const LineValue &v : values) {
                if (v.name == name)
                    return false;
            }
            return true;
        }
        if (names.isEmpty()) {
            for (const LineValue &v : values)
                names.insert(v.name);
        }
        if (names.contains(name))
            return false;
        names.insert(name);
        return true;
    }

private:
    static constexpr qsizetype kListScanLimit = 8;
    QSet<QString> names;
};

QList<LineValue> namedValues(const Scanner &sc)
{
    QList<LineValue> values;
    NameFilter filter;
    qsizetype i = 0;
    while (i < sc.n) {
        if (!isLabelStart(sc.s[i])) {
            ++i;
            continue;
        }
        // The label is lazy, but the blanks before the separator are the
        // only label characters it may leave out (and trimming drops them):
        // every label end inside this run leads to the same separator.
        qsizetype runEnd = i + 1;
        while (runEnd < sc.n && isLabelChar(sc.s[runEnd]))
            ++runEnd;
        const qsizetype separator = sc.skipSpace(runEnd);
        const char16_t sep = sc.at(separator);
        qsizetype end = -1;
        qsizetype numberStart = 0;
        if (sep == ':' || sep == '=') {
            numberStart = sc.skipSpace(separator + 1);
            end = sc.numberEnd(numberStart);
        }
        if (end < 0) {
            // No later start inside the run reaches another separator.
            i = runEnd;
            continue;
        }
        double value = 0;
        const QString name = sc.text(i, runEnd).trimmed();
        if (sc.toValue(numberStart, end, &value) && !name.isEmpty() && filter.isNew(values, name))
            values.append(LineValue{name, value});
        i = end;
    }
    return values;
}

QList<LineValue> bareValues(const Scanner &sc)
{
    QList<LineValue> values;
    qsizetype i = 0;
    while (i < sc.n) {
        const char16_t c = sc.s[i];
        if ((isDigit(c) || c == '.' || isSign(c)) && (i == 0 || !isWordOrPoint(sc.s[i - 1]))) {
            const qsizetype end = sc.numberEnd(i);
            if (end >= 0) {
                double value = 0;
                if (sc.toValue(i, end, &value))
                    values.append(LineValue{LineValueParser::positionalName(int(values.size())), value});
                i = end;
                continue;
            }
        }
        ++i;
    }
    return values;
}

} // namespace

QList<LineValue> LineValueParser::parse(const QByteArray &line)
{
    const QString text = QString::fromUtf8(line);
    const Scanner scanner(text);
    QList<LineValue> values = namedValues(scanner);
    if (!values.isEmpty())
        return values;
    return bareValues(scanner);
}

QString LineValueParser::positionalName(int index)
{
    return QStringLiteral("Data %1").arg(index + 1);
}
