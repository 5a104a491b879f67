// The ELF, archive and linker-map pages of the report: the section table
// against objdump -h, the segment table against readelf -l, the archive's
// sizes against size -t, and the map pages' layouts.

#include "BinaryReport.h"
#include "ElfBuilder.h"
#include "ReportPages.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace BinaryReport::detail;
using elfbuild::Builder;
using elfbuild::section;
using elfbuild::symbol;

namespace {

// The macro has to expand to a string literal, because the compiler joins it to the folder name at
// build time.
QString fixture(const QString &name)
{
    return QStringLiteral(KORVANE_FIXTURE_DIR "/analysis/") + name;
}

// Runs an external tool and returns its standard output as text; standard error and the exit code
// are not looked at. A tool that is missing or does not start leaves the text empty, so the
// comparing tests check the text, or the number of rows parsed from it, before they trust it as
// the expected value.
QString run(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(tool), args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Finds a page by its exact title, or gives null when the report has none. The pointer leads into
// r.pages, so r must outlive it and its page list must not change meanwhile. The titles are the
// Vietnamese ones of the default catalogue.
const BinaryReport::Page *page(const BinaryReport::Result &r, const QString &title)
{
    for (const BinaryReport::Page &p : r.pages) {
        if (p.title == title)
            return &p;
    }
    return nullptr;
}

// Keeps the report's page order, so a test can compare both which pages exist and how they follow
// each other.
QStringList titles(const BinaryReport::Result &r)
{
    QStringList t;
    for (const BinaryReport::Page &p : r.pages)
        t << p.title;
    return t;
}

// The captures of every line that re matches.
QList<QStringList> capturesOfLines(const QString &text, const QRegularExpression &re)
{
    // The text is split first, so "^" and "$" in the patterns mean the ends of one line. mid(1)
    // drops the whole match and leaves the captured groups, which puts group 1 at index 0 of each
    // row.
    QList<QStringList> out;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = re.match(line);
        if (m.hasMatch())
            out << m.capturedTexts().mid(1);
    }
    return out;
}

// Rows of a section table as (index, name, size, vma, lma, offset, align,
// flags), from objdump's two-line rows or the page's one-line rows.
QList<QStringList> sectionRows(const QString &text, bool objdump)
{
    // Sizes and file offsets are fixed at eight digits, while the two addresses take any number,
    // so one pattern reads both 32-bit and 64-bit tables. Group 8 takes whatever follows the
    // alignment: the flags on the page's rows, normally nothing on objdump's.
    static const QRegularExpression rowRe(QStringLiteral(
        "^\\s*(\\d+) (\\S+)\\s+([0-9a-f]{8})\\s+([0-9a-f]+)\\s+([0-9a-f]+)\\s+([0-9a-f]{8})\\s+2\\*\\*(\\d+)\\s*(.*)$"));
    QList<QStringList> rows;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = rowRe.match(lines.at(i));
        if (!m.hasMatch())
            continue;
        // Groups 1 to 7 are the index, name, size, VMA, LMA, offset and the exponent of the
        // alignment; "2**2" is kept as "2".
        QStringList row = m.capturedTexts().mid(1, 7);
        // objdump prints the flags on the line below the row. value() gives an empty string past
        // the last line, so a cut-off listing yields a row without flags and no out-of-range
        // access.
        QString flags = objdump ? lines.value(i + 1).trimmed() : m.captured(8);
        // The flags are split into words, filtered and joined again, so both sources end up in one
        // spelling and compare as plain text, with the order of the words still significant.
        QStringList words = flags.split(QStringLiteral(", "), Qt::SkipEmptyParts);
        // objdump adds words of its own library that the page does not print.
        static const QStringList own = {"RELOC", "DEBUGGING", "OCTETS", "EXCLUDE", "GROUP", "LINK_ONCE_DISCARD",
                                        "LINK_ONCE_SAME_SIZE", "THREAD_LOCAL", "SMALL_DATA", "IS_COMMON"};
        words.removeIf([](const QString &w) { return own.contains(w); });
        row << words.join(QStringLiteral(", "));
        rows << row;
    }
    return rows;
}

// A limit no page of these small files comes near.
constexpr qsizetype kNoLimit = qsizetype(1) << 40;

// Parses a GNU ld map given as its body alone; the heading is put in front here. A test that needs
// the discarded sections calls LinkerMap::parse itself, since that block stands before the
// heading.
LinkerMap::File gnuMap(const QByteArray &text)
{
    LinkerMap::File map;
    LinkerMap::parse("Linker script and memory map\n" + text, map);
    return map;
}

// Builds the map pages from an already parsed map, so a test can state its input inline and write
// no file. The path supplies the file name that the pages show.
BinaryReport::Result mapResult(const LinkerMap::File &map)
{
    BinaryReport::Result r;
    mapReport(QStringLiteral("/tmp/fw.map"), map, kNoLimit, r);
    return r;
}

} // namespace

// Two kinds of tests share this class. Some run the binutils on fixture files and compare their
// output with the pages row by row; the others build a small ELF, archive or map in memory and
// compare with text written out by hand. Qt Test runs a slot once for each row of the slot of the
// same name ending in _data, and the tests share no state.
class tst_ReportPages : public QObject
{
    Q_OBJECT

private slots:
    void sizeTable();
    void sectionsMatchObjdump_data();
    void sectionsMatchObjdump();
    void segmentsMatchReadelf();
    void symbolsMatchObjdump_data();
    void symbolsMatchObjdump();
    void segmentLists();
    void segmentListsOfACraftedFile();
    void elfOverview_data();
    void elfOverview();
    void elfRows();
    void emptyTables();
    void archiveMatchesSize();
    void archiveOfOtherData();
    void mapOverview();
    void regionBars_data();
    void regionBars();
    void mapSections();
    void mapByFile();
    void mapLists();
    void mapDiscardedPage();
    void mapNamesBeyondAscii();
    void mapOperatorsOnSymbolPage();
};

