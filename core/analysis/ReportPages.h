#pragma once

// The page builders of the report, shared by its source files; internal.

#include "BinaryReport.h"
#include "ElfReader.h"
#include "MapReader.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace BinaryReport::detail {

// Bytes as the size command counts them; dec is their sum.
struct SizeInfo {
    quint64 text = 0;
    quint64 data = 0;
    quint64 bss = 0;

    quint64 dec() const { return text + data + bss; }
    void add(const SizeInfo &other)
    {
        text += other.text;
        data += other.data;
        bss += other.bss;
    }
};

inline const QString kSizeHeader = QStringLiteral("     text      data       bss       dec      hex  file\n");

// Appends text padded with blanks to |width|: on the left for a positive
// width, on the right for a negative one; never cut.
void pad(QString &out, QStringView text, int width);
void pad(QString &out, QLatin1String text, int width);
// A decimal number, padded the same way; no temporary string.
void pad(QString &out, quint64 number, int width);
// Lower-case hex, zero-padded on the left to width digits; never cut.
QString hexW(quint64 value, int width);

// Asks the system to back a large buffer that is about to be filled with
// huge pages: a 50 MB map and its pages of rows would otherwise cost one
// page fault for every 4 KiB. Only a hint; nothing else changes.
void preferHugePages(void *start, qsizetype bytes);

QString sizeRow(const SizeInfo &size, const QString &name);
QString sizeRows(const QMap<QString, SizeInfo> &entries);
SizeInfo elfSize(const Elf::File &file);
QString sectionTable(const Elf::File &file);
QString symbolTable(const Elf::File &file);

void elfReport(const QString &path, const QByteArray &data, Result &result);
void archiveReport(const QString &path, const QByteArray &data, Result &result);
void mapReport(const QString &path, const LinkerMap::File &map, Result &result);

QString mapOverview(const QString &path, const LinkerMap::File &map, const SizeInfo &totals);
QString mapDiscarded(const LinkerMap::File &map);

} // namespace BinaryReport::detail
