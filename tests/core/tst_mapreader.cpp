// The linker-map reader: real GNU ld maps of ARM, RISC-V, AVR and host
// links against ld's own memory-usage and gc-sections lines, size and nm, a
// hand-written armlink map (armlink cannot run here) with every row form,
// and short maps for the rules one at a time.

#include "ElfReader.h"
#include "MapReader.h"
#include "RemovalOracle.h"
#include "TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

// Feeds linker maps to LinkerMap::parse and checks the record it fills against evidence that does
// not come from the reader. The helpers in the anonymous namespace do three jobs: they load and
// parse a map, flatten the record into strings, and turn the printed output of ld, size or the
// expression oracle into the same form. The test slots then compare the two sides, mostly as whole
// string lists, so order and absence count as much as content. Real links are held to what the
// tools printed for them, while the small maps written out in the code have their full expected
// reading beside them. The tests share no state: each parses its own input into a new record.
QString fixture(const QString &name)
{
    return QStringLiteral(KORVANE_FIXTURE_DIR "/analysis/") + name;
}

QString mapFixture(const QString &name)
{
    return QStringLiteral(KORVANE_FIXTURE_DIR "/maps/") + name;
}

// Lower case and without padding, so an address the map writes as 0x08000000 has to appear as
// 0x8000000 in the expected lines.
QString hex(quint64 v)
{
    return QLatin1String("0x") + QString::number(v, 16);
}

// The record hands out its names as UTF-8 views. This makes an owned QString of one, which can be
// compared and joined with other strings.
QString text(QUtf8StringView name)
{
    return name.toString();
}

// The record as lines, so a whole map's reading compares at once.
QStringList describe(const LinkerMap::File &map)
{
    // The groups come out in a fixed order: regions, sections, the hidden count, inputs, symbols,
    // discarded. An expected list has to follow it, since QStringList compares position by
    // position.
    QStringList out;
    // Origin and length are hexadecimal but the used bytes are decimal, as in "region FLASH
    // 0x8000000 0x10000 xr used 4676".
    for (const LinkerMap::Region &r : map.regions)
        out << QStringLiteral("region %1 %2 %3 %4 used %5")
                   .arg(text(r.name), hex(r.origin), hex(r.length), text(r.attributes), QString::number(r.used));
    // The load address is written only when it differs from the run address, so an expected line
    // without "lma" also claims that the two agree. The sizes after t, d and b are decimal:
    // "section .data 0x20000000 0x10 lma 0x8001234 t0 d16 b0".
    for (const LinkerMap::OutputSection &s : map.sections)
        out << QStringLiteral("section %1 %2 %3%4 t%5 d%6 b%7")
                   .arg(text(s.name), hex(s.addr), hex(s.size),
                        s.lmaDiffers ? QStringLiteral(" lma ") + hex(s.lma) : QString(), QString::number(s.text),
                        QString::number(s.data), QString::number(s.bss));
    // A count of zero writes no line. An expected list without "hidden" therefore asserts that no
    // section was hidden.
    if (map.hidden)
        out << QStringLiteral("hidden %1").arg(map.hidden);
    // The kind is the bare number: in the expected lists 0 goes with text, 1 with data and 2 with
    // bss.
    for (const LinkerMap::InputSection &in : map.inputs)
        out << QStringLiteral("input %1 %2 %3 %4 in %5 kind %6")
                   .arg(text(in.name), hex(in.addr), hex(in.size), text(in.object), text(in.output),
                        QString::number(in.kind));
    // The symbol's section is the input section it lies in, such as .text.main, and not the output
    // section that an input line names after "in".
    for (const LinkerMap::Symbol &s : map.symbols)
        out << QStringLiteral("symbol %1 %2 %3 %4 %5")
                   .arg(text(s.name), hex(s.addr), hex(s.size), text(s.section), text(s.object));
    for (const LinkerMap::Discarded &d : map.discarded)
        out << QStringLiteral("discarded %1 %2 %3").arg(text(d.name), text(d.object), hex(d.size));
    return out;
}

// A refused map only logs a warning and returns the record as parse left it, so the failure shows
// up in the caller's comparison. Callers pass temporary byte arrays and read the names afterwards,
// so the record must stay valid once the bytes given here are gone.
LinkerMap::File parsed(const QByteArray &bytes)
{
    LinkerMap::File map;
    if (!LinkerMap::parse(bytes, map))
        qWarning("not a map");
    return map;
}

// The heading that GNU ld puts before its output sections. The short maps place memory regions and
// discarded sections before it and output sections after it.
const QByteArray kMapHeader = "Linker script and memory map\n\n";

// One row of ld's usage table with both sizes converted to bytes. ldMemoryUsage fills it by brace
// initialization, so the order of the fields matters.
struct RegionUsage {
    QString name;
    quint64 used = 0;
    quint64 length = 0;
};

// ld's --print-memory-usage lines, such as "FLASH: 772 B 128 KB 0.59%"
// (ld writes a size in the largest unit that divides it, 0 as "0 GB").
QList<RegionUsage> ldMemoryUsage(const QString &ld)
{
    // MultilineOption lets ^ match at the start of each line, so the rows are found anywhere in
    // the output. ld's other messages are passed over, because a row needs a name with a colon,
    // two sizes with units and a percentage.
    static const QRegularExpression usageRe(
        QStringLiteral("^\\s*(\\S+):\\s+(\\d+) ([KMG]?B)\\s+(\\d+) ([KMG]?B)\\s+[\\d.]+%"),
        QRegularExpression::MultilineOption);
    // Multiplies by a power of two through a shift: "128 KB" is 128 << 10, or 131072. A plain "B"
    // falls through to shift 0. Nothing is lost to rounding, since ld picks only units that divide
    // the size exactly.
    const auto bytes = [](const QString &number, const QString &unit) {
        const int shift = unit == QLatin1String("KB") ? 10 : unit == QLatin1String("MB") ? 20 : unit == QLatin1String("GB") ? 30 : 0;
        return number.toULongLong() << shift;
    };
    QList<RegionUsage> regions;
    for (auto it = usageRe.globalMatch(ld); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        regions.append({m.captured(1), bytes(m.captured(2), m.captured(3)), bytes(m.captured(4), m.captured(5))});
    }
    return regions;
}

