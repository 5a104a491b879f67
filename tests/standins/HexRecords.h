#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The stand-in's own Intel HEX reader, kept apart from the program's so the
// two can disagree: address -> bytes of each data record.
namespace HexRecords {

bool parse(const QByteArray &text, QMap<quint32, QByteArray> &records, QString *error);

} // namespace HexRecords