// Pins the formatting helpers first, because the later tests use kSizeHeader and sizeRow to build
// their own expected text.
void tst_ReportPages::sizeTable()
{
    QCOMPARE(kSizeHeader, QStringLiteral("     text      data       bss       dec      hex  file\n"));
    // Four right-aligned columns of 9 and one of 8, with a blank between neighbours, two blanks
    // before the name and the line end: 9 + 10 + 10 + 10 + 9 + 6 + 1 = 55.
    QCOMPARE(kSizeHeader.size(), qsizetype(55));
    // The last two numbers are derived from the first three: 4660 + 120 + 1600 = 6380, which is
    // 0x18ec.
    QCOMPARE(sizeRow({4660, 120, 1600}, QStringLiteral("app.elf")),
             QStringLiteral("     4660       120      1600      6380     18ec  app.elf\n"));
    // The width is a minimum. 0x1f is filled with zeros to eight digits, but a nine-digit value
    // keeps all nine, so a 64-bit address is not cut.
    QCOMPARE(hexW(0x1f, 8), QStringLiteral("0000001f"));
    QCOMPARE(hexW(Q_UINT64_C(0x123456789), 8), QStringLiteral("123456789"));
    // Rows go by total size, largest first, and equal totals by name: d has 20, a and b both have
    // 10 (a as 4 + 6), c has 0. An entry of size 0 still gets its row.
    QMap<QString, SizeInfo> entries;
    entries[QStringLiteral("b")] = {10, 0, 0};
    entries[QStringLiteral("a")] = {0, 4, 6};
    entries[QStringLiteral("c")] = {0, 0, 0};
    entries[QStringLiteral("d")] = {20, 0, 0};
    QCOMPARE(sizeRows(entries), sizeRow({20, 0, 0}, "d") + sizeRow({0, 4, 6}, "a") + sizeRow({10, 0, 0}, "b")
                                    + sizeRow({0, 0, 0}, "c"));
    // No entries give no text at all; the header line is the caller's to add.
    QCOMPARE(sizeRows({}), QString());
}

// Each file is paired with the objdump that knows its machine. The rows cover both byte orders and
// both word sizes, and executable, relocatable and shared files.
void tst_ReportPages::sectionsMatchObjdump_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("objdump");
    QTest::newRow("Cortex-M firmware") << fixture("report_fw.elf") << "arm-none-eabi-objdump";
    QTest::newRow("big-endian ARM object") << fixture("be_arm.o") << "arm-none-eabi-objdump";
    QTest::newRow("x86-64 object") << fixture("host.o") << "objdump";
    QTest::newRow("shared library") << fixture("libhost.so") << "objdump";
}

// Every row field by field, the running index and the format line included.
void tst_ReportPages::sectionsMatchObjdump()
{
    QFETCH(QString, file);
    QFETCH(QString, objdump);
    const BinaryReport::Result r = BinaryReport::analyze(file, 0);
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    const BinaryReport::Page *sections = page(r, QStringLiteral("Section"));
    QVERIFY(sections);
    // The -h option lists the section headers. The check for empty output makes a missing tool
    // fail here with a clear cause.
    const QString oracle = run(objdump, {QStringLiteral("-h"), file});
    QVERIFY(!oracle.isEmpty());

    // objdump prints the path it was given, while the page prints the bare file name. The expected
    // first line is therefore put together from the file name and the format name that objdump
    // reports.
    const QString name = QFileInfo(file).fileName();
    static const QRegularExpression formatRe(QStringLiteral("file format (\\S+)"));
    QCOMPARE(sections->text.section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("%1:     file format %2").arg(name, formatRe.match(oracle).captured(1)));
    QList<QStringList> expected = sectionRows(oracle, true);
    QList<QStringList> got = sectionRows(sections->text, false);
    if (name == QLatin1String("libhost.so")) {
        // The page leaves out every string and relocation table; objdump
        // keeps a shared library's loaded ones.
        expected.removeIf([](const QStringList &row) {
            return row.at(1) == QLatin1String(".dynstr") || row.at(1).startsWith(QLatin1String(".rela"));
        });
        // The rows taken out of objdump's list leave gaps in its running index, and the page
        // numbers its rows without them. The index is dropped from both sides for this file and
        // compared for the others.
        for (QList<QStringList> *rows : {&expected, &got}) {
            for (QStringList &row : *rows)
                row.removeFirst();
        }
    }
    // Guards against a pattern that no longer matches: two empty lists would be equal and prove
    // nothing.
    QVERIFY(expected.size() > 5);
    QCOMPARE(got, expected);
}

// Compares the segment rows field by field, then the list of sections under each segment. The
// firmware file has exactly three segments, and the slicing further down relies on that number.
void tst_ReportPages::segmentsMatchReadelf()
{
    const QString file = fixture(QStringLiteral("report_fw.elf"));
    const BinaryReport::Result r = BinaryReport::analyze(file, 0);
    const BinaryReport::Page *segments = page(r, QStringLiteral("Vùng nhớ (segment)"));
    QVERIFY(segments);
    // The -W option keeps each program header on one line, which the line-by-line pattern needs.
    const QString oracle = run(QStringLiteral("readelf"), {QStringLiteral("-lW"), file});
    // The three flag characters include blanks, as in "R E", so they are matched as a fixed-width
    // field and not as a word. The type is limited to three names here but free in the page's
    // pattern, so an extra row of another type on the page would make the lists differ.
    static const QRegularExpression readelfRe(QStringLiteral(
        "^\\s+(LOAD|NOTE|GNU_STACK)\\s+0x([0-9a-f]+) 0x([0-9a-f]+) 0x([0-9a-f]+) 0x([0-9a-f]+) 0x([0-9a-f]+) "
        "([RWE ]{3}) 0x([0-9a-f]+)$"));
    static const QRegularExpression pageRe(QStringLiteral(
        "^(\\S+)\\s+([0-9a-f]+) ([0-9a-f]+) ([0-9a-f]+) ([0-9a-f]+) ([0-9a-f]+) ([RWE ]{3})  0x([0-9a-f]+)$"));
    // Numbers without their leading zeros, as the two tools pad them apart.
    auto rows = [](const QString &text, const QRegularExpression &re) {
        QList<QStringList> out = capturesOfLines(text, re);
        for (QStringList &row : out) {
            // Fields 1 to 5 are the offset, the two addresses and the two sizes. Reading and
            // reprinting them in hexadecimal turns both "00010000" and "010000" into "10000". The
            // type, flags and alignment at 0, 6 and 7 are compared as they stand.
            for (int i = 1; i <= 5; ++i)
                row[i] = QString::number(row.at(i).toULongLong(nullptr, 16), 16);
        }
        return out;
    };
    const QList<QStringList> expected = rows(oracle, readelfRe);
    QCOMPARE(expected.size(), qsizetype(3)); // flash, initialised data, heap and stack
    QCOMPARE(rows(segments->text, pageRe), expected);

    // readelf's section-to-segment mapping lists the same sections.
    static const QRegularExpression mapRe(QStringLiteral("^\\s+(\\d\\d)\\s+(.*?)\\s*$"));
    QStringList readelfMapping;
    // The mapping starts after this heading, and mid(1) on the split lines skips the heading
    // itself. A segment without sections still matches with an empty list, so the entries stay
    // lined up with the segment numbers.
    const qsizetype at = oracle.indexOf(QStringLiteral("Segment Sections..."));
    for (const QString &line : oracle.mid(at).split(QLatin1Char('\n')).mid(1)) {
        const QRegularExpressionMatch m = mapRe.match(line);
        if (m.hasMatch())
            readelfMapping << m.captured(2);
    }
    QStringList pageMapping;
    const QString list = segments->text.mid(segments->text.indexOf(QStringLiteral("Section trong từng segment:\n")));
    // Takes the three lines after the heading, one for each segment. The index, a blank and the
    // padded type fill the first 17 characters of a line; what follows is the section list, and
    // trimming removes the blanks around it.
    for (const QString &line : list.split(QLatin1Char('\n')).mid(1, 3))
        pageMapping << line.mid(17).trimmed();
    QCOMPARE(pageMapping, readelfMapping);
}

