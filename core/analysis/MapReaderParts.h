#pragma once

// The small rules that both map dialects share; internal to the map reader.

#include "MapReader.h"

#include <QByteArrayView>
#include <QList>
#include <QStringView>
#include <QVarLengthArray>

#include <cstring>

namespace LinkerMap::detail {

// Only "0x" (lower-case x) and hexadecimal digits in either case; out is left
// untouched on failure.
bool parseHex(QByteArrayView text, quint64 &out);
bool parseHex(QStringView text, quint64 &out);

bool isDebugSection(const QString &name);
bool isNoBits(const QString &name);

// The first region that holds address, or -1.
qsizetype regionOf(const QList<Region> &regions, quint64 address);

// A line split at blanks (tabs are no separators), empty parts dropped.
using Tokens = QVarLengthArray<QByteArrayView, 16>;
void splitTokens(QByteArrayView line, Tokens &tokens);
// tokens[from] .. the last, joined by single blanks.
QByteArray joinTokens(const Tokens &tokens, qsizetype from);

// Calls take(line) for every line of data, split at line feeds with one
// carriage return cut from a line's end, empty lines included. Blanks and
// line feeds never occur inside a UTF-8 sequence, so splitting the bytes
// splits the text; names become text only where they are kept.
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
