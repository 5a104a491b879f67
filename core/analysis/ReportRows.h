#pragma once

// The writer of a report's long pages; internal, shared by the page builders.

#include "HugePages.h"
#include "ReportPages.h"

#include <QString>
#include <QStringView>
#include <QUtf8StringView>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace BinaryReport::detail {

// Writes the rows of a long page straight into its text: the map's
// input-section, symbol and discarded pages and the ELF symbol page can hold
// hundreds of thousands of rows. The text is reserved once for rows of a
// usual length and grows, rarely, for longer ones; each row first makes room
// for its longest form (a name's text never takes more characters than its
// UTF-8 bytes), so it is filled in place, names from their bytes.
class RowWriter
{
public:
    // Numbers, blanks and padding of a row besides its names.
    static constexpr qsizetype kRowSlack = 112;
    static constexpr qsizetype kUsualRow = 128;

    // Rows that would take the page past limit characters are left out and
    // counted, since each repeats names (a map's output section and object,
    // an ELF symbol's section) that a crafted file can make long for many
    // rows.
    RowWriter(const QString &title, qsizetype rows, qsizetype limit)
        : page(title)
        , at(title.size())
        , limit(limit)
    {
        page.reserve(qMin(at + rows * kUsualRow, limit));
        HugePages::prefer(page.data(), page.capacity() * qsizetype(sizeof(QChar)));
    }

    // False once the page is full: this row and the ones after it are left
    // out.
    bool room(qsizetype nameBytes)
    {
        if (full) {
            ++leftOut;
            return false;
        }
        const qsizetype need = at + nameBytes + kRowSlack;
        if (need > page.size()) {
            const qsizetype capacity = page.capacity();
            page.resize(qMax(need, at + 65536)); // beyond the capacity, it doubles
            if (page.capacity() != capacity)
                HugePages::prefer(page.data(), page.capacity() * qsizetype(sizeof(QChar)));
        }
        p = reinterpret_cast<char16_t *>(page.data()) + at;
        return true;
    }
    void endRow()
    {
        *p++ = u'\n';
        const qsizetype end = p - reinterpret_cast<const char16_t *>(page.constData());
        if (end > limit) {
            full = true;
            ++leftOut;
        } else {
            at = end;
        }
    }
    QString finish()
    {
        page.resize(at);
        if (leftOut != 0)
            page += linesLeftOut(leftOut);
        return std::move(page);
    }

    // "0x" and at least eight upper-case digits.
    void hex32(quint64 value)
    {
        const int digits = qMax(8, (67 - int(qCountLeadingZeroBits(value | 1))) / 4);
        *p++ = u'0';
        *p++ = u'x';
        for (int i = digits - 1; i >= 0; --i, value >>= 4)
            p[i] = u"0123456789ABCDEF"[value & 15];
        p += digits;
    }
    // Right-aligned in width characters.
    void decimal(quint64 value, int width)
    {
        int digits = 1;
        for (quint64 v = value; v >= 10; v /= 10)
            ++digits;
        blanks(width - digits);
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            p[i] = char16_t(u'0' + value % 10);
        p += digits;
    }
    // Lower-case hex, zero-padded on the left to width digits.
    void hex(quint64 value, int width)
    {
        const int digits = qMax(width, (67 - int(qCountLeadingZeroBits(value | 1))) / 4);
        for (int i = digits - 1; i >= 0; --i, value >>= 4)
            p[i] = u"0123456789abcdef"[value & 15];
        p += digits;
    }
    void character(char c) { *p++ = char16_t(uchar(c)); }
    // Left-aligned in width characters.
    void text(QStringView s, int width = 0)
    {
        std::copy(s.utf16(), s.utf16() + s.size(), p);
        p += s.size();
        blanks(width - s.size());
    }
    // Left-aligned in width characters. ASCII bytes are characters as they
    // stand, eight at a time; a name with any other byte is decoded again
    // as a whole.
    void name(QUtf8StringView text, int width = 0)
    {
        const char *s = text.data();
        const qsizetype n = text.size();
        quint64 any = 0;
        qsizetype i = 0;
        for (; i + 8 <= n; i += 8) {
            const quint64 eight = qFromLittleEndian<quint64>(s + i);
            any |= eight;
            qToLittleEndian(widenFour(quint32(eight)), p + i);
            qToLittleEndian(widenFour(quint32(eight >> 32)), p + i + 4);
        }
        for (; i < n; ++i) {
            any |= uchar(s[i]);
            p[i] = uchar(s[i]);
        }
        qsizetype written = n;
        if (any & 0x8080808080808080u) {
            const QString decoded = text.toString();
            std::copy(decoded.utf16(), decoded.utf16() + decoded.size(), p);
            written = decoded.size();
        }
        p += written;
        blanks(width - written);
    }
    // Four at a time: up to three more blanks may follow, which the rest of
    // the row, the next row or the page's final size covers (a row's room
    // holds them).
    void blanks(qsizetype n)
    {
        const quint64 four = 0x0020002000200020u;
        if (n <= 0)
            return;
        for (qsizetype i = 0; i < n; i += 4)
            std::memcpy(p + i, &four, sizeof four);
        p += n;
    }

private:
    // Four characters of UTF-16 from four ASCII bytes, as one 64-bit store
    // puts them in memory.
    static quint64 widenFour(quint32 bytes)
    {
        quint64 v = bytes;
        v = (v | (v << 16)) & 0x0000FFFF0000FFFFu;
        v = (v | (v << 8)) & 0x00FF00FF00FF00FFu;
        return v;
    }

    QString page;
    qsizetype at; // the end of the rows written
    const qsizetype limit;
    bool full = false;
    quint64 leftOut = 0;
    char16_t *p = nullptr;
};

} // namespace BinaryReport::detail