// text, data and bss of the size command's Berkeley table.
QStringList sizeTotals(const QString &size)
{
    return size.split(QLatin1Char('\n'))
        .value(1)
        .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)
        .mid(0, 3);
}

// The same order and decimal form as sizeTotals, so the two lists compare directly.
QStringList totals(const LinkerMap::File &map)
{
    return {QString::number(map.text()), QString::number(map.data()), QString::number(map.bss())};
}

// Puts armlink's heading before the lines. The reader takes the text as an armlink map because of
// it, so a test can supply just the rows it is about.
QByteArray armlinkLines(const QByteArray &lines)
{
    return "Memory Map of the image\n\n" + lines;
}

// Reads the lines through the real parser and writes each removal as "object | section | size"
// with a decimal size, the form that removalsByOracle also produces.
QStringList removals(const QByteArray &lines)
{
    QStringList out;
    // Binding the loop to the member extends the life of the whole temporary record, but not of
    // the byte array it was parsed from.
    for (const LinkerMap::Discarded &d : parsed(armlinkLines(lines)).discarded)
        out << QStringLiteral("%1 | %2 | %3").arg(text(d.object), text(d.name), QString::number(d.size));
    return out;
}

// The same lines through the expression armlink's lines were once matched
// with.
QStringList removalsByOracle(const QByteArray &lines)
{
    QStringList out;
    for (QByteArray line : lines.split('\n')) {
        // Splitting at '\n' leaves the '\r' of a CR LF ending on the line, where it would stand
        // after the closing stop the expression looks at.
        if (line.endsWith('\r'))
            line.chop(1);
        const std::optional<Removal> r = removalByRegularExpression(line);
        // The reader lists no removed section of zero bytes, so the oracle's zero sizes are
        // dropped here to keep the two lists comparable.
        if (r && r->size != 0)
            out << QStringLiteral("%1 | %2 | %3").arg(r->object, r->section, QString::number(r->size));
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data is not a
// test itself: it fills the table for the slot of the same name, which then runs once per row. A
// new table needs both slots with matching names.
class tst_MapReader : public QObject
{
    Q_OBJECT

private slots:
    void gnuMapMatchesLdAndSize();
    void toolchainMapsMatchLdAndSize_data();
    void toolchainMapsMatchLdAndSize();
    void operatorsAreSymbols();
    void armlinkMap();
    void armlinkMarkerWins();
    void armlinkRemoving_data();
    void armlinkRemoving();
    void armlinkLongRemovingLines();
    void armlinkNamesBeyondAscii();
    void notAMap();
    void gnuRules_data();
    void gnuRules();
    void shortObject_data();
    void shortObject();
};

// Holds one ARM link to four witnesses in turn: ld's usage table, its list of removed sections,
// the size command, and the symbol table of the ELF file. Needs arm-none-eabi-size on the search
// path, because the size command is run here and not read from a stored file.
void tst_MapReader::gnuMapMatchesLdAndSize()
{
    const LinkerMap::File map = parsed(readFile(fixture(QStringLiteral("report_fw.map"))));
    // Kind 0 stands for a GNU ld map; the armlink tests expect 1.
    QCOMPARE(map.kind, 0);
    QCOMPARE(map.tool, QStringLiteral("GNU ld"));
    // Only the end of the path is compared, since the part before it depends on the directory of
    // the link.
    QVERIFY(map.output.endsWith(QLatin1String("report_fw.elf")));

    const QString ld = QString::fromUtf8(readFile(fixture(QStringLiteral("report_fw.ld.txt"))));
    const QList<RegionUsage> usage = ldMemoryUsage(ld);
    // Both counts are checked before the loop indexes the two lists together. QCOMPARE returns
    // from the test when it fails, so the at(i) calls below stay in range.
    QCOMPARE(usage.size(), qsizetype(2));
    QCOMPARE(map.regions.size(), qsizetype(2)); // *default* is not a region
    for (qsizetype i = 0; i < usage.size(); ++i) {
        QCOMPARE(text(map.regions.at(i).name), usage.at(i).name);
        QCOMPARE(map.regions.at(i).used, usage.at(i).used);
        QCOMPARE(map.regions.at(i).length, usage.at(i).length);
    }

    // ld's --print-gc-sections: every removed section with a size.
    static const QRegularExpression gcRe(QStringLiteral("removing unused section '([^']+)' in file '([^']+)'"));
    QStringList removed;
    for (auto it = gcRe.globalMatch(ld); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // ld prints the object's full path, while the record holds the shortened name, so the path
        // goes through the same function before the two are compared.
        removed << m.captured(1) + QLatin1Char(' ') + LinkerMap::shortObject(m.captured(2));
    }
    QStringList discarded;
    for (const LinkerMap::Discarded &d : map.discarded)
        discarded << text(d.name) + QLatin1Char(' ') + text(d.object);
    // An ordered comparison: the reader has to keep the discarded sections in the order in which
    // ld reported them.
    QCOMPARE(discarded, removed);
    // Without a fixed count, two empty lists would agree and the comparison above would prove
    // nothing.
    QCOMPARE(removed.size(), 2);

    // The size command on the linked file gives the same three totals.
    QProcess size;
    // When the tool is not installed, findExecutable returns an empty path, the process does not
    // start, and waitForFinished reports false, so the test fails here instead of being skipped.
    size.start(QStandardPaths::findExecutable(QStringLiteral("arm-none-eabi-size")),
               {fixture(QStringLiteral("report_fw.elf"))});
    QVERIFY(size.waitForFinished(60000));
    QCOMPARE(sizeTotals(QString::fromUtf8(size.readAllStandardOutput())), totals(map));

    // Library members keep their archive, and every symbol of the map is in
    // the ELF at that address (the map drops the Thumb bit of functions).
    QVERIFY(std::any_of(map.inputs.cbegin(), map.inputs.cend(), [](const LinkerMap::InputSection &in) {
        return text(in.object) == QLatin1String("libc_nano.a(lib_a-memcpy.o)");
    }));
    Elf::File elf;
    QVERIFY(Elf::parse(readFile(fixture(QStringLiteral("report_fw.elf"))), elf));
    // The loop below passes trivially on an empty list, so the map must have given at least one
    // symbol.
    QVERIFY(!map.symbols.isEmpty());
    for (const LinkerMap::Symbol &s : map.symbols) {
        // Type 2 is a function in the ELF symbol table. Its value has bit 0 cleared before the
        // comparison, so 0x08000101 matches a map address of 0x08000100. For other types the mask
        // clears nothing, and an odd data address has to match exactly.
        const bool found = std::any_of(elf.symbols.cbegin(), elf.symbols.cend(), [&s](const Elf::Symbol &e) {
            return e.name == text(s.name) && (e.value & ~quint64(e.type == 2 ? 1 : 0)) == s.addr;
        });
        QVERIFY2(found, qPrintable(text(s.name)));
    }
    // The inputs must come out in ascending order of address. Equal neighbours are allowed.
    for (qsizetype i = 1; i < map.inputs.size(); ++i)
        QVERIFY(map.inputs.at(i - 1).addr <= map.inputs.at(i).addr);
}

// Links by other toolchains, each against what ld printed for it and what
// size says of the linked file: every region's use, and the three totals.
void tst_MapReader::toolchainMapsMatchLdAndSize_data()
{
    // The name is the common stem of three stored files: the .map, ld's output in .ld.txt and the
    // size table in .size.txt. The region names are written out so that a usage expression that
    // matched nothing could not pass as agreement.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("regions");
    // picolibc's flash is (xr!w): it is not writable, so its sections are text.
    QTest::newRow("RISC-V, picolibc") << "riscv_picolibc" << QStringList{"flash", "ram"};
    // .note.gnu.avr.deviceinfo lies at 0 over .text, and is not loaded.
    QTest::newRow("AVR, avr-libc") << "avr_blink"
                                   << QStringList{"text", "data", "eeprom", "fuse", "lock", "signature",
                                                  "user_signatures"};
}

// Checks the regions first by name, then by use and length, and lastly the totals. Unlike the ARM
// test it reads a stored size table, so neither a RISC-V nor an AVR toolchain has to be installed.
void tst_MapReader::toolchainMapsMatchLdAndSize()
{
    QFETCH(QString, name);
    QFETCH(QStringList, regions);
    const LinkerMap::File map = parsed(readFile(mapFixture(name + QLatin1String(".map"))));
    const QList<RegionUsage> usage = ldMemoryUsage(QString::fromUtf8(readFile(mapFixture(name + QLatin1String(".ld.txt")))));
    QStringList names;
    for (const RegionUsage &u : usage)
        names << u.name;
    // Fixes number and order of the rows found in ld's output, before those rows serve as the
    // measure for the map.
    QCOMPARE(names, regions);
    QCOMPARE(map.regions.size(), usage.size());
    for (qsizetype i = 0; i < usage.size(); ++i) {
        QCOMPARE(text(map.regions.at(i).name), usage.at(i).name);
        QCOMPARE(map.regions.at(i).used, usage.at(i).used);
        QCOMPARE(map.regions.at(i).length, usage.at(i).length);
    }
    QCOMPARE(totals(map), sizeTotals(QString::fromUtf8(readFile(mapFixture(name + QLatin1String(".size.txt"))))));
}

// A host C++ link: every symbol of the map is one that nm -C names at that
// address (no line of the linker script among them), and every operator of
// the program is in the map.
void tst_MapReader::operatorsAreSymbols()
{
    // Works in both directions: symbols of the map are looked up in nm's list by name and address,
    // and then nm's operators are looked up in the map by name alone.
    const LinkerMap::File map = parsed(readFile(mapFixture(QStringLiteral("host_operators.map"))));
    // One demangled name can stand at several addresses, so all are kept and a map symbol has to
    // match one of them.
    QMultiHash<QString, quint64> nm;
    QStringList operators;
    for (const QByteArray &line : readFile(mapFixture(QStringLiteral("host_operators.nm.txt"))).split('\n')) {
        // A line is an address, a blank, a type letter, a blank and the name. In "0000000000001139
        // T main" the first blank is at 16, so the name starts at 19. The name is taken to the end
        // of the line, because demangled names hold blanks themselves.
        const qsizetype blank = line.indexOf(' ');
        // Passes over lines without a blank, such as the empty piece after the last line break,
        // and lines too short to hold a type and a name.
        if (line.size() < blank + 3 || blank < 0)
            continue;
        const QString symbol = QString::fromUtf8(line.mid(blank + 3));
        nm.insert(symbol, line.left(blank).toULongLong(nullptr, 16));
        if (symbol.contains(QLatin1String("operator")))
            operators << symbol;
    }
    // Keeps the last loop from passing on an empty list when the nm file was not read as intended.
    QCOMPARE(operators.size(), qsizetype(7));

    QStringList inMap;
    for (const LinkerMap::Symbol &s : map.symbols) {
        const QString name = text(s.name);
        inMap << name;
        if (name.contains(QLatin1Char('@')))
            continue; // a versioned reference through the PLT, undefined for nm
        QVERIFY2(nm.values(name).contains(s.addr), qPrintable(name));
    }
    // std::as_const makes the loop use const iterators, so the Qt container is not asked to
    // detach.
    for (const QString &op : std::as_const(operators))
        QVERIFY2(inMap.contains(op), qPrintable(op));
}

// Every row form armlink writes, in a self-consistent CRLF map: the regions
// add up to the load region, the rows to their execution regions.
void tst_MapReader::armlinkMap()
{
    const LinkerMap::File map = parsed(readFile(QStringLiteral(KORVANE_SOURCE_DIR "/tests/fixtures/analysis/armlink.map")));
    // Kind 1 stands for an armlink map.
    QCOMPARE(map.kind, 1);
    QCOMPARE(map.tool, QStringLiteral("ARM Compiler 5.06 update 7 (build 960) Tool: armlink [4d3601]"));
    QVERIFY(map.hasEntry);
    // The entry point keeps the Thumb bit: 0x080000ED here, while the symbol __main at the same
    // place is listed at 0x80000ec.
    QCOMPARE(map.entry, quint64(0x080000ED));
    // For this map the reader gives no name for the linked file, where the GNU map gave one.
    QCOMPARE(map.output, QString());
    // The numbers tie together. ER_IROM1 is 0x3fc or 1020 bytes, and the 8 data bytes of RW_IRAM1
    // are loaded right after it at 0x80003fc, which makes 1028 for the load region. RW_IRAM1 holds
    // those 8 bytes and 1032 of bss: 4 of .bss, 4 of padding up to 0x20000010 and 1024 of stack.
    // In ER_IROM2 the first input starts 4 bytes in, and that leading padding counts as text,
    // giving 16. ER_EMPTY has a region line but no section line.
    const QStringList expected = {
        "region LR_IROM1 0x8000000 0x10000 load used 1028",
        "region ER_IROM1 0x8000000 0x10000 exec used 1020",
        "region RW_IRAM1 0x20000000 0x5000 exec used 1040",
        "region ER_EMPTY 0x20004000 0x100 exec used 0",
        // PAD rows count with the row before them, text when first.
        "section ER_IROM1 0x8000000 0x3fc t1020 d0 b0",
        "section RW_IRAM1 0x20000000 0x410 lma 0x80003fc t0 d8 b1032",
        "section ER_IROM2 0x8010000 0x10 t16 d0 b0",
        "hidden 1",
        "input RESET 0x8000000 0xec startup_stm32f10x_md.o in ER_IROM1 kind 0",
        "input .ARM.Collect$$$$00000000 0x80000ec 0x8 mc_w.l(entry.o) in ER_IROM1 kind 0",
        "input .text 0x80000f4 0xc mc_w.l(entry.o) in ER_IROM1 kind 0",
        "input .text 0x8000100 0x244 startup_stm32f10x_md.o in ER_IROM1 kind 0",
        "input .text 0x8000344 0x30 main.o in ER_IROM1 kind 0",
        "input .text 0x8000374 0x3c uart.o in ER_IROM1 kind 0",
        "input .text 0x80003b0 0x10 helper.o in ER_IROM1 kind 0",
        "input .text 0x80003c0 0xc overlay.o in ER_IROM1 kind 0",
        "input Region$$Table 0x80003d0 0x2c anon$$obj.o in ER_IROM1 kind 0",
        "input .text.far 0x8010004 0xc far.o in ER_IROM2 kind 0",
        "input .data 0x20000000 0x4 main.o in RW_IRAM1 kind 1",
        "input .data 0x20000004 0x4 system.o in RW_IRAM1 kind 1",
        "input .bss 0x20000008 0x4 main.o in RW_IRAM1 kind 2",
        "input STACK 0x20000010 0x400 startup_stm32f10x_md.o in RW_IRAM1 kind 2",
        // Code addresses lose the Thumb bit, data keeps an odd address.
        "symbol __main 0x80000ec 0x8 .ARM.Collect$$$$00000000 entry.o",
        "symbol Reset_Handler 0x8000100 0x8 .text startup_stm32f10x_md.o",
        "symbol main 0x8000344 0x28 .text main.o",
        "symbol uart_init 0x8000374 0x3c .text uart.o",
        "symbol arm_helper 0x80003b0 0x10 .text helper.o",
        "symbol overlay_fn 0x80003c0 0xc .text overlay.o",
        "symbol blink_state 0x20000000 0x4 .data main.o",
        "symbol SystemCoreClock 0x20000005 0x4 .data system.o",
        "symbol __initial_sp 0x20000410 0x0 STACK startup_stm32f10x_md.o",
        "discarded .rev16_text main.o 0x4",
        "discarded .revsh_text main.o 0x4",
        "discarded .text.uart_unused uart.o 0x40",
    };
    QCOMPARE(describe(map), expected);
}

// When a text has both headings, armlink's decides, even though the GNU heading stands first here.
// The region's length comes from Max (0x1000) and its use from the 16 bytes placed, not the other
// way round.
void tst_MapReader::armlinkMarkerWins()
{
    const QByteArray both = "Linker script and memory map\n"
                            "Memory Map of the image\n"
                            "    Execution Region ER (Base: 0x08000000, Size: 0x00000010, Max: 0x00001000)\n"
                            "    0x08000000   0x00000010   Code   RO   1   .text   a.o\n";
    const LinkerMap::File map = parsed(both);
    QCOMPARE(map.kind, 1);
    QCOMPARE(describe(map), (QStringList{"region ER 0x8000000 0x1000 exec used 16",
                                         "section ER 0x8000000 0x10 t16 d0 b0",
                                         "input .text 0x8000000 0x10 a.o in ER kind 0"}));
}

// Each line is given to the reader and to the oracle, and both must produce the same text. An
// empty removal means that the line yields nothing.
void tst_MapReader::armlinkRemoving_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("removal"); // object | section | size, or empty

    QTest::newRow("a section") << QByteArray("    Removing main.o(.text.old), (12 bytes).")
                               << "main.o | .text.old | 12";
    // The object ends at the first parenthesis after it, so for a library member the archive
    // becomes the object, and the member's name stays in the section text together with its
    // parentheses.
    QTest::newRow("a library member") << QByteArray("    Removing mc_w.l(printf.o)(.text), (88 bytes).")
                                      << "mc_w.l | printf.o)(.text | 88";
    // The section runs up to the last "), (" before the size, so an earlier "), (3" remains part
    // of the name.
    QTest::newRow("parentheses in the section")
        << QByteArray("    Removing a.o(i.f(int)(char)), (3), (4 bytes).") << "a.o | i.f(int)(char)), (3 | 4";
    // The section may be empty, and a tab counts as the blank before the word.
    QTest::newRow("an empty section") << QByteArray("\tRemoving a.o(), (4 bytes).") << "a.o |  | 4";
    // An object has at least one character. The opening parenthesis at its start therefore belongs
    // to the name, and the second one begins the section.
    QTest::newRow("the object opens with a parenthesis")
        << QByteArray(" Removing (x)(y), (4 bytes).") << "(x) | y | 4";
    // A well-formed line, but a section of zero bytes is not listed as removed.
    QTest::newRow("no bytes") << QByteArray("    Removing main.o(.text.old), (0 bytes).") << "";
    QTest::newRow("no blank before it") << QByteArray("Removing main.o(.text.old), (12 bytes).") << "";
    QTest::newRow("no closing stop") << QByteArray("    Removing main.o(.text.old), (12 bytes)") << "";
    QTest::newRow("no parenthesis before the size") << QByteArray("    Removing main.o, (12 bytes).") << "";
    // The number is 2^64, one more than quint64 can hold, and the line gives no removal.
    QTest::newRow("a size beyond 64 bits")
        << QByteArray("    Removing main.o(.t), (18446744073709551616 bytes).") << "";
    QTest::newRow("the heading") << QByteArray("Removing Unused input sections from the image.") << "";
}

void tst_MapReader::armlinkRemoving()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, removal);
    // An empty cell has to become an empty list. A list holding one empty string would not equal
    // the result of a line that gave nothing.
    const QStringList expected = removal.isEmpty() ? QStringList() : QStringList{removal};
    QCOMPARE(removals(line), expected);
    QCOMPARE(removalsByOracle(line), expected);
}