// A symbol's section index has 16 bits in ELF, and the values from 0xFF00 (65,280) up are
// reserved. A file with 70,000 sections therefore needs the extra index table, and the last row
// shows that names resolved through it agree with objdump's.
void tst_ReportPages::symbolsMatchObjdump_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("objdump");
    // ARM code, so no Thumb bit that objdump would clear.
    QTest::newRow("big-endian ARM object") << fixture("be_arm.o") << "arm-none-eabi-objdump";
    QTest::newRow("x86-64 object") << fixture("host.o") << "objdump";
    // The sections from 65,280 on, named through .symtab_shndx.
    QTest::newRow("70,000 sections") << fixture("many_sections.o") << "objdump";
}

// Value, section, size and name of every row, in table order.
void tst_ReportPages::symbolsMatchObjdump()
{
    QFETCH(QString, file);
    QFETCH(QString, objdump);
    const BinaryReport::Result r = BinaryReport::analyze(file, 0);
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    const BinaryReport::Page *symbols = page(r, QStringLiteral("Symbol"));
    QVERIFY(symbols);
    // The -t option prints the static symbol table.
    const QString oracle = run(objdump, {QStringLiteral("-t"), file});
    QVERIFY(!oracle.isEmpty());

    // Seven flag characters stand between the value and the section, and a tab follows the section
    // name. Neither pattern captures the flags, so the letter columns are left to elfRows. objdump
    // writes a symbol's visibility before its name; the optional group swallows it because the
    // page's rows have no such word.
    static const QRegularExpression objdumpRe(
        QStringLiteral("^([0-9a-f]+) .{7} (\\S+)\t([0-9a-f]+) (?:\\.hidden |\\.protected |\\.internal )?(.*)$"));
    // The page's flag field has a fixed shape: the binding letter, five blanks, the type letter.
    // Either letter may itself be a blank, hence the dots.
    static const QRegularExpression pageRe(QStringLiteral("^([0-9a-f]+) .     . (\\S+)\\s+([0-9a-f]+)  (.*)$"));
    const QList<QStringList> expected = capturesOfLines(oracle, objdumpRe);
    QVERIFY(expected.size() > 10);
    // objdump hides ARM's mapping symbols ($t, $d and the like).
    static const QRegularExpression mappingRe(QStringLiteral("^\\$[atdx](\\..*)?$"));
    // The mapping symbols are removed from the page's rows alone, as objdump's listing does not
    // show them. Field 3 is the name, and a suffix after a dot, as in "$d.12", also counts as a
    // mapping symbol.
    QList<QStringList> got = capturesOfLines(symbols->text, pageRe);
    got.removeIf([](const QStringList &row) { return mappingRe.match(row.at(3)).hasMatch(); });
    QCOMPARE(got, expected);
}

// Each segment lists the allocated, non-empty sections whose start and end
// lie within its memory, in section-table order, up to the very end of the
// address space.
void tst_ReportPages::segmentLists()
{
    // A 64-bit file is needed for the addresses at the very top of the address space used below.
    Builder b;
    b.is64 = true;
    b.machine = 62;
    const quint64 alloc = Elf::kShfAlloc;
    // The first segment covers 0x100 up to 0x300. .edge ends at exactly 0x300 and belongs to it;
    // .straddle starts inside but ends at 0x308 and does not. .empty has no bytes and .note lacks
    // the alloc flag, so both are left out although their address lies inside. .b comes before .a
    // to show that the order is the table's and not that of the addresses.
    b.sections = {section(".b", 1, alloc, 0x200, QByteArray(0x10, 'b')),
                  section(".a", 1, alloc, 0x100, QByteArray(0x10, 'a')),
                  section(".edge", 1, alloc, 0x2F0, QByteArray(0x10, 'e')),
                  section(".straddle", 1, alloc, 0x2F8, QByteArray(0x10, 's')),
                  section(".empty", 1, alloc, 0x180),
                  section(".note", 1, 0, 0x180, QByteArray(4, 'n')),
                  section(".top", 1, alloc, 0xFFFFFFFFFFFFFF00, QByteArray(0x100, 't'))};
    // The second segment and .top both end at 2^64, where start plus size wraps to 0 in 64 bits,
    // so a plain comparison of the two ends would go wrong. The third has no memory and still gets
    // its row, with an empty list.
    b.segments = {elfbuild::segment(1, 5, 0x100, 0x100, 0x200, 0x200),
                  elfbuild::segment(1, 5, 0xFFFFFFFFFFFFF000, 0x1000, 0x1000, 0x1000),
                  elfbuild::segment(6, 4, 0x400, 0x400, 0, 0)};
    BinaryReport::Result r;
    // elfReport takes the bytes directly; the test writes no file at this path.
    elfReport(QStringLiteral("/tmp/segments.elf"), b.build(), r);
    const BinaryReport::Page *segments = page(r, QStringLiteral("Vùng nhớ (segment)"));
    QVERIFY(segments);
    QVERIFY2(segments->text.endsWith(QStringLiteral("Section trong từng segment:\n"
                                                    "   0 LOAD         .b .a .edge\n"
                                                    "   1 LOAD         .top\n"
                                                    "   2 PHDR         \n")),
             qPrintable(segments->text));
}

