#pragma once

// The page builders of the report, shared by its source files; internal.

#include "BinaryReport.h"
#include "ElfReader.h"
#include "EspImage.h"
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

// A report holds at most 16 characters for each byte of its input and 1 Mi
// more: crafted files whose tables overlap or repeat long names would
// otherwise make pages of gigabytes. The pages that repeat what the input
// holds once stop at the limit by themselves; fitToLimit cuts the whole.
constexpr qsizetype textLimit(qsizetype inputBytes)
{
    return 16 * inputBytes + 1048576;
}

// The line that ends a page cut short: how many lines it leaves out.
QString linesLeftOut(quint64 count);

// The characters of a page's block in the saved text: its title line, its
// text and the line break after it.
qsizetype savedBlockLength(const Page &page);

// Cuts the pages at line ends, each ended by linesLeftOut, so that their
// blocks in the saved text (title lines included) hold at most limit
// characters; pages within it are left as they are.
void fitToLimit(Result &result, qsizetype limit);

// Appends text padded with blanks to |width|: on the left for a positive
// width, on the right for a negative one; never cut.
void pad(QString &out, QStringView text, int width);
void pad(QString &out, QLatin1String text, int width);
// A decimal number, padded the same way; no temporary string.
void pad(QString &out, quint64 number, int width);
// Lower-case hex, zero-padded on the left to width digits; never cut.
QString hexW(quint64 value, int width);

QString sizeRow(const SizeInfo &size, const QString &name);
QString sizeRows(const QMap<QString, SizeInfo> &entries);
SizeInfo elfSize(const Elf::File &file);
// Hex digits of an address in the ELF pages: 16 for ELF64, 8 for ELF32.
int addressWidth(const Elf::File &file);
QString sectionTable(const Elf::File &file);
// The program headers and the sections in each; every segment's list of
// names gets an equal share of the file's size, and a cut list says how many
// it leaves out.
QString segmentPage(const Elf::File &file, qsizetype fileSize);
// Rows past limit characters are left out and counted: every row repeats
// the name of its section, which a crafted file can make long for many.
QString symbolTable(const Elf::File &file, qsizetype limit);

void binReport(const QString &path, const QByteArray &data, quint32 base, Result &result);
void espReport(const QString &path, const QByteArray &data, const EspImage::Info &info, Result &result);
void elfReport(const QString &path, const QByteArray &data, Result &result);
void archiveReport(const QString &path, const QByteArray &data, Result &result);
// The input-section and symbol pages stop at limit characters.
void mapReport(const QString &path, const LinkerMap::File &map, qsizetype limit, Result &result);

QString mapOverview(const QString &path, const LinkerMap::File &map, const SizeInfo &totals);
QString mapDiscarded(const LinkerMap::File &map);

} // namespace BinaryReport::detail