// Lines of many parentheses, each read in one pass: well-formed ones of any
// length give their section, others nothing.
void tst_MapReader::armlinkLongRemovingLines()
{
    QByteArray lines;
    QByteArray shortLines;
    // For each length the good line nests length / 3 pairs of parentheses in its section name. The
    // bad one has that many opening parentheses and no closing stop. The reader gets all five
    // lengths, the oracle only 64 and 200.
    for (int length : {64, 200, 1000, 20000, 100000}) {
        const QByteArray section = QByteArray("i.f").append(QByteArray("(a)").repeated(length / 3));
        const QByteArray good = "    Removing lib.a(" + section + "), (" + QByteArray::number(length) + " bytes).\n";
        const QByteArray bad = "    Removing lib.a(" + QByteArray("(").repeated(length) + "), (7 bytes)\n";
        lines += good + bad;
        if (length <= 200)
            shortLines += good + bad;
    }
    const QStringList found = removals(lines);
    // Five good lines give five removals; the five without the closing stop give none.
    QCOMPARE(found.size(), qsizetype(5));
    // 100000 / 3 is 33333 in integer division, so that many "(a)" must come back complete and in
    // their place.
    QCOMPARE(found.last(), QStringLiteral("lib.a | i.f%1 | 100000").arg(QString("(a)").repeated(33333)));
    QCOMPARE(removals(shortLines), removalsByOracle(shortLines));
}