// A crafted file whose 4,000 segments each cover all memory and hold all
// 200 sections: every list is cut to the file's share and says how many it
// leaves out, and listing them does not compare every pair.
void tst_ReportPages::segmentListsOfACraftedFile()
{
    Builder b;
    for (int i = 0; i < 200; ++i)
        b.sections.append(section(".s" + QByteArray::number(i), 8, Elf::kShfAlloc | Elf::kShfWrite, 0x20000000 + 16 * i));
    // The sections are built without bytes, so their size is set by hand. That keeps the file
    // small and still makes every section non-empty, which is what gets it listed.
    for (elfbuild::Sec &s : b.sections)
        s.size = 16;
    for (int i = 0; i < 4000; ++i)
        b.segments.append(elfbuild::segment(1, 6, 0, 0, 0, 0xFFFFFFFF));
    const QByteArray bytes = b.build();
    BinaryReport::Result r;
    elfReport(QStringLiteral("/tmp/crafted.elf"), bytes, r);
    const BinaryReport::Page *segments = page(r, QStringLiteral("Vùng nhớ (segment)"));
    QVERIFY(segments);
    // Element 0 is the heading, so segment i - 1 is found on line i.
    const QStringList lines =
        segments->text.mid(segments->text.indexOf(QStringLiteral("Section trong từng segment:\n"))).split(QLatin1Char('\n'));
    // Group 1 is the run of names, each followed by a blank, and group 2 the number of sections
    // left out. A list that was not cut has no such ending and fails the match.
    static const QRegularExpression cutRe(QStringLiteral("^\\s+\\d+ LOAD\\s+((?:\\.s\\d+ )*)\\.\\.\\. \\(còn (\\d+) section không liệt kê\\)$"));
    // The bytes of the file divided evenly among its segments. With program headers of 32 bytes
    // and section headers of 40, the file is roughly 137,000 bytes and the share about 34
    // characters, enough for eight names such as ".s0 ".
    const qsizetype share = bytes.size() / 4000;
    // For every segment the names shown and the number left out must add up to 200, and at least
    // one name must be shown, so a list cannot pass by being empty or by miscounting.
    for (int i = 1; i <= 4000; ++i) {
        const QRegularExpressionMatch m = cutRe.match(lines.value(i));
        QVERIFY2(m.hasMatch(), qPrintable(lines.value(i)));
        const QStringList listed = m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY(m.captured(1).size() <= share);
        QCOMPARE(listed.size() + m.captured(2).toInt(), 200);
        QVERIFY(!listed.isEmpty());
    }
    // Bounds the whole page by the size of the input, so 4,000 segments times 200 sections cannot
    // multiply into a huge text.
    QVERIFY(segments->text.size() < 16 * bytes.size());
}

// The pages follow the content: a relocatable object has no segment page. The line about flash use
// is expected for the ARM executable and not for the ARM object or the x86-64 library.
void tst_ReportPages::elfOverview_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<bool>("flashLine");
    const QStringList three = {"Tổng quan", "Section", "Symbol"};
    QTest::newRow("ARM executable") << fixture("report_fw.elf")
                                    << QStringList{"Tổng quan", "Vùng nhớ (segment)", "Section", "Symbol"} << true;
    QTest::newRow("ARM relocatable object") << fixture("be_arm.o") << three << false;
    QTest::newRow("x86-64 shared library")
        << fixture("libhost.so") << QStringList{"Tổng quan", "Vùng nhớ (segment)", "Section", "Symbol"} << false;
}

void tst_ReportPages::elfOverview()
{
    QFETCH(QString, file);
    QFETCH(QStringList, pages);
    QFETCH(bool, flashLine);
    const BinaryReport::Result r = BinaryReport::analyze(file, 0);
    QCOMPARE(titles(r), pages);
    const QString overview = r.pages.at(0).text;
    // Compares presence with the flag, so the line is also proven absent where it does not belong.
    QCOMPARE(overview.contains(QStringLiteral("  -> flash dùng ≈ text + data = ")), flashLine);

    // The size row is the size command's row for the file.
    const bool arm = !file.endsWith(QLatin1String(".so"));
    const QStringList size = run(arm ? QStringLiteral("arm-none-eabi-size") : QStringLiteral("size"), {file})
                                 .split(QLatin1Char('\n'))
                                 .value(1)
                                 .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // Rebuilds the row with the page's own widths, since size pads differently and prints the path
    // it was given instead of the file name.
    const QString row = QStringLiteral("%1 %2 %3 %4 %5  %6\n")
                            .arg(size.value(0), 9)
                            .arg(size.value(1), 9)
                            .arg(size.value(2), 9)
                            .arg(size.value(3), 9)
                            .arg(size.value(4), 8)
                            .arg(QFileInfo(file).fileName());
    QVERIFY2(overview.contains(kSizeHeader + row), qPrintable(overview));
    QVERIFY(r.summary.endsWith(QStringLiteral("text %1 / data %2 / bss %3 byte").arg(size.value(0), size.value(1),
                                                                                    size.value(2))));
}

