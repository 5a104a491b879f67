// The pages of an ELF file and of an ar archive of ELF members, and the
// size table (text, data, bss, dec, hex) that the map pages share. Rows are
// laid out as objdump and readelf lay out theirs.

#include "ReportPages.h"
#include "ReportRows.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

namespace BinaryReport::detail {

// sectionTable pads its VMA and LMA titles to this width and fills the rows' hex to it, so both
// stay aligned for either ELF class; symbolTable uses it for values and sizes.
int addressWidth(const Elf::File &file)
{
    return file.is64 ? 16 : 8;
}

namespace {

// Turns an alignment in bytes into the exponent shown after "2**": 8 is halved to 4, 2 and 1,
// which gives 3. Both 0 and 1 give 0 because the loop does not run, and a value that is no power
// of two rounds down, so 12 also gives 3.
int log2Floor(quint64 v)
{
    int n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

// The flag words are derived from the section's type and its alloc, write and exec bits. words and
// names run in parallel and the loop's bound of 6 is fixed, so a new word needs an entry in both
// arrays and a higher bound.
void appendSectionFlags(QString &out, const Elf::Section &s)
{
    const bool nobits = s.type == Elf::kShtNobits;
    const bool alloc = s.flags & Elf::kShfAlloc;
    const bool code = s.flags & Elf::kShfExecinstr;
    // An allocated, writable section with contents gives "CONTENTS, ALLOC, LOAD, DATA"; a NOBITS
    // one such as .bss gives just "ALLOC", since nothing is loaded from the file for it.
    const bool words[] = {!nobits, alloc, alloc && !nobits, !(s.flags & Elf::kShfWrite) && !nobits, code,
                          !code && alloc && !nobits};
    static const char *const names[] = {"CONTENTS", "ALLOC", "LOAD", "READONLY", "CODE", "DATA"};
    bool first = true;
    for (int i = 0; i < 6; ++i) {
        if (!words[i])
            continue;
        if (!first)
            out += QLatin1String(", ");
        out += QLatin1String(names[i]);
        first = false;
    }
}

// Reserved indexes are matched first because they name no entry of the section table. The result
// is a view, not a copy, so it may be used only while file is alive.
QStringView symbolSection(const Elf::File &file, quint32 index)
{
    switch (index) {
    case Elf::kShnUndef: return u"*UND*";
    case Elf::kShnAbs: return u"*ABS*";
    case Elf::kShnCommon: return u"*COM*";
    default: break;
    }
    // An index past the table becomes "?" instead of reaching at(), which must not be called out
    // of range.
    return index < quint64(file.sections.size()) ? QStringView(file.sections.at(index).name) : QStringView(u"?");
}

// A section symbol without a name of its own takes its section's.
QStringView symbolName(const Elf::File &file, const Elf::Symbol &s)
{
    // Type 3 is a section symbol. When its index lies outside the table the name stays empty, and
    // the row simply ends after the size column.
    if (s.type == 3 && s.name.isEmpty() && s.shndx < quint64(file.sections.size()))
        return file.sections.at(s.shndx).name;
    return s.name;
}

// Local, global and weak bindings get their letter; any other value gives a blank, so the column
// keeps its one character.
char bindLetter(quint8 bind)
{
    switch (bind) {
    case 0: return 'l';
    case 1: return 'g';
    case 2: return 'w';
    default: return ' ';
    }
}

// The types are data object, function, section and file, in that order. Untyped symbols (0) fall
// to the default blank.
char typeLetter(quint8 type)
{
    switch (type) {
    case 1: return 'O';
    case 2: return 'F';
    case 3: return 'd';
    case 4: return 'f';
    default: return ' ';
    }
}

// Both values go into one arg call, which replaces the markers in a single pass, so a file name
// that itself contains "%2" is printed as it is.
QString fileFormatLine(const QString &name, const QString &format)
{
    return QStringLiteral("%1:     file format %2\n\n").arg(name, format);
}

} // namespace

void pad(QString &out, QStringView text, int width)
{
    // Text longer than its column gives a fill of 0 and pushes the rest of the row to the right.
    // "abc" gets two blanks before it at width 5 and two after it at width -5.
    const qsizetype fill = qMax<qsizetype>(0, qAbs(width) - text.size());
    if (width > 0)
        out.resize(out.size() + fill, QLatin1Char(' '));
    out.append(text);
    if (width < 0)
        out.resize(out.size() + fill, QLatin1Char(' '));
}

// Same steps for Latin-1 text. The overload for numbers ends here with its digit buffer, which
// spares it a QString.
void pad(QString &out, QLatin1String text, int width)
{
    const qsizetype fill = qMax<qsizetype>(0, qAbs(width) - text.size());
    if (width > 0)
        out.resize(out.size() + fill, QLatin1Char(' '));
    out.append(text);
    if (width < 0)
        out.resize(out.size() + fill, QLatin1Char(' '));
}

void pad(QString &out, quint64 number, int width)
{
    // Twenty digits are exactly what the largest 64-bit value, 18446744073709551615, needs.
    char digits[20];
    int n = sizeof digits;
    // Digits come out lowest first, so the buffer is filled from its end backwards: 305 leaves n
    // at 17 and a text of 3 characters. Testing after the step makes 0 print as "0" rather than as
    // nothing.
    do {
        digits[--n] = char('0' + number % 10);
        number /= 10;
    } while (number != 0);
    pad(out, QLatin1String(digits + n, qsizetype(sizeof digits) - n), width);
}

QString hexW(quint64 value, int width)
{
    return QString::number(value, 16).rightJustified(width, QLatin1Char('0'));
}

// The widths 9, 9, 9, 9 and 8 mirror the fixed titles in kSizeHeader, so changing one means
// changing the other. Text 100, data 20 and bss 8 give dec 128 and hex 80.
QString sizeRow(const SizeInfo &size, const QString &name)
{
    QString row;
    pad(row, size.text, 9);
    row += QLatin1Char(' ');
    pad(row, size.data, 9);
    row += QLatin1Char(' ');
    pad(row, size.bss, 9);
    row += QLatin1Char(' ');
    pad(row, size.dec(), 9);
    row += QLatin1Char(' ');
    pad(row, QString::number(size.dec(), 16), 8);
    row += QLatin1String("  ") + name + QLatin1Char('\n');
    return row;
}

// Sorts iterators rather than entries, so no name or size is copied; they stay valid because the
// map is const here and does not change.
QString sizeRows(const QMap<QString, SizeInfo> &entries)
{
    QList<QMap<QString, SizeInfo>::const_iterator> order;
    order.reserve(entries.size());
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        order.append(it);
    // The iterators are collected in key order and the sort is stable, so entries with equal
    // totals stay sorted by name.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto &a, const auto &b) { return a.value().dec() > b.value().dec(); });
    QString rows;
    for (const auto &it : order)
        rows += sizeRow(it.value(), it.key());
    return rows;
}

// Only sections that take up memory at run time count; debug data and symbol tables lack the alloc
// flag and are skipped. Read-only data has no column of its own and is added to text.
SizeInfo elfSize(const Elf::File &file)
{
    SizeInfo size;
    for (const Elf::Section &s : file.sections) {
        if (!(s.flags & Elf::kShfAlloc))
            continue;
        // NOBITS has to be tested before the write flag: .bss is writable as well and would
        // otherwise be counted as data.
        if (s.type == Elf::kShtNobits)
            size.bss += s.size;
        else if (s.flags & Elf::kShfWrite)
            size.data += s.size;
        else
            size.text += s.size;
    }
    return size;
}

QString sectionTable(const Elf::File &file)
{
    const int w = addressWidth(file);
    QString text = QStringLiteral("Idx ");
    pad(text, u"Name", -20);
    text += QLatin1Char(' ');
    pad(text, u"Size", -8);
    text += QLatin1Char(' ');
    pad(text, u"VMA", -w);
    text += QLatin1Char(' ');
    pad(text, u"LMA", -w);
    text += QLatin1Char(' ');
    pad(text, u"File off", -8);
    text += QLatin1String(" Algn  Flags\n");

    quint64 row = 0;
    for (const Elf::Section &s : file.sections) {
        // The skipped sections take no number, so Idx is a count of printed rows and not the ELF
        // section index that a symbol's shndx holds. A section at ELF index 1, behind the null
        // section, shows as Idx 0.
        if (s.type == Elf::kShtNull || s.type == Elf::kShtSymtab || s.type == Elf::kShtStrtab
            || s.type == Elf::kShtRela || s.type == Elf::kShtRel)
            continue;
        pad(text, row++, 3);
        text += QLatin1Char(' ');
        pad(text, s.name, -20);
        // Size and offset have 8 digits even for ELF64; a larger value widens its row, as hexW
        // does not cut.
        text += QLatin1Char(' ') + hexW(s.size, 8) + QLatin1Char(' ') + hexW(s.addr, w) + QLatin1Char(' ')
                + hexW(s.lma, w) + QLatin1Char(' ') + hexW(s.offset, 8) + QLatin1String(" 2**");
        // The exponent is at most 63, so two characters always hold it and the flags start in the
        // same column.
        pad(text, quint64(log2Floor(s.addralign)), -2);
        text += QLatin1String("  ");
        appendSectionFlags(text, s);
        text += QLatin1Char('\n');
    }
    // row is still 0 when every section was filtered out, not just when the file has none.
    if (row == 0)
        text += QCoreApplication::translate("BinaryReport", "  (không có section)\n");
    return text;
}

QString symbolTable(const Elf::File &file, qsizetype limit)
{
    const int w = addressWidth(file);
    RowWriter out(file.dynamicSymbols
                      ? QCoreApplication::translate("BinaryReport",
                                                    "DYNAMIC SYMBOL TABLE (không có .symtab, file đã strip):\n")
                      : QStringLiteral("SYMBOL TABLE:\n"),
                  file.symbols.size(), limit);
    for (const Elf::Symbol &s : file.symbols) {
        const QStringView section = symbolSection(file, s.shndx);
        const QStringView name = symbolName(file, s);
        // room sets the position the writer stores to, so it must return true before anything is
        // written. The loop goes on after a refusal because each further call counts one more row
        // for the closing note.
        if (!out.room(section.size() + name.size()))
            continue;
        out.hex(s.value, w);
        out.character(' ');
        out.character(bindLetter(s.bind));
        // Binding and type are the first and last of objdump's seven flag characters; the five
        // between them are left blank.
        out.blanks(5);
        out.character(typeLetter(s.type));
        out.character(' ');
        out.text(section, 14);
        out.character(' ');
        out.hex(s.size, w);
        out.blanks(2);
        out.text(name);
        out.endRow();
    }
    QString text = out.finish();
    if (file.symbols.isEmpty())
        text += QCoreApplication::translate("BinaryReport", "  (không có symbol)\n");
    return text;
}

// When parsing fails only result.error is set, and the return comes before kind, format or pages
// are touched.
void elfReport(const QString &path, const QByteArray &data, Result &result)
{
    Elf::File file;
    QString error;
    if (!Elf::parse(data, file, &error)) {
        result.error = error;
        return;
    }
    const QFileInfo info(path);
    const QString format = Elf::formatName(file);
    const SizeInfo size = elfSize(file);
    const QString sections = QString::number(file.sections.size());
    const QString segments = QString::number(file.segments.size());
    const QString symbols = QString::number(file.symbols.size());
    const QString typeName = Elf::typeName(file.type);
    result.kind = Result::Kind::Elf;
    result.format = QStringLiteral("ELF (%1)").arg(format);
    // The summary takes only the first word of the type name; the overview prints it in full.
    result.summary = QStringLiteral("%1, %2, %3 section, %4 symbol, text %5 / data %6 / bss %7 byte")
                         .arg(format, typeName.section(QLatin1Char(' '), 0, 0), sections, symbols,
                              QString::number(size.text), QString::number(size.data), QString::number(size.bss));

    QString overview = QStringLiteral("File        : %1\n").arg(info.absoluteFilePath());
    overview += QCoreApplication::translate("BinaryReport", "Định dạng   : %1 (%2-bit, %3 endian)\n")
                    .arg(format, file.is64 ? QStringLiteral("64") : QStringLiteral("32"),
                         file.bigEndian ? QStringLiteral("big") : QStringLiteral("little"));
    overview += QCoreApplication::translate("BinaryReport", "Loại        : %1\n").arg(typeName);
    overview += QCoreApplication::translate("BinaryReport", "Kiến trúc   : %1\n").arg(Elf::machineName(file.machine));
    overview += QStringLiteral("Entry point : 0x%1\n").arg(hexW(file.entry, addressWidth(file)));
    overview += QStringLiteral("Flags       : 0x%1\n").arg(hexW(file.flags, 8));
    overview += QStringLiteral("Section     : %1    Segment: %2    Symbol: %3%4\n")
                    .arg(sections, segments, symbols,
                         file.dynamicSymbols ? QStringLiteral(" (dynsym)") : QString());
    overview += QCoreApplication::translate("BinaryReport", "\nKÍCH THƯỚC (như lệnh size)\n") + kSizeHeader + sizeRow(size, info.fileName());
    // These are the ELF values for an executable and for 32-bit ARM. data is in both sums, since
    // its initial values are stored in flash and the variables live in RAM: text 1000, data 200
    // and bss 300 give 1200 bytes of flash and 500 of RAM.
    if (file.type == 2 && file.machine == 40)
        overview += QCoreApplication::translate("BinaryReport", "  -> flash dùng ≈ text + data = %1 byte, RAM dùng ≈ data + bss = %2 byte\n")
                        .arg(QString::number(size.text + size.data), QString::number(size.data + size.bss));
    result.pages.append({QCoreApplication::translate("BinaryReport", "Tổng quan"), overview});
    // Relocatable object files normally have no program headers, so the page is added only when
    // there are segments.
    if (!file.segments.isEmpty())
        result.pages.append({QCoreApplication::translate("BinaryReport", "Vùng nhớ (segment)"),
                             segmentPage(file, data.size())});
    result.pages.append({QCoreApplication::translate("BinaryReport", "Section"), fileFormatLine(info.fileName(), format) + sectionTable(file)});
    result.pages.append({QCoreApplication::translate("BinaryReport", "Symbol"),
                         symbolTable(file, textLimit(data.size()))});
}

// One pass over the members fills the list, the size table and the section and symbol texts
// together, so each member is parsed once and all of them keep the archive's order.
void archiveReport(const QString &path, const QByteArray &data, Result &result)
{
    QList<Ar::Member> members;
    QString error;
    if (!Ar::parse(data, members, &error)) {
        result.error = error;
        return;
    }
    const QString archiveName = QFileInfo(path).fileName();
    const QString format = QCoreApplication::translate("BinaryReport", "Archive (thư viện tĩnh)");
    result.kind = Result::Kind::Archive;
    result.format = format;

    QString list;
    {
        // The titles are padded before they go into the translated line, with the same widths (-32
        // and 10) as the rows below, so a translation of any length keeps the columns aligned.
        QString member;
        pad(member, u"Member", -32);
        QString size;
        pad(size, QCoreApplication::translate("BinaryReport", "Kích thước"), 10);
        list = QCoreApplication::translate("BinaryReport", "  #  %1 %2  Định dạng\n").arg(member, size);
    }
    QString sizes = kSizeHeader;
    QString sectionText;
    QString symbolText;
    SizeInfo totals;
    QString lastFormat;
    int elfCount = 0;
    for (qsizetype i = 0; i < members.size(); ++i) {
        const Ar::Member &m = members.at(i);
        Elf::File file;
        // A member that has the ELF magic but does not parse is listed like a non-ELF one; it does
        // not end the report or set result.error.
        const bool isElf = Elf::isElf(m.data) && Elf::parse(m.data, file);
        pad(list, quint64(i), 3);
        list += QLatin1String("  ");
        pad(list, m.name, -32);
        list += QLatin1Char(' ');
        pad(list, quint64(m.data.size()), 10);
        list += QLatin1String("  ");
        if (!isElf) {
            list += QCoreApplication::translate("BinaryReport", "không phải ELF (COFF / dữ liệu khác?)") + QLatin1Char('\n');
            // Such a member keeps its row and its number in the list but adds nothing to the
            // sizes, the totals or the other two pages.
            continue;
        }
        const QString memberFormat = Elf::formatName(file);
        list += memberFormat + QLatin1Char('\n');
        ++elfCount;
        lastFormat = memberFormat;
        const SizeInfo size = elfSize(file);
        totals.add(size);
        sizes += sizeRow(size, QStringLiteral("%1 (ex %2)").arg(m.name, archiveName));
        const QString heading = QLatin1Char('\n') + fileFormatLine(m.name, memberFormat);
        sectionText += heading + sectionTable(file);
        symbolText += heading;
        // All members share one limit for the symbol page: what symbolText already holds, headings
        // included, is taken off what the next table may use.
        symbolText += symbolTable(file, textLimit(data.size()) - symbolText.size());
    }
    sizes += sizeRow(totals, QStringLiteral("(TOTALS)"));

    const QString count = QString::number(members.size());
    result.summary = QStringLiteral("%1 member (%2 ELF%3), text %4 / data %5 / bss %6 byte")
                         .arg(count, QString::number(elfCount),
                              elfCount ? QLatin1String(", ") + lastFormat : QString(), QString::number(totals.text),
                              QString::number(totals.data), QString::number(totals.bss));
    const QString overview = QCoreApplication::translate("BinaryReport", "File        : %1\nĐịnh dạng   : %2\nMember      : %3\n\n")
                                 .arg(QFileInfo(path).absoluteFilePath(), format, count)
                             + QCoreApplication::translate("BinaryReport", "DANH SÁCH MEMBER\n") + list + QCoreApplication::translate("BinaryReport", "\nKÍCH THƯỚC (như lệnh size)\n") + sizes;
    const QString first = QStringLiteral("In archive %1:\n").arg(archiveName);
    result.pages.append({QCoreApplication::translate("BinaryReport", "Tổng quan"), overview});
    result.pages.append({QCoreApplication::translate("BinaryReport", "Section"), first + sectionText});
    result.pages.append({QCoreApplication::translate("BinaryReport", "Symbol"), first + symbolText});
}

} // namespace BinaryReport::detail