// Names are read from the bytes of lines matched byte by byte; beyond ASCII
// they come out as the text the map holds.
void tst_MapReader::armlinkNamesBeyondAscii()
{
    // In UTF-8 a letter such as É takes two bytes, so byte positions and character positions
    // differ on these lines. The map covers names in a region, an input row, a removal and a
    // symbol. Its region line also says "Exec base:" where the test with both headings has
    // "Base:", and either form gives the origin.
    const LinkerMap::File map = parsed(armlinkLines(
        "    Execution Region ÉR_RAM (Exec base: 0x20000000, Size: 0x00000010, Max: 0x00001000)\n"
        "    0x20000000   0x00000010   Data   RW   1   .dätä   mödul.o\n"
        "    Removing mödul.o(.täxt), (8 bytes).\n"
        "Image Symbol Table\n"
        "    zählér                                   0x20000000   Data     16  mödul.o(.dätä)\n"));
    QCOMPARE(describe(map), (QStringList{"region ÉR_RAM 0x20000000 0x1000 exec used 16",
                                         "section ÉR_RAM 0x20000000 0x10 t0 d16 b0",
                                         "input .dätä 0x20000000 0x10 mödul.o in ÉR_RAM kind 1",
                                         "symbol zählér 0x20000000 0x10 .dätä mödul.o",
                                         "discarded .täxt mödul.o 0x8"}));
}