// The sample rows of the layouts, and the rules of the letter columns.
void tst_ReportPages::elfRows()
{
    // The header fields are overridden after the sections are made, so that the rows show fixed
    // numbers. .text claims 0x1234 bytes while holding 0x10, and the reports go by the header.
    Builder b;
    elfbuild::Sec text = section(".text", 1, 0x6, 0x08000000, QByteArray(0x10, 'c'));
    text.size = 0x1234;
    text.offset = 0x10000;
    text.align = 4;
    elfbuild::Sec odd = section(".a_section_with_a_long_name", 1, 0x3, 0x20000000, QByteArray(4, 'd'));
    // An alignment that is no power of two is shown by the power below it: 6 becomes 2**2, the
    // same as 4.
    odd.align = 6;
    b.sections = {text, odd};
    // The last argument packs the binding in its high four bits and the type in the low four. 0xA6
    // has values for which the table has no letter, so both columns stay blank. The section symbol
    // has no name of its own and is printed under its section's name.
    elfbuild::Sym reset = symbol("Reset_Handler", 0x08000135, 0x2c);
    elfbuild::Sym strange = symbol("strange", 0x10, 0, 0xA6);
    strange.shndx = 0xFFF5;
    elfbuild::Sym absolute = symbol("abs_value", 0x1234, 0, 0x10);
    absolute.shndx = 0xFFF1;
    elfbuild::Sym sectionSymbol = symbol("", 0x08000000, 0, 0x03);
    b.addSymbols({reset, strange, absolute, sectionSymbol});
    elfbuild::Seg load = elfbuild::segment(1, 5, 0x08000000, 0x08000000, 0x1234, 0x1234);
    load.offset = 0x10000;
    load.align = 0x10000;
    b.segments = {load};
    const QByteArray bytes = b.build();
    Elf::File file;
    QVERIFY(Elf::parse(bytes, file));

    const QString sections = sectionTable(file);
    // The compared text stops before the second row's file offset, which the builder chooses. The
    // long name overruns its column and pushes the rest of the row to the right; it is not cut.
    QVERIFY(sections.startsWith(
        QStringLiteral("Idx Name                 Size     VMA      LMA      File off Algn  Flags\n"
                       "  0 .text                00001234 08000000 08000000 00010000 2**2   CONTENTS, ALLOC, LOAD, "
                       "READONLY, CODE\n"
                       "  1 .a_section_with_a_long_name 00000004 20000000 20000000 ")));
    QVERIFY(sections.contains(QStringLiteral(" 2**2   CONTENTS, ALLOC, LOAD, DATA\n")));
    QVERIFY(sections.contains(QStringLiteral(".shstrtab            ")) == false);

    const QStringList symbols = symbolTable(file, kNoLimit).split(QLatin1Char('\n'));
    QCOMPARE(symbols.value(0), QStringLiteral("SYMBOL TABLE:"));
    QCOMPARE(symbols.value(1), QStringLiteral("08000135 g     F .text          0000002c  Reset_Handler"));
    QCOMPARE(symbols.value(2), QStringLiteral("00000010         ?              00000000  strange"));
    QCOMPARE(symbols.value(3), QStringLiteral("00001234 g       *ABS*          00000000  abs_value"));
    QCOMPARE(symbols.value(4), QStringLiteral("08000000 l     d .text          00000000  .text"));

    BinaryReport::Result r;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app.elf"));
    elfReport(path, bytes, r);
    QVERIFY(r.error.isEmpty());
    // Page 1 is the segment page because this file has a segment; without one the section page
    // would move up to this place.
    const QString segments = r.pages.at(1).text;
    QCOMPARE(segments, QStringLiteral("Type           Offset   VirtAddr PhysAddr FileSiz  MemSiz   Flg  Align\n"
                                      "LOAD           00010000 08000000 08000000 00001234 00001234 R E  0x10000\n"
                                      "\n"
                                      "Section trong từng segment:\n"
                                      "   0 LOAD         .text\n"));
    QCOMPARE(r.format, QStringLiteral("ELF (elf32-littlearm)"));
    // 0x1234 is 4660, counted as text, and the 4 bytes of the writable section are data. The 6
    // sections go beyond the two added by hand, as the tables that the builder adds count too; the
    // 4 symbols are exactly those passed in.
    QCOMPARE(r.summary, QStringLiteral("elf32-littlearm, EXEC, 6 section, 4 symbol, text 4660 / data 4 / bss 0 byte"));
    QVERIFY(r.pages.at(0).text.contains(QStringLiteral("Flags       : 0x00000000\n"
                                                       "Section     : 6    Segment: 1    Symbol: 4\n")));
}

void tst_ReportPages::emptyTables()
{
    // Uses two files: b has an empty static symbol table and a dynamic one with a symbol, c has
    // the empty static table alone.
    Builder b;
    b.type = 1;
    elfbuild::Sec rel = section(".rel.text", 9);
    b.sections = {rel};
    b.addSymbols({});
    b.addSymbols({symbol("dyn_fn")}, true);
    Elf::File file;
    QVERIFY(Elf::parse(b.build(), file));
    // A dynamic symbol table is a row, as objdump lists it.
    QVERIFY(sectionTable(file).contains(QStringLiteral(".dynsym")));
    // Only null, relocation, string and static symbol tables: no row at all.
    Builder c;
    c.type = 1;
    c.sections = {rel};
    c.addSymbols({});
    // The same Elf::File is parsed into again. The expected text holds only when parse replaces
    // what the object held, or the .dynsym row of b would still be listed.
    QVERIFY(Elf::parse(c.build(), file));
    QCOMPARE(sectionTable(file), QStringLiteral("Idx Name                 Size     VMA      LMA      File off Algn  "
                                                "Flags\n  (không có section)\n"));
    // An empty table keeps its heading and says in one line that there is nothing to show.
    QCOMPARE(symbolTable(file, kNoLimit), QStringLiteral("SYMBOL TABLE:\n  (không có symbol)\n"));
    // Back to b: with no static symbols to print, symbolTable falls back to the dynamic ones and
    // marks this with a heading of its own.
    QVERIFY(Elf::parse(b.build(), file));
    QVERIFY(symbolTable(file, kNoLimit).startsWith(QStringLiteral("DYNAMIC SYMBOL TABLE (không có .symtab, file đã strip):\n")));
}

// libc_nano.a, a real archive of several hundred members: every member's
// size row and the totals are those of size -t.
void tst_ReportPages::archiveMatchesSize()
{
    const QString file = fixture(QStringLiteral("libc_nano.a"));
    const BinaryReport::Result r = BinaryReport::analyze(file, 0);
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(titles(r), (QStringList{"Tổng quan", "Section", "Symbol"}));
    const QString overview = r.pages.at(0).text;
    // Cuts the overview at the size table, so the member list above it cannot supply rows that
    // look like sizes.
    const QString sizes = overview.mid(overview.indexOf(QStringLiteral("KÍCH THƯỚC (như lệnh size)\n")));

    QList<QStringList> expected;
    for (const QString &line : run(QStringLiteral("arm-none-eabi-size"), {QStringLiteral("-t"), file})
                                   .split(QLatin1Char('\n'))
                                   .mid(1)) {
        // size separates its columns with tabs and pads the numbers with blanks. A line without
        // exactly six columns, such as the empty one at the end, is not a row.
        const QStringList cols = line.split(QLatin1Char('\t'));
        if (cols.size() == 6) {
            QStringList row;
            for (const QString &c : cols)
                row << c.trimmed();
            expected << row;
        }
    }
    // Makes sure that the tool ran and its rows were understood before the two lists are compared.
    QVERIFY(expected.size() > 100);
    QList<QStringList> got;
    // Five numbers and, after two blanks, the name up to the line end, since a member's name
    // contains blanks. The header and the line about flash do not match and drop out.
    static const QRegularExpression rowRe(
        QStringLiteral("^\\s*(\\d+)\\s+(\\d+)\\s+(\\d+)\\s+(\\d+)\\s+([0-9a-f]+)  (.*)$"));
    for (const QString &line : sizes.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = rowRe.match(line);
        if (m.hasMatch())
            got << m.capturedTexts().mid(1);
    }
    // size names a member "name (ex path)"; the page names the archive by
    // its file name.
    for (QStringList &row : expected)
        row.last().replace(file, QStringLiteral("libc_nano.a"));
    QCOMPARE(got, expected);
    QVERIFY(r.summary.contains(QStringLiteral(" ELF, elf32-littlearm), text ")));
    QVERIFY(r.pages.at(1).text.startsWith(QStringLiteral("In archive libc_nano.a:\n\nlib_a-")));
}

