#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Number parsing and hex text shared by the command language, the back-ends,
// the main window and the reports.
namespace util {

namespace detail {

inline int digitValue(QChar c, int base)
{
    const ushort u = c.unicode();
    int v = -1;
    if (u >= '0' && u <= '9')
        v = u - '0';
    else if (u >= 'a' && u <= 'f')
        v = u - 'a' + 10;
    else if (u >= 'A' && u <= 'F')
        v = u - 'A' + 10;
    return v < base ? v : -1;
}

// Strict digits only: no sign, no blanks, no second prefix. QString's own
// conversion would take "+5", " 1F" or a repeated "0x".
inline std::optional<quint64> parseDigits(QStringView digits, int base)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : digits) {
        const int d = digitValue(c, base);
        if (d < 0)
            return std::nullopt;
        if (value > (~quint64(0) - quint64(d)) / quint64(base))
            return std::nullopt;
        value = value * quint64(base) + quint64(d);
    }
    return value;
}

} // namespace detail

// Decimal with an optional K (x1024) or M (x1048576) suffix, or "0x" hex.
inline std::optional<quint64> parseNumber(QString text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const bool isHex = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    QStringView body(t);
    quint64 multiplier = 1;
    if (!isHex) {
        const QChar last = body.back().toUpper();
        if (last == QLatin1Char('K'))
            multiplier = 1024;
        else if (last == QLatin1Char('M'))
            multiplier = 1048576;
        if (multiplier != 1)
            body.chop(1);
    }
    const std::optional<quint64> v = isHex ? detail::parseDigits(body.mid(2), 16)
                                           : detail::parseDigits(body, 10);
    if (!v)
        return std::nullopt;
    if (*v > ~quint64(0) / multiplier)
        return std::nullopt;
    return *v * multiplier;
}

// "0x" and at least 8 upper-case hex digits; the address format of every message.
inline QString hex32(quint64 value)
{
    return QLatin1String("0x") + QString::number(value, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

// 16 bytes a line: address, hex columns (extra gap after the eighth), printable text.
inline QString hexDumpLines(quint32 base, const QByteArray &data)
{
    static const char kDigits[] = "0123456789ABCDEF";
    QString out;
    const qsizetype size = data.size();
    out.reserve((size + 15) / 16 * 79 + 79);
    const char *bytes = data.constData();
    for (qsizetype offset = 0; offset < size; offset += 16) {
        out += QString::number(quint64(base) + quint64(offset), 16).toUpper().rightJustified(8, QLatin1Char('0'));
        out += QLatin1String("  ");
        const qsizetype rowLen = qMin<qsizetype>(16, size - offset);
        for (int col = 0; col < 16; ++col) {
            if (col < rowLen) {
                const uchar b = uchar(bytes[offset + col]);
                out += QLatin1Char(kDigits[b >> 4]);
                out += QLatin1Char(kDigits[b & 0xF]);
                out += QLatin1Char(' ');
            } else {
                out += QLatin1String("   ");
            }
            if (col == 7)
                out += QLatin1Char(' ');
        }
        out += QLatin1Char(' ');
        for (qsizetype col = 0; col < rowLen; ++col) {
            const uchar b = uchar(bytes[offset + col]);
            out += (b >= 0x20 && b <= 0x7E) ? QLatin1Char(char(b)) : QLatin1Char('.');
        }
        out += QLatin1Char('\n');
    }
    return out;
}

} // namespace util
