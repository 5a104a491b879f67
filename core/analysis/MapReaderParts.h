#pragma once

// The small rules that both map dialects share; internal to the map reader.

#include "MapReader.h"

#include <QByteArrayView>
#include <QList>
#include <QStringView>
#include <cstring>

namespace LinkerMap::detail {

inline QByteArrayView bytesOf(QUtf8StringView text)
{
    return QByteArrayView(text.data(), text.size());
}

inline QUtf8StringView textOf(QByteArrayView bytes)
{
    return QUtf8StringView(bytes.data(), bytes.size());
}

// Only "0x" (lower-case x) and hexadecimal digits in either case; out is left
// untouched on failure.
bool parseHex(QByteArrayView text, quint64 &out);

bool isDebugSection(QByteArrayView name);
bool isNoBits(QByteArrayView name);

// The region that holds an address: the first in list order among those
// that do. Built once over the regions, then each look-up is a binary search
// over disjoint address ranges, each owned by one region.
class RegionLookup
{
public:
    void build(const QList<Region> &regions);
    qsizetype builtFor() const { return regionCount; }
    qsizetype find(quint64 address) const; // -1 when no region holds it

private:
    QList<quint64> starts; // ascending; range i runs up to starts[i + 1]
    QList<qsizetype> owners; // the region of range i, or -1
    qsizetype regionCount = -1;
};

// A line split at blanks (tabs are no separators), empty parts dropped.
using Tokens = QList<QByteArrayView>;
void splitTokens(QByteArrayView line, Tokens &tokens);

// Names the reader makes rather than finds in the map (tokens joined by
// single blanks, shortened paths); each is kept in the file.
QUtf8StringView keepBuilt(File &file, QByteArray name);
// tokens[from] .. the last, joined by single blanks: a view of the line
// itself when they stand one blank apart, as they nearly always do.
QUtf8StringView joinTokens(File &file, const Tokens &tokens, qsizetype from);
// shortObject over the map's bytes: a part of path where it can be.
QUtf8StringView shortObject(File &file, QByteArrayView path);

// Calls take(line) for every line of data, split at line feeds with one
// carriage return cut from a line's end, empty lines included. Blanks and
// line feeds never occur inside a UTF-8 sequence, so splitting the bytes
// splits the text; names become text only where they are shown.
template <typename Take>
void forEachLine(const QByteArray &data, Take take)
{
    const char *p = data.constData();
    const char *const end = p + data.size();
    while (true) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *lineEnd = nl ? nl : end;
        qsizetype length = lineEnd - p;
        if (length > 0 && p[length - 1] == '\r')
            --length;
        take(QByteArrayView(p, length));
        if (!nl)
            break;
        p = nl + 1;
    }
}

void parseGnu(const QByteArray &data, File &file);
void parseArm(const QByteArray &data, File &file);

} // namespace LinkerMap::detail