// Members that are not ELF are listed and counted nowhere else; with ELF
// members of two machines the summary names the last one's format.
void tst_ReportPages::archiveOfOtherData()
{
    // Builds one archive member: a 60-byte header with 16 characters of name, 32 blanks for the
    // date, owner and mode, 10 of size and the two closing characters, then the data. Data of odd
    // length gets a line end so that the next header starts at an even offset; the size field
    // keeps the true length.
    auto member = [](const QByteArray &name, const QByteArray &data) {
        QByteArray h = name.leftJustified(16, ' ') + QByteArray(32, ' ') + QByteArray::number(data.size()).leftJustified(10, ' ')
                       + "`\n" + data;
        if (data.size() % 2)
            h += '\n';
        return h;
    };
    // The length is passed because the data holds a zero byte, where a plain C string would end
    // after three bytes.
    const QByteArray coff("\x4c\x01\x02\x00 pe object", 14);
    const QByteArray coffArchive = "!<arch>\n" + member("a.obj/", coff) + member("b.obj/", coff)
                                   + member("c.obj/", coff);
    BinaryReport::Result r;
    archiveReport(QStringLiteral("/tmp/win.lib"), coffArchive, r);
    QCOMPARE(r.summary, QStringLiteral("3 member (0 ELF), text 0 / data 0 / bss 0 byte"));
    // The totals row is printed even when no member counts, with zeros throughout.
    QVERIFY(r.pages.at(0).text.endsWith(kSizeHeader + sizeRow({}, QStringLiteral("(TOTALS)"))));
    // Members are numbered from 0, so b.obj, the second, has number 1. Its 14 is the length of the
    // data without the header.
    QVERIFY(r.pages.at(0).text.contains(
        QStringLiteral("  1  b.obj                                    14  không phải ELF (COFF / dữ liệu khác?)\n")));
    // The section and symbol pages still exist for an archive without ELF members and hold just
    // their heading.
    QCOMPARE(r.pages.at(1).text, QStringLiteral("In archive win.lib:\n"));
    QCOMPARE(r.pages.at(2).text, QStringLiteral("In archive win.lib:\n"));

    // A builder makes a 32-bit ARM file unless told otherwise. The x86-64 member is placed last,
    // so its format is the one in the summary.
    Builder arm;
    Builder x86;
    x86.machine = 62;
    x86.is64 = true;
    BinaryReport::Result mixed;
    archiveReport(QStringLiteral("/tmp/mixed.a"),
                  "!<arch>\n" + member("arm%2.o/", arm.build()) + member("x86.o/", x86.build()), mixed);
    QVERIFY(mixed.summary.startsWith(QStringLiteral("2 member (2 ELF, elf64-x86-64), ")));
    // A name holding "%2" is printed as it is, not filled a second time.
    QVERIFY(mixed.pages.at(0).text.contains(QStringLiteral("  arm%2.o (ex mixed.a)\n")));
    QVERIFY(mixed.pages.at(1).text.contains(QStringLiteral("\narm%2.o:     file format elf32-littlearm\n")));
    QCOMPARE(mixed.format, QStringLiteral("Archive (thư viện tĩnh)"));
}

// The whole overview of the hand-written armlink map: its entry point, no
// output line, load and execution regions, the largest input sections.
void tst_ReportPages::mapOverview()
{
    const QString path = QStringLiteral(KORVANE_SOURCE_DIR "/tests/fixtures/analysis/armlink.map");
    const BinaryReport::Result r = BinaryReport::analyze(path, 0);
    QCOMPARE(r.format, QStringLiteral("Linker map (armlink)"));
    QCOMPARE(r.summary, QStringLiteral("3 section, 9 symbol, text 1036 / data 8 / bss 1032 byte"));
    QCOMPARE(titles(r), (QStringList{"Tổng quan", "Section", "Theo file", "Input section", "Symbol", "Đã loại bỏ"}));
    // Only "%1" is a place marker here: the percent signs after the shares are followed by a line
    // end, not a digit. The numbers hang together: 1036 + 8 + 1032 = 2076, or 0x81c; flash is 1036
    // + 8 and RAM 8 + 1032. In the list of the largest inputs, equal sizes are ordered by address.
    QString expected = QStringLiteral(
        "File        : %1\n"
        "Linker      : ARM Compiler 5.06 update 7 (build 960) Tool: armlink [4d3601]\n"
        "Entry point : 0x080000ED\n"
        "\n"
        "KÍCH THƯỚC (như lệnh size)\n"
        "     text      data       bss       dec      hex  file\n"
        "     1036         8      1032      2076      81c  armlink.map\n"
        "  -> flash dùng ≈ text + data = 1044 byte, RAM dùng ≈ data + bss = 1040 byte\n"
        "\n"
        "VÙNG NHỚ\n"
        "  Tên                      Bắt đầu      Dung lượng    Đã dùng       Tỉ lệ\n"
        "  LR_IROM1                 0x08000000          65536         1028  [....................] 1.6%\n"
        "  ER_IROM1                 0x08000000          65536         1020  [....................] 1.6%\n"
        "  RW_IRAM1                 0x20000000          20480         1040  [#...................] 5.1%\n"
        "  ER_EMPTY                 0x20004000            256            0  [....................] 0.0%\n"
        "\n"
        "INPUT SECTION LỚN NHẤT\n"
        "  Kích thước  Địa chỉ      Section                                  File\n"
        "        1024  0x20000010   STACK                                    startup_stm32f10x_md.o\n"
        "         580  0x08000100   .text                                    startup_stm32f10x_md.o\n"
        "         236  0x08000000   RESET                                    startup_stm32f10x_md.o\n"
        "          60  0x08000374   .text                                    uart.o\n"
        "          48  0x08000344   .text                                    main.o\n"
        "          44  0x080003D0   Region$$Table                            anon$$obj.o\n"
        "          16  0x080003B0   .text                                    helper.o\n"
        "          12  0x080000F4   .text                                    mc_w.l(entry.o)\n"
        "          12  0x080003C0   .text                                    overlay.o\n"
        "          12  0x08010004   .text.far                                far.o\n"
        "           8  0x080000EC   .ARM.Collect$$$$00000000                 mc_w.l(entry.o)\n"
        "           4  0x20000000   .data                                    main.o\n"
        "           4  0x20000004   .data                                    system.o\n"
        "           4  0x20000008   .bss                                     main.o\n");
    // The overview prints an absolute path, so the expected one is made absolute as well.
    QCOMPARE(r.pages.at(0).text, expected.arg(QFileInfo(path).absoluteFilePath()));
    QVERIFY(!page(r, QStringLiteral("Symbol"))->text.startsWith(QStringLiteral("GNU ld")));

    // A GNU map names its output and no entry; without regions it says why
    // there are no bars, and without inputs there is no largest list.
    const LinkerMap::File gnu = gnuMap("OUTPUT(build/fw.elf elf32-littlearm)\n.text 0x08000000 0x10\n");
    // The name is written in full because inside this class a plain mapOverview means the test
    // slot, which hides the function brought in by the using directive. The sizes are handed over
    // ready-made: 16 bytes of text.
    const QString overview = BinaryReport::detail::mapOverview(QStringLiteral("/tmp/fw.map"), gnu, {16, 0, 0});
    QVERIFY(overview.contains(QStringLiteral("\nOutput      : build/fw.elf\n")));
    QVERIFY(!overview.contains(QStringLiteral("Entry point")));
    QVERIFY(overview.endsWith(QStringLiteral(
        "\nFile map không ghi giới hạn vùng nhớ, nên không tính được tỉ lệ đã dùng.\n")));
}

