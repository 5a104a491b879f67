#pragma once

// The small rules that both map dialects share; internal to the map reader.

#include "MapReader.h"

#include <QByteArrayView>
#include <QList>
#include <QStringView>
#include <QVarLengthArray>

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

void parseGnu(const QList<QByteArrayView> &lines, File &file);
void parseArm(const QList<QByteArrayView> &lines, File &file);

} // namespace LinkerMap::detail