void tst_MapReader::notAMap()
{
    LinkerMap::File map;
    // The record starts with leftover values, because parse has to clear it even when it refuses
    // the text. A caller that reuses a record would otherwise see the previous map's contents.
    map.hidden = 3;
    map.tool = QStringLiteral("stale");
    QVERIFY(!LinkerMap::isMap("SECTIONS { .text : { *(.text) } }"));
    QVERIFY(!LinkerMap::parse("SECTIONS { .text : { *(.text) } }", map));
    QCOMPARE(map.hidden, 0);
    QCOMPARE(map.tool, QString());
}

// Each row pairs a small map with its complete reading in the form describe gives. Lines that are
// to be ignored are tested by their absence from the list, so a new row has to spell out
// everything the reader finds, including the hidden count.
void tst_MapReader::gnuRules_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QStringList>("expected");

    // Without regions there are no attributes to judge by, so the section's name decides: .rodata
    // counts as data here and ._user_heap_stack as bss, its 0x600 bytes being 1536. The two hidden
    // sections are .at_zero, which lies at address 0, and .empty, which has no bytes.
    QTest::newRow("no memory configuration: classes by name")
        << kMapHeader + ".text           0x08000000      0x100\n"
                        ".rodata         0x08000100       0x20\n"
                        ".data           0x20000000       0x10\n"
                        ".bss            0x20000010       0x30\n"
                        "._user_heap_stack\n"
                        "                0x20000040      0x600\n"
                        ".at_zero        0x00000000       0x10\n"
                        ".empty          0x08000200        0x0\n"
        << QStringList{"section .text 0x8000000 0x100 t256 d0 b0", "section .rodata 0x8000100 0x20 t0 d32 b0",
                       "section .data 0x20000000 0x10 t0 d16 b0", "section .bss 0x20000010 0x30 t0 d0 b48",
                       "section ._user_heap_stack 0x20000040 0x600 t0 d0 b1536", "hidden 2"};

    // Shared start for the region cases. The *default* row must not turn into a region.
    const QByteArray memory = "Memory Configuration\n\n"
                              "Name             Origin             Length             Attributes\n"
                              "FLASH            0x08000000         0x00010000         xr\n"
                              "RAM              0x20000000         0x00005000         xrw\n"
                              "*default*        0x00000000         0xffffffff\n\n";
    // FLASH is used up to the end of .data's copy: 0x08001234 + 0x10 - 0x08000000 is 0x1244, or
    // 4676, though .text alone fills only 256. RAM reaches the end of .bss at 0x20000130, or 304,
    // with the gap after .data included. Hidden are .elsewhere, which no region holds, and
    // .nothing, which is empty.
    QTest::newRow("regions: run and load addresses")
        << memory + kMapHeader + ".text           0x08000000      0x100\n"
                                 ".data           0x20000000       0x10 load address 0x08001234\n"
                                 ".bss            0x20000100       0x30\n"
                                 ".elsewhere      0x30000000       0x10\n"
                                 ".nothing        0x08000400        0x0\n"
        // As ld counts them: up to the end of the last thing placed, here
        // .data's copy in FLASH.
        << QStringList{"region FLASH 0x8000000 0x10000 xr used 4676", "region RAM 0x20000000 0x5000 xrw used 304",
                       "section .text 0x8000000 0x100 t256 d0 b0",
                       "section .data 0x20000000 0x10 lma 0x8001234 t0 d16 b0",
                       "section .bss 0x20000100 0x30 t0 d0 b48", "hidden 2"};

    // The first region in list order that holds an address owns it, also
    // where regions overlap; one may end at the top of the address space.
    QTest::newRow("overlapping regions: the first listed holds the address")
        << "Memory Configuration\n\n"
           "RAM_FAST         0x20000000         0x00001000         xrw\n"
           "RAM              0x20000000         0x00020000         xrw\n"
           "EMPTY            0x30000000         0x00000000         xrw\n"
           "TOP              0xfffffffffffff000 0x0000000000001000 xr\n"
           "RAM_ALL          0x00000000         0xffffffffffffffff xrw\n\n"
           + kMapHeader
           + ".fast           0x20000000      0x100\n"
             ".slow           0x20010000       0x40\n"
             ".empty          0x30000000       0x10\n"
             ".top            0xffffffffffffff00       0x10\n"
             ".low            0x00001000       0x10\n"
        << QStringList{"region RAM_FAST 0x20000000 0x1000 xrw used 256", "region RAM 0x20000000 0x20000 xrw used 65600",
                       "region EMPTY 0x30000000 0x0 xrw used 0", "region TOP 0xfffffffffffff000 0x1000 xr used 3856",
                       "region RAM_ALL 0x0 0xffffffffffffffff xrw used 805306384",
                       "section .fast 0x20000000 0x100 t0 d256 b0", "section .slow 0x20010000 0x40 t0 d64 b0",
                       "section .empty 0x30000000 0x10 t0 d16 b0", "section .top 0xffffffffffffff00 0x10 t16 d0 b0",
                       "section .low 0x1000 0x10 t0 d16 b0"};

    // ld's letters after "!" are refused ones: picolibc's flash is (xr!w).
    QTest::newRow("negated attributes")
        << "Memory Configuration\n\n"
           "flash            0x20000000         0x00010000         xr!w\n"
           "ram              0x80000000         0x00004000         w!xr\n"
           "rom              0x40000000         0x00004000         !w\n\n"
           + kMapHeader
           + ".text           0x20000000      0x100\n"
             ".data           0x80000000        0x4 load address 0x20000100\n"
             ".tables         0x40000000       0x20\n"
        << QStringList{"region flash 0x20000000 0x10000 xr!w used 260", "region ram 0x80000000 0x4000 w!xr used 4",
                       "region rom 0x40000000 0x4000 !w used 32", "section .text 0x20000000 0x100 t256 d0 b0",
                       "section .data 0x80000000 0x4 lma 0x20000100 t0 d4 b0",
                       "section .tables 0x40000000 0x20 t32 d0 b0"};

    // ld puts what it does not allocate at 0: AVR's device notes over .text.
    QTest::newRow("a section at 0 over its region's bytes is not allocated")
        << "Memory Configuration\n\n"
           "text             0x0000000000000000 0x0000000000008000 xr\n"
           "data             0x0000000000800100 0x0000000000000800 rw !x\n\n"
           + kMapHeader
           + ".text           0x0000000000000000      0x176\n"
             ".data           0x0000000000800100        0x2 load address 0x0000000000000176\n"
             ".note.gnu.avr.deviceinfo\n"
             "                0x0000000000000000       0x40\n"
        << QStringList{"region text 0x0 0x8000 xr used 376", "region data 0x800100 0x800 rw used 2",
                       "section .text 0x0 0x176 t374 d0 b0", "section .data 0x800100 0x2 lma 0x176 t0 d2 b0",
                       "hidden 1"};

    // Only the last line gives a section. The .text line whose size is not a number does not keep
    // the valid .text after it from being read. Five lines give no section, yet the hidden count
    // is 4.
    QTest::newRow("debug, placeholder and malformed sections")
        << kMapHeader + ".debug_info     0x00000000      0x2c9\n"
                        ".comment        0x00000000       0x33\n"
                        ".ARM.attributes 0x00000000       0x2d\n"
                        ".stack_dummy    0x20000000      0x400\n"
                        ".text           0x08000000       zz\n"
                        ".text           0x08000000       0x40\n"
        << QStringList{"section .text 0x8000000 0x40 t64 d0 b0", "hidden 4"};

    // A long name pushes address and size to the next line. That next line must carry both: .text
    // gets an address without a size, so it is dropped, and the complete pair one line later is no
    // longer taken as belonging to it.
    QTest::newRow("name alone on its line")
        << kMapHeader + ".isr_vector\n"
                        "                0x08000000       0x40\n"
                        ".text\n"
                        "                0x08000040\n"
                        "                0x08000040       0x10\n"
        << QStringList{"section .isr_vector 0x8000000 0x40 t64 d0 b0"};

    // A symbol reaches to the next higher symbol address in its input, or else to the input's end.
    // So main is 0x220 - 0x200 = 0x20, while init and init_alias share an address and both run to
    // 0x240. An input of zero size is left out together with its symbol lost. Assignments,
    // PROVIDE, the relaxing note, the *(.text*) pattern and *fill* give neither an input nor a
    // symbol.
    QTest::newRow("input sections, objects and symbol sizes")
        << kMapHeader
               + ".text           0x08000200      0x100\n"
                 " *(.text*)\n"
                 " .text.main     0x08000200       0x40 build/main.o\n"
                 "                0x08000200                main\n"
                 "                0x08000220                init\n"
                 "                0x08000220                init_alias\n"
                 "                0x08000240                _etext = .\n"
                 "                0x08000240                PROVIDE (end, .)\n"
                 " .text.memcpy   0x08000240       0x20 /opt/gcc/lib/thumb/libc_nano.a(lib_a-memcpy.o)\n"
                 "                0x08000240                memcpy\n"
                 " .text.empty    0x08000260        0x0 C:\\proj\\obj\\empty.o\n"
                 "                0x08000260                lost\n"
                 " .text.long_name_of_a_function\n"
                 "                0x08000260       0x10 C:\\proj\\obj\\util.o\n"
                 "                0x08000260                helper\n"
                 "                0x08000268                (size before relaxing)\n"
                 " *fill*         0x08000270       0x90 \n"
        << QStringList{"section .text 0x8000200 0x100 t256 d0 b0",
                       "input .text.main 0x8000200 0x40 build/main.o in .text kind 0",
                       "input .text.memcpy 0x8000240 0x20 libc_nano.a(lib_a-memcpy.o) in .text kind 0",
                       "input .text.long_name_of_a_function 0x8000260 0x10 util.o in .text kind 0",
                       "symbol main 0x8000200 0x20 .text build/main.o",
                       "symbol init 0x8000220 0x20 .text build/main.o",
                       "symbol init_alias 0x8000220 0x20 .text build/main.o",
                       "symbol memcpy 0x8000240 0x20 .text libc_nano.a(lib_a-memcpy.o)",
                       "symbol helper 0x8000260 0x10 .text util.o"};

    // Script statements are left out by their form; a name that merely
    // holds "=" is a symbol.
    QTest::newRow("operators are symbols, assignments and assertions are not")
        << kMapHeader
               + ".text           0x00001000      0x100\n"
                 " .text          0x00001000       0x60 ops.o\n"
                 "                0x00001000                Vec::operator=(Vec const&)\n"
                 "                0x00001010                Vec::operator==(Vec const&) const\n"
                 "                0x00001020                Vec::operator<<=(int)\n"
                 "                0x00001030                bool std::operator!=<char>(std::basic_string<char> const&, char const*)\n"
                 "                0x00001040                        _x = .\n"
                 "                0x00001040                        . = ALIGN (0x4)\n"
                 "                [0x00001044]                      _y = (_y + 0x4)\n"
                 "                0x00001040                        PROVIDE (_p = .)\n"
                 "                0x00000001                        ASSERT ((. >= 0x0), too big)\n"
                 "                0x00001040                        _q = (. >= 0x4)?0x1:0x0\n"
                 "                0x00001050                ASSERT_ok\n"
        << QStringList{"section .text 0x1000 0x100 t256 d0 b0", "input .text 0x1000 0x60 ops.o in .text kind 0",
                       "symbol Vec::operator=(Vec const&) 0x1000 0x10 .text ops.o",
                       "symbol Vec::operator==(Vec const&) const 0x1010 0x10 .text ops.o",
                       "symbol Vec::operator<<=(int) 0x1020 0x10 .text ops.o",
                       "symbol bool std::operator!=<char>(std::basic_string<char> const&, char const*) 0x1030 0x20 .text ops.o",
                       "symbol ASSERT_ok 0x1050 0x10 .text ops.o"};

    // There are no regions here, so the outputs get their class by name, and the inputs carry it
    // on as kind 1 and kind 2.
    QTest::newRow("data and bss inputs take their output's class")
        << kMapHeader + ".data           0x20000000        0x8\n"
                        " .data.x        0x20000000        0x8 x.o\n"
                        ".bss            0x20000008        0x4\n"
                        " .bss.y         0x20000008        0x4 y.o\n"
        << QStringList{"section .data 0x20000000 0x8 t0 d8 b0", "section .bss 0x20000008 0x4 t0 d0 b4",
                       "input .data.x 0x20000000 0x8 x.o in .data kind 1",
                       "input .bss.y 0x20000008 0x4 y.o in .bss kind 2"};

    // The empty .text and the debug section are left out, the latter in spite of its 0x100 bytes.
    // A name alone on its line is joined with the next line here too. The absolute path is cut to
    // the file name, while the relative one stays whole.
    QTest::newRow("discarded input sections")
        << "Discarded input sections\n\n"
           " .text          0x00000000        0x0 obj/startup.o\n"
           " .text.old      0x00000000       0x24 obj/util.o\n"
           " .debug_info    0x00000000      0x100 obj/util.o\n"
           " .rodata.table\n"
           "                0x00000000       0x10 /abs/obj/tables.o\n\n"
           + kMapHeader
        << QStringList{"discarded .text.old obj/util.o 0x24", "discarded .rodata.table tables.o 0x10"};

    // After the assignment no output section is open, so .text.late gives no input, even though
    // its address lies within .text.
    QTest::newRow("a column-0 line ends the output section")
        << kMapHeader + ".text           0x08000000       0x40\n"
                        "_stack_top = 0x20005000\n"
                        " .text.late     0x08000000       0x40 late.o\n"
        << QStringList{"section .text 0x8000000 0x40 t64 d0 b0"};
}