void tst_ReportPages::regionBars_data()
{
    // The bar has 20 cells, filled to the nearest whole one: 12288 of 131072 is 9.375 %, or 1.9
    // cells, and shows two. Use beyond the length fills the bar and no more, while the number goes
    // on to 150.0%. A region of length 0 gets neither bar nor share, as there is nothing to divide
    // by.
    QTest::addColumn<quint64>("length");
    QTest::addColumn<quint64>("used");
    QTest::addColumn<QString>("row");
    QTest::newRow("9.4%") << quint64(131072) << quint64(12288)
                          << "  RAM                      0x20000000         131072        12288  "
                             "[##..................] 9.4%";
    QTest::newRow("half") << quint64(1048576) << quint64(524288)
                          << "  RAM                      0x20000000        1048576       524288  "
                             "[##########..........] 50.0%";
    QTest::newRow("beyond its length") << quint64(131072) << quint64(196608)
                                       << "  RAM                      0x20000000         131072       196608  "
                                          "[####################] 150.0%";
    QTest::newRow("no length") << quint64(0) << quint64(10)
                               << "  RAM                      0x20000000              0           10  ";
}

void tst_ReportPages::regionBars()
{
    QFETCH(quint64, length);
    QFETCH(quint64, used);
    QFETCH(QString, row);
    LinkerMap::File map;
    // The used size is set directly, so the test covers the drawing of the row and not how the
    // parser adds up a region.
    map.regions.append({"RAM", 0x20000000, length, "xrw", used});
    const QString overview = BinaryReport::detail::mapOverview(QStringLiteral("/tmp/fw.map"), map, {});
    // The line ends on both sides force a match of the whole line; without them the row with no
    // length would also pass with a bar behind it.
    QVERIFY2(overview.contains(QLatin1Char('\n') + row + QLatin1Char('\n')), qPrintable(overview));
}

void tst_ReportPages::mapSections()
{
    // .text has no load address and its LMA column stays blank. 0x1a4 is 420 and counts as data.
    // The debug section gets no row but is counted in the closing note, so a reader can tell that
    // something was hidden.
    const LinkerMap::File map = gnuMap(".text           0x08000000      0x100\n"
                                       ".data           0x20000000      0x1a4 load address 0x08005f10\n"
                                       ".debug_info     0x00000000      0x100\n");
    const QString text = mapResult(map).pages.at(1).text;
    QCOMPARE(text, QStringLiteral("Name                     VMA        LMA              Size       text       data        bss\n"
                                  ".text                    0x08000000                   256        256          0          0\n"
                                  ".data                    0x20000000 0x08005F10        420          0        420          0\n"
                                  "\n(ẩn 1 section debug, rỗng hoặc chỉ giữ chỗ)\n"));
}

void tst_ReportPages::mapByFile()
{
    // Project objects only, and 100 bytes of padding no input explains.
    const LinkerMap::File map = gnuMap(".text           0x08000000      0x100\n"
                                       " .text.a        0x08000000       0x50 a.o\n"
                                       " .text.b        0x08000050       0x4c b.o\n");
    // The inputs add up to 0x50 + 0x4c = 80 + 76 = 156, and the section has 0x100 = 256, which
    // leaves 100 for the linker's own row. Both tables must reach the same total. Rows go by size,
    // so the linker's 100 stands below 156 in the first table but above 80 in the second.
    const QString text = mapResult(map).pages.at(2).text;
    QCOMPARE(text, QStringLiteral("THEO THƯ VIỆN\n") + kSizeHeader + sizeRow({156, 0, 0}, "(file .o của project)")
                       + sizeRow({100, 0, 0}, "(linker cấp: byte đệm, heap, stack)") + sizeRow({256, 0, 0}, "(TOTALS)")
                       + QStringLiteral("\nTHEO FILE OBJECT\n") + kSizeHeader
                       + sizeRow({100, 0, 0}, "(linker cấp: byte đệm, heap, stack)") + sizeRow({80, 0, 0}, "a.o")
                       + sizeRow({76, 0, 0}, "b.o") + sizeRow({256, 0, 0}, "(TOTALS)"));

    // The real firmware's map: newlib's members under their library.
    const BinaryReport::Result fw = BinaryReport::analyze(fixture(QStringLiteral("report_fw.map")), 0);
    // The page is cut at the second heading so that each check looks at one table: the bare
    // library belongs in the first, the library with its member in the second.
    const QString byFile = page(fw, QStringLiteral("Theo file"))->text;
    const QString libraries = byFile.left(byFile.indexOf(QStringLiteral("THEO FILE OBJECT")));
    QVERIFY(libraries.contains(QStringLiteral("  libc_nano.a\n")));
    QVERIFY(libraries.contains(QStringLiteral("  (file .o của project)\n")));
    QVERIFY(byFile.mid(libraries.size()).contains(QStringLiteral("  libc_nano.a(lib_a-memcpy.o)\n")));
}

