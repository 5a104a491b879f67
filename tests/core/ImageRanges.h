#pragma once

// Images written as text for test tables: "0x08000000+16 0x08000010+0x20" is
// a list of ranges, start+length. Every byte made here holds the low 8 bits
// of its own address, so merged or moved data shows where it came from.

#include "MemoryImage.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstring>

namespace testimage {

inline QByteArray pattern(quint32 address, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(quint8(address + quint32(i)));
    return bytes;
}

inline QList<QPair<quint32, qsizetype>> ranges(const QString &text)
{
    QList<QPair<quint32, qsizetype>> out;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        const QStringList parts = word.split(QLatin1Char('+'));
        out.append({parts.at(0).toUInt(nullptr, 0), parts.at(1).toLongLong(nullptr, 0)});
    }
    return out;
}

inline MemoryImage imageOf(const QString &text)
{
    MemoryImage image;
    for (const auto &r : ranges(text)) {
        if (!image.addData(r.first, pattern(r.first, r.second)))
            qFatal("bad image ranges: %s", qPrintable(text));
    }
    return image;
}

inline QString rangeText(quint64 start, qsizetype size)
{
    return QStringLiteral("0x%1+%2").arg(start, 8, 16, QLatin1Char('0')).arg(size);
}

// The segments of an image, in the form of normalised().
inline QString describe(const MemoryImage &image)
{
    QStringList out;
    for (auto it = image.segments.cbegin(); it != image.segments.cend(); ++it)
        out << rangeText(it.key(), it.value().size());
    return out.join(QLatin1Char(' '));
}

// A range text as describe() writes it, for comparisons.
inline QString normalised(const QString &text)
{
    QStringList out;
    for (const auto &r : ranges(text))
        out << rangeText(r.first, r.second);
    return out.join(QLatin1Char(' '));
}

// The bytes from the first to the last address, gaps filled with fill (what
// objcopy -O binary writes).
inline QByteArray flatten(const MemoryImage &image, char fill = 0)
{
    if (image.segments.isEmpty())
        return QByteArray();
    QByteArray out(qsizetype(image.endAddress() - image.minAddress()), fill);
    for (auto it = image.segments.cbegin(); it != image.segments.cend(); ++it)
        memcpy(out.data() + (it.key() - image.minAddress()), it.value().constData(), size_t(it.value().size()));
    return out;
}

} // namespace testimage