// Reads each map twice, with LF and with CR LF line ends, against one expected list. The rows hold
// no CR themselves, so replacing each "\n" gives clean CR LF endings.
void tst_MapReader::gnuRules()
{
    QFETCH(QByteArray, map);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(parsed(map)), expected);
    // CR LF line ends read the same.
    QByteArray crlf = map;
    crlf.replace("\n", "\r\n");
    QCOMPARE(describe(parsed(crlf)), expected);
}

// The library column belongs to the shortened name and not to the path, because libraryOf is
// called on the result of shortObject. It is empty for an object that does not come from an
// archive.
void tst_MapReader::shortObject_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shortened");
    QTest::addColumn<QString>("library");
    QTest::newRow("archive member") << "/opt/gcc/lib/thumb/libc_nano.a(lib_a-memcpy.o)"
                                    << "libc_nano.a(lib_a-memcpy.o)" << "libc_nano.a";
    QTest::newRow("relative path kept") << "build/src/main.o" << "build/src/main.o" << "";
    QTest::newRow("leading ./ removed") << "./main.o" << "main.o" << "";
    QTest::newRow("absolute path") << "/home/u/proj/main.o" << "main.o" << "";
    QTest::newRow("Windows drive path") << "C:\\proj\\obj\\main.o" << "main.o" << "";
    // The blanks around the path are trimmed, and the directory is cut off before the parenthesis,
    // so the member stays attached to its archive.
    QTest::newRow("Windows archive member") << "  C:\\Keil\\ARM\\lib\\mc_w.l(entry.o) "
                                            << "mc_w.l(entry.o)" << "mc_w.l";
    // With no text before the parenthesis there is no archive to name, so the library is empty and
    // the name stays as it is.
    QTest::newRow("parenthesis first") << "(anon)" << "(anon)" << "";
}

void tst_MapReader::shortObject()
{
    QFETCH(QString, path);
    QFETCH(QString, shortened);
    QFETCH(QString, library);
    QCOMPARE(LinkerMap::shortObject(path), shortened);
    QCOMPARE(LinkerMap::libraryOf(shortened), library);
}

// Runs the tests under a QCoreApplication, so no display is needed. The class is declared with
// Q_OBJECT in a .cpp file, which is why its moc output is included after this line; without it the
// meta-object code would be undefined at link time.
QTEST_GUILESS_MAIN(tst_MapReader)
#include "tst_mapreader.moc"