void tst_ReportPages::mapLists()
{
    // Makes 30 inputs of growing size, 16 bytes for .text.f00 up to 45 for .text.f29, placed 0x80
    // apart. Order by size and order by address are thus opposite, and each list shows which one
    // it uses.
    QByteArray thirty = ".text           0x08000000     0x1000\n";
    for (int i = 0; i < 30; ++i)
        thirty += QStringLiteral(" .text.f%1      0x%2       0x%3 f.o\n")
                      .arg(i, 2, 10, QLatin1Char('0'))
                      .arg(0x08000000 + i * 0x80, 8, 16, QLatin1Char('0'))
                      .arg(0x10 + i, 0, 16)
                      .toLatin1();
    const BinaryReport::Result r = mapResult(gnuMap(thirty));
    const QString overview = r.pages.at(0).text;
    // Skips the title and the column heading; the empty part after the last line end is dropped so
    // that it is not counted as a row.
    const QStringList largest = overview.mid(overview.indexOf(QStringLiteral("INPUT SECTION LỚN NHẤT")))
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                    .mid(2);
    // The overview stops at 20 of the 30 inputs, starting with the largest: number 29, with 16 +
    // 29 = 45 bytes, at 29 times 0x80 = 0xE80.
    QCOMPARE(largest.size(), qsizetype(20));
    QCOMPARE(largest.first(), QStringLiteral("          45  0x08000E80   .text.f29                                f.o"));
    // The page of input sections goes by address instead, so its first row after the heading is
    // the smallest input.
    QCOMPARE(r.pages.at(3).text.split(QLatin1Char('\n')).value(1),
             QStringLiteral("0x08000000           16  .text                .text.f00                                f.o"));
    QCOMPARE(r.pages.size(), qsizetype(5)); // nothing discarded

    // A map without symbols keeps the notes and the column heading, followed by one line saying
    // that there are none.
    const QString symbols = r.pages.at(4).text;
    QCOMPARE(symbols, QStringLiteral("GNU ld không ghi kích thước symbol: cột Kích thước là ước lượng, tính tới symbol "
                                     "kế tiếp trong cùng input section.\nSymbol static không có trong map; xem chúng ở "
                                     "trang Input section.\n\nĐịa chỉ      Kích thước  Section              Symbol      "
                                     "                             File\n  (không có symbol)\n"));
    // An output section without input sections leaves the list of the largest ones out, title
    // included.
    QVERIFY(!mapResult(gnuMap(".text 0x08000000 0x10\n")).pages.at(0).text.contains(QStringLiteral("LỚN NHẤT")));
}

void tst_ReportPages::mapDiscardedPage()
{
    // Parsed directly, since gnuMap would put its heading in front of the discarded block.
    LinkerMap::File map;
    LinkerMap::parse("Discarded input sections\n\n"
                     " .text.a        0x00000000        0xc a.o\n"
                     " .text.b        0x00000000       0x28 b.o\n"
                     " .text.c        0x00000000        0xc c.o\n"
                     "\nLinker script and memory map\n",
                     map);
    const BinaryReport::Result r = mapResult(map);
    // The page of discarded sections is the sixth and exists when there is something to list;
    // mapLists sees five without it.
    QCOMPARE(r.pages.size(), qsizetype(6));
    QCOMPARE(r.pages.at(5).title, QStringLiteral("Đã loại bỏ"));
    // 0xc + 0x28 + 0xc = 12 + 40 + 12 = 64. The largest comes first, and the two of 12 bytes
    // follow in order of name.
    QCOMPARE(r.pages.at(5).text,
             QStringLiteral("Linker đã loại 3 section không dùng, tổng 64 byte.\n\n"
                            "Kích thước  Section                                  File\n"
                            "        40  .text.b                                  b.o\n"
                            "        12  .text.a                                  a.o\n"
                            "        12  .text.c                                  c.o\n"));
}

// Names are columns of characters, not of UTF-8 bytes, on the long pages
// that write them straight from the map.
void tst_ReportPages::mapNamesBeyondAscii()
{
    LinkerMap::File map;
    LinkerMap::parse("Discarded input sections\n\n"
                     " .rodata.lỗi    0x00000000        0xc tệp.o\n"
                     "\nLinker script and memory map\n\n"
                     ".dữ_liệu        0x20000000       0x10\n"
                     " .dữ_liệu.a     0x20000000       0x10 mô_đun.o\n"
                     "                0x20000000                biến_đếm\n",
                     map);
    const BinaryReport::Result r = mapResult(map);
    // ".dữ_liệu" has 8 characters but 12 bytes in UTF-8. In a column of 20 it needs 12 blanks;
    // counting bytes would give 8 and pull the following columns four places to the left.
    QCOMPARE(r.pages.at(3).text.split(QLatin1Char('\n')).value(1),
             QStringLiteral("0x20000000           16  .dữ_liệu             .dữ_liệu.a                               mô_đun.o"));
    QCOMPARE(r.pages.at(4).text.split(QLatin1Char('\n')).value(4),
             QStringLiteral("0x20000000           16  .dữ_liệu             biến_đếm                                 mô_đun.o"));
    QCOMPARE(r.pages.at(5).text.split(QLatin1Char('\n')).value(3),
             QStringLiteral("        12  .rodata.lỗi                              tệp.o"));
}

// A host C++ link's operators, whose names hold "=", are listed as symbols.
void tst_ReportPages::mapOperatorsOnSymbolPage()
{
    const BinaryReport::Result r =
        BinaryReport::analyze(QStringLiteral(KORVANE_FIXTURE_DIR "/maps/host_operators.map"), 0);
    const QString symbols = page(r, QStringLiteral("Symbol"))->text;
    // Each name is looked for right behind the section column, so it must be printed whole and
    // from its start. The operator is also the failure message, which tells which of them is
    // missing.
    for (const char *op : {"Vec::operator=(Vec const&)", "Vec::operator+=(Vec const&)", "Vec::operator<<=(int)",
                           "Vec::operator==(Vec const&) const", "Vec::operator!=(Vec const&) const",
                           "Vec::operator<=(Vec const&) const", "Vec::operator>=(Vec const&) const"})
        QVERIFY2(symbols.contains(QStringLiteral("  .text                %1").arg(QLatin1String(op))), op);
    // None of these names has blanks around its "=", so finding " = " would mean that an
    // assignment line of the map was listed as a symbol.
    QVERIFY(!symbols.contains(QLatin1String(" = ")));
}

QTEST_GUILESS_MAIN(tst_ReportPages)
#include "tst_reportpages.moc"
