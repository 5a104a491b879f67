/*
 * Cuts received bytes into time-stamped lines and formats bytes and times for display. feed keeps
 * the unfinished line in buf and remembers a trailing CR, so chunks may end anywhere. flushIfIdle
 * releases a line that has stopped growing, and flushAll releases whatever is held. The last field
 * of a line is true only when a break ended it. feed and flushIfIdle must be given times from the
 * same clock.
 */
#include "RxLineSplitter.h"

namespace {

bool isBreak(char c)
{
    return c == '\r' || c == '\n';
}

// Characters that a text view turns into a new line or paragraph: the
// line and paragraph separators, and the two that QTextDocument takes for
// frame boundaries.
bool startsNewLineInView(char16_t u)
{
    return u == 0x2028 || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

bool needsEscape(char16_t u)
{
    return (u < 0x20 && u != '\t') || u == 0x7F || startsNewLineInView(u);
}

const char kHexDigits[] = "0123456789ABCDEF";

} // namespace

void RxLineSplitter::reset()
{
    buf.clear();
    pendingCR = false;
    startMs = 0;
    lastRxMs = 0;
}

QList<RxLine> RxLineSplitter::feed(qint64 nowMs, const QByteArray &chunk)
{
    QList<RxLine> lines;
    const char *p = chunk.constData();
    const char *const end = p + chunk.size();
    // A limit of 0 would make take 0 below, and the loop would never advance.
    const qsizetype limit = qMax(maxLineLen, 1);
    while (p < end) {
        // CR LF counts as one break even when split between chunks: "a\r" then "\nb" gives the
        // line "a" and starts "b", with no empty line between.
        if (pendingCR) {
            pendingCR = false;
            if (*p == '\n') {
                ++p;
                continue;
            }
        }
        const char *brk = p;
        while (brk < end && !isBreak(*brk))
            ++brk;
        // The bytes up to the break belong to the line in progress, cut
        // into pieces of the length limit.
        while (p < brk) {
            if (buf.isEmpty())
                startMs = nowMs;
            const qsizetype take = qMin(limit - buf.size(), qsizetype(brk - p));
            // A full piece is copied straight from the chunk without passing through buf. With a
            // limit of 4, "abcdefghij\n" gives "abcd" and "efgh" as unended pieces, then "ij" as
            // an ended line.
            if (buf.isEmpty() && take == limit) {
                lines.append(RxLine{startMs, QByteArray(p, take), false});
                p += take;
                continue;
            }
            buf.append(p, take);
            p += take;
            if (buf.size() >= limit) {
                lines.append(RxLine{startMs, buf, false});
                buf.clear();
            }
        }
        if (p == end)
            break;
        // An empty line has no first byte to date it, so it takes the time of its break. This also
        // happens when the text before the break exactly filled the limit.
        lines.append(RxLine{buf.isEmpty() ? nowMs : startMs, buf, true});
        buf.clear();
        pendingCR = *p == '\r';
        ++p;
    }
    // An empty chunk does not restart the idle period.
    if (!chunk.isEmpty())
        lastRxMs = nowMs;
    return lines;
}

QList<RxLine> RxLineSplitter::flushIfIdle(qint64 nowMs)
{
    if (!buf.isEmpty() && nowMs - lastRxMs >= idleFlushMs)
        return flushAll();
    return {};
}

QList<RxLine> RxLineSplitter::flushAll()
{
    if (buf.isEmpty())
        return {};
    QList<RxLine> lines{RxLine{startMs, buf, false}};
    buf.clear();
    return lines;
}

QString RxLineSplitter::toDisplayText(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    qsizetype i = 0;
    while (i < text.size() && !needsEscape(text.at(i).unicode()))
        ++i;
    if (i == text.size())
        return text;

    QString out;
    out.reserve(text.size() + 16);
    out.append(QStringView(text).left(i));
    for (; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (!needsEscape(u)) {
            out.append(QChar(u));
        } else if (startsNewLineInView(u)) {
            out.append(QLatin1String("\\u"));
            for (int shift = 12; shift >= 0; shift -= 4)
                out.append(QLatin1Char(kHexDigits[(u >> shift) & 0xF]));
        } else {
            out.append(QLatin1String("\\x"));
            // Only codes below 0x20 and 0x7F reach this branch, so two digits are enough: ESC
            // becomes "\x1B".
            out.append(QLatin1Char(kHexDigits[u >> 4]));
            out.append(QLatin1Char(kHexDigits[u & 0xF]));
        }
    }
    return out;
}

QString RxLineSplitter::toHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString RxLineSplitter::formatTime(qint64 ms)
{
    // Unsigned arithmetic keeps the most negative time from overflowing.
    const quint64 magnitude = ms < 0 ? 0 - quint64(ms) : quint64(ms);
    QString seconds = QString::number(magnitude / 1000);
    // The sign is added to the text because zero seconds would lose it: -500 ms gives "-0.500",
    // padded on the left.
    if (ms < 0)
        seconds.prepend(QLatin1Char('-'));
    return QStringLiteral("%1.%2").arg(seconds, 6).arg(uint(magnitude % 1000), 3, 10, QLatin1Char('0'));
}
