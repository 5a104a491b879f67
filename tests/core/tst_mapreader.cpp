// The linker-map reader: a real GNU ld map against ld's own memory-usage and
// gc-sections lines and the size of its ELF, a hand-written armlink map
// (armlink cannot run here) with every row form, and short GNU maps for the
// rules one at a time.

#include "ElfReader.h"
#include "MapReader.h"
#include "TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

// The fixture directory comes in as a macro that must expand to a string literal, because it is
// pasted to the next literal at compile time.
QString fixture(const QString &name)
{
    return QStringLiteral(KORVANE_FIXTURE_DIR "/analysis/") + name;
}

// Lower case and without padding, so the address 0x08000000 of a map reads 0x8000000 in every
// expected line.
QString hex(quint64 v)
{
    return QLatin1String("0x") + QString::number(v, 16);
}

// The record as lines, so a whole map's reading compares at once.
QStringList describe(const LinkerMap::File &map)
{
    // The order of the blocks is part of the comparison: regions, sections, hidden, inputs,
    // symbols, discarded. An expected list has to follow it, and inside a block the order is the
    // one the reader stored.
    QStringList out;
    // All values go into one arg() call. That call replaces the markers in a single pass, so a
    // name that itself contains %1 or %2 is copied as it is.
    for (const LinkerMap::Region &r : map.regions)
        out << QStringLiteral("region %1 %2 %3 %4 used %5")
                   .arg(r.name, hex(r.origin), hex(r.length), r.attributes, QString::number(r.used));
    // The load address appears only when lmaDiffers is set. The t, d and b figures are decimal
    // byte counts of text, data and bss, while addresses and sizes are hex: a size of 0x100 shows
    // as t256.
    for (const LinkerMap::OutputSection &s : map.sections)
        out << QStringLiteral("section %1 %2 %3%4 t%5 d%6 b%7")
                   .arg(s.name, hex(s.addr), hex(s.size), s.lmaDiffers ? QStringLiteral(" lma ") + hex(s.lma) : QString(),
                        QString::number(s.text), QString::number(s.data), QString::number(s.bss));
    // The line is left out at zero, so an expected list without a hidden line also asserts that
    // nothing was hidden.
    if (map.hidden)
        out << QStringLiteral("hidden %1").arg(map.hidden);
    // The kind is printed as its bare number. The expected lists fix the meaning: 0 goes with
    // text, 1 with data and 2 with bss.
    for (const LinkerMap::InputSection &in : map.inputs)
        out << QStringLiteral("input %1 %2 %3 %4 in %5 kind %6")
                   .arg(in.name, hex(in.addr), hex(in.size), in.object, in.output, QString::number(in.kind));
    for (const LinkerMap::Symbol &s : map.symbols)
        out << QStringLiteral("symbol %1 %2 %3 %4 %5").arg(s.name, hex(s.addr), hex(s.size), s.section, s.object);
    for (const LinkerMap::Discarded &d : map.discarded)
        out << QStringLiteral("discarded %1 %2 %3").arg(d.name, d.object, hex(d.size));
    return out;
}

// Parses into a fresh record, so one test row cannot influence the next.
LinkerMap::File parsed(const QByteArray &bytes)
{
    LinkerMap::File map;
    // A refused input only prints a warning and the record is returned as parse() left it. The
    // caller's comparison is what then fails, and the warning tells why.
    if (!LinkerMap::parse(bytes, map))
        qWarning("not a map");
    return map;
}

// Put in front of the section rows of the short GNU maps. Being a QByteArray, it also makes the +
// with the following literals a byte array concatenation instead of pointer arithmetic.
const QByteArray kMapHeader = "Linker script and memory map\n\n";

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot ending in _data is not a test
// itself: it fills the table for the slot of the same name without the suffix, which then runs
// once per row.
class tst_MapReader : public QObject
{
    Q_OBJECT

private slots:
    void gnuMapMatchesLdAndSize();
    void armlinkMap();
    void armlinkMarkerWins();
    void notAMap();
    void gnuRules_data();
    void gnuRules();
    void shortObject_data();
    void shortObject();
};

// Takes the expected values from the toolchain's own output where it can, instead of writing them
// down: the saved ld report for region use and removed sections, the size tool for the totals, and
// the ELF for the symbols.
void tst_MapReader::gnuMapMatchesLdAndSize()
{
    const LinkerMap::File map = parsed(readFile(fixture(QStringLiteral("report_fw.map"))));
    QCOMPARE(map.kind, 0);
    QCOMPARE(map.tool, QStringLiteral("GNU ld"));
    QVERIFY(map.output.endsWith(QLatin1String("report_fw.elf")));

    // ld's --print-memory-usage: "FLASH: 772 B 128 KB 0.59%".
    const QString ld = QString::fromUtf8(readFile(fixture(QStringLiteral("report_fw.ld.txt"))));
    // The captures are name, used bytes and length in KB. Multiline mode lets ^ match at each line
    // of the report. Only a row with its use in B and its length in KB matches; other units would
    // leave the region out and break the count below.
    static const QRegularExpression usageRe(QStringLiteral("^\\s*(\\w+):\\s+(\\d+) B\\s+(\\d+) KB"),
                                            QRegularExpression::MultilineOption);
    int regions = 0;
    for (auto it = usageRe.globalMatch(ld); it.hasNext(); ++regions) {
        const QRegularExpressionMatch m = it.next();
        // Regions are looked up by name, so the order of the report and of the map need not agree.
        const auto region = std::find_if(map.regions.cbegin(), map.regions.cend(),
                                         [&m](const LinkerMap::Region &r) { return r.name == m.captured(1); });
        QVERIFY2(region != map.regions.cend(), qPrintable(m.captured(1)));
        QCOMPARE(region->used, m.captured(2).toULongLong());
        // KB means 1024 bytes here: 128 KB in the report has to equal a region length of 131072.
        QCOMPARE(region->length, m.captured(3).toULongLong() * 1024);
    }
    // Without this count a report that matched nothing would skip the loop body and pass.
    QCOMPARE(regions, 2);
    QCOMPARE(map.regions.size(), qsizetype(2)); // *default* is not a region

    // ld's --print-gc-sections: every removed section with a size.
    static const QRegularExpression gcRe(QStringLiteral("removing unused section '([^']+)' in file '([^']+)'"));
    QStringList removed;
    for (auto it = gcRe.globalMatch(ld); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The report carries full paths and the record carries shortened ones, so the path goes
        // through shortObject() before the two can be compared.
        removed << m.captured(1) + QLatin1Char(' ') + LinkerMap::shortObject(m.captured(2));
    }
    QStringList discarded;
    for (const LinkerMap::Discarded &d : map.discarded)
        discarded << d.name + QLatin1Char(' ') + d.object;
    // Compared as lists, so order and repeats count as well as the names.
    QCOMPARE(discarded, removed);
    // Guards against two empty lists comparing equal.
    QCOMPARE(removed.size(), 2);

    // The size command on the linked file gives the same three totals.
    QProcess size;
    // The tool has to be on the PATH. findExecutable() returns an empty string otherwise, the
    // process does not start and the wait below fails the test.
    size.start(QStandardPaths::findExecutable(QStringLiteral("arm-none-eabi-size")),
               {fixture(QStringLiteral("report_fw.elf"))});
    QVERIFY(size.waitForFinished(60000));
    const QStringList row = QString::fromUtf8(size.readAllStandardOutput())
                                .split(QLatin1Char('\n'))
                                .value(1)
                                .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)
                                .mid(0, 3);
    QCOMPARE(row, (QStringList{QString::number(map.text()), QString::number(map.data()), QString::number(map.bss())}));

    // Library members keep their archive, and every symbol of the map is in
    // the ELF at that address (the map drops the Thumb bit of functions).
    QVERIFY(std::any_of(map.inputs.cbegin(), map.inputs.cend(), [](const LinkerMap::InputSection &in) {
        return in.object == QLatin1String("libc_nano.a(lib_a-memcpy.o)");
    }));
    Elf::File elf;
    QVERIFY(Elf::parse(readFile(fixture(QStringLiteral("report_fw.elf"))), elf));
    // An empty symbol list would make the loop below pass without checking anything.
    QVERIFY(!map.symbols.isEmpty());
    for (const LinkerMap::Symbol &s : map.symbols) {
        const bool found = std::any_of(elf.symbols.cbegin(), elf.symbols.cend(), [&s](const Elf::Symbol &e) {
            // Type 2 is the ELF function type. For it bit 0 is masked off, so a value of
            // 0x08000101 matches 0x08000100 in the map; for other types the mask clears nothing
            // and an odd address stays odd. Name and address must match in the same entry, since a
            // name alone can occur more than once.
            return e.name == s.name && (e.value & ~quint64(e.type == 2 ? 1 : 0)) == s.addr;
        });
        QVERIFY2(found, qPrintable(s.name));
    }
    // Inputs have to come out in rising address order. Equal addresses are allowed, and starting
    // at 1 keeps empty and single-entry lists out of the comparison.
    for (qsizetype i = 1; i < map.inputs.size(); ++i)
        QVERIFY(map.inputs.at(i - 1).addr <= map.inputs.at(i).addr);
}

// Every row form armlink writes, in a self-consistent CRLF map: the regions
// add up to the load region, the rows to their execution regions.
void tst_MapReader::armlinkMap()
{
    const LinkerMap::File map = parsed(readFile(QStringLiteral(KORVANE_SOURCE_DIR "/tests/fixtures/analysis/armlink.map")));
    QCOMPARE(map.kind, 1);
    QCOMPARE(map.tool, QStringLiteral("ARM Compiler 5.06 update 7 (build 960) Tool: armlink [4d3601]"));
    QVERIFY(map.hasEntry);
    // The entry point keeps its Thumb bit: 0x080000ED here, while the symbol __main at the same
    // place is expected at 0x80000ec.
    QCOMPARE(map.entry, quint64(0x080000ED));
    // The output name stays empty for this map, unlike the GNU one, where it is checked above.
    QCOMPARE(map.output, QString());
    // The figures hang together, so a change to one row of the map moves several lines. ER_IROM1
    // has 1016 bytes of inputs plus 4 of padding before Region$$Table, giving 1020. RW_IRAM1 has 8
    // bytes of data and 4 + 4 + 1024 = 1032 of bss, the middle 4 being padding before STACK. The
    // load region uses 1020 + 8 = 1028, because bss takes no room there, and the data loads at
    // 0x8000000 + 0x3fc = 0x80003fc.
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
    // The whole record is compared at once, so a row too many fails just as a missing one does.
    QCOMPARE(describe(map), expected);
}

void tst_MapReader::armlinkMarkerWins()
{
    // The GNU heading stands first and the armlink one second, so the choice cannot simply follow
    // the first marker found. There is also no load region, and the execution region must be read
    // without one.
    const QByteArray both = "Linker script and memory map\n"
                            "Memory Map of the image\n"
                            "    Execution Region ER (Base: 0x08000000, Size: 0x00000010, Max: 0x00001000)\n"
                            "    0x08000000   0x00000010   Code   RO   1   .text   a.o\n";
    const LinkerMap::File map = parsed(both);
    QCOMPARE(map.kind, 1);
    // The region length comes from Max, 0x1000, and not from Size; the 0x10 bytes show up as the
    // use of 16.
    QCOMPARE(describe(map), (QStringList{"region ER 0x8000000 0x1000 exec used 16",
                                         "section ER 0x8000000 0x10 t16 d0 b0",
                                         "input .text 0x8000000 0x10 a.o in ER kind 0"}));
}

void tst_MapReader::notAMap()
{
    LinkerMap::File map;
    // Values from an earlier read are planted first, because a refused input must still reset the
    // record and not leave old results in it.
    map.hidden = 3;
    map.tool = QStringLiteral("stale");
    // A linker script mentions sections too, but carries no map heading. isMap() and parse() have
    // to agree on refusing it.
    QVERIFY(!LinkerMap::isMap("SECTIONS { .text : { *(.text) } }"));
    QVERIFY(!LinkerMap::parse("SECTIONS { .text : { *(.text) } }", map));
    QCOMPARE(map.hidden, 0);
    QCOMPARE(map.tool, QString());
}

// Each row holds a short map and the lines describe() must give for it. Values are streamed in the
// order of the addColumn() calls.
void tst_MapReader::gnuRules_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QStringList>("expected");

    // With no regions to go by, the name decides the class: .rodata counts as data and
    // ._user_heap_stack as bss, 0x600 being 1536. The two hidden sections are .at_zero, which has
    // a size but sits at address 0, and .empty, which has no size.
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

    // The *default* entry spans the whole address space. Kept as a region, it would take in
    // .elsewhere of the next row, which has to stay outside.
    const QByteArray memory = "Memory Configuration\n\n"
                              "Name             Origin             Length             Attributes\n"
                              "FLASH            0x08000000         0x00010000         xr\n"
                              "RAM              0x20000000         0x00005000         xrw\n"
                              "*default*        0x00000000         0xffffffff\n\n";
    // Initialised data takes room twice, at its run address and at its load address. FLASH
    // therefore uses 0x100 + 0x10 = 272 and RAM 0x10 + 0x30 = 64. Hidden are .elsewhere, outside
    // both regions, and .nothing, with size 0.
    QTest::newRow("regions: run and load addresses")
        << memory + kMapHeader + ".text           0x08000000      0x100\n"
                                 ".data           0x20000000       0x10 load address 0x08001234\n"
                                 ".bss            0x20000100       0x30\n"
                                 ".elsewhere      0x30000000       0x10\n"
                                 ".nothing        0x08000400        0x0\n"
        << QStringList{"region FLASH 0x8000000 0x10000 xr used 272", "region RAM 0x20000000 0x5000 xrw used 64",
                       "section .text 0x8000000 0x100 t256 d0 b0",
                       "section .data 0x20000000 0x10 lma 0x8001234 t0 d16 b0",
                       "section .bss 0x20000100 0x30 t0 d0 b48", "hidden 2"};

    // The first four sections are hidden and counted. The row with the unreadable size zz is
    // dropped without being counted, and the good .text row after it is still read.
    QTest::newRow("debug, placeholder and malformed sections")
        << kMapHeader + ".debug_info     0x00000000      0x2c9\n"
                        ".comment        0x00000000       0x33\n"
                        ".ARM.attributes 0x00000000       0x2d\n"
                        ".stack_dummy    0x20000000      0x400\n"
                        ".text           0x08000000       zz\n"
                        ".text           0x08000000       0x40\n"
        << QStringList{"section .text 0x8000000 0x40 t64 d0 b0", "hidden 4"};

    // A long name puts its address and size on the next line. After .text that line has an address
    // but no size, which ends the wait: the complete line below it is not taken for .text, and
    // nothing is counted as hidden.
    QTest::newRow("name alone on its line")
        << kMapHeader + ".isr_vector\n"
                        "                0x08000000       0x40\n"
                        ".text\n"
                        "                0x08000040\n"
                        "                0x08000040       0x10\n"
        << QStringList{"section .isr_vector 0x8000000 0x40 t64 d0 b0"};

    // A symbol runs up to the next higher address in its input section, or to the end of that
    // section. main gets 0x220 - 0x200 = 0x20; init and init_alias share an address and both run
    // to 0x240, so neither becomes zero. Assignments, PROVIDE and the relaxing note are not
    // symbols, and *fill* is not an input. The zero-sized .text.empty is dropped together with its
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

    // The inputs carry no class of their own in the map, so x.o becomes kind 1 through .data and
    // y.o kind 2 through .bss.
    QTest::newRow("data and bss inputs take their output's class")
        << kMapHeader + ".data           0x20000000        0x8\n"
                        " .data.x        0x20000000        0x8 x.o\n"
                        ".bss            0x20000008        0x4\n"
                        " .bss.y         0x20000008        0x4 y.o\n"
        << QStringList{"section .data 0x20000000 0x8 t0 d8 b0", "section .bss 0x20000008 0x4 t0 d0 b4",
                       "input .data.x 0x20000000 0x8 x.o in .data kind 1",
                       "input .bss.y 0x20000008 0x4 y.o in .bss kind 2"};

    // Entries of size 0 and debug sections are left out, though .debug_info has 0x100 bytes. The
    // name on its own line is joined with the line below it, and the absolute path is shortened.
    QTest::newRow("discarded input sections")
        << "Discarded input sections\n\n"
           " .text          0x00000000        0x0 obj/startup.o\n"
           " .text.old      0x00000000       0x24 obj/util.o\n"
           " .debug_info    0x00000000      0x100 obj/util.o\n"
           " .rodata.table\n"
           "                0x00000000       0x10 /abs/obj/tables.o\n\n"
           + kMapHeader
        << QStringList{"discarded .text.old obj/util.o 0x24", "discarded .rodata.table tables.o 0x10"};

    // The assignment starts in the first column and closes .text. The indented .text.late row
    // after it has no open section to belong to, so no input line is expected.
    QTest::newRow("a column-0 line ends the output section")
        << kMapHeader + ".text           0x08000000       0x40\n"
                        "_stack_top = 0x20005000\n"
                        " .text.late     0x08000000       0x40 late.o\n"
        << QStringList{"section .text 0x8000000 0x40 t64 d0 b0"};
}

void tst_MapReader::gnuRules()
{
    QFETCH(QByteArray, map);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(parsed(map)), expected);
    // CR LF line ends read the same.
    QByteArray crlf = map;
    // Done on a copy whose line ends are all bare LF, so no CR can be doubled.
    crlf.replace("\n", "\r\n");
    QCOMPARE(describe(parsed(crlf)), expected);
}

void tst_MapReader::shortObject_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shortened");
    QTest::addColumn<QString>("library");
    // The directories in front of the archive go, while the member in parentheses stays, and the
    // library is the part before the parenthesis.
    QTest::newRow("archive member") << "/opt/gcc/lib/thumb/libc_nano.a(lib_a-memcpy.o)"
                                    << "libc_nano.a(lib_a-memcpy.o)" << "libc_nano.a";
    // Only absolute paths lose their directories, so two files of the same name in different
    // folders of a build stay apart.
    QTest::newRow("relative path kept") << "build/src/main.o" << "build/src/main.o" << "";
    QTest::newRow("leading ./ removed") << "./main.o" << "main.o" << "";
    QTest::newRow("absolute path") << "/home/u/proj/main.o" << "main.o" << "";
    QTest::newRow("Windows drive path") << "C:\\proj\\obj\\main.o" << "main.o" << "";
    // Blanks at both ends are trimmed as well as the drive path, and backslashes count as
    // separators.
    QTest::newRow("Windows archive member") << "  C:\\Keil\\ARM\\lib\\mc_w.l(entry.o) "
                                            << "mc_w.l(entry.o)" << "mc_w.l";
    // With nothing before the parenthesis there is no archive, so the text stays whole and the
    // library is empty.
    QTest::newRow("parenthesis first") << "(anon)" << "(anon)" << "";
}

void tst_MapReader::shortObject()
{
    QFETCH(QString, path);
    QFETCH(QString, shortened);
    QFETCH(QString, library);
    QCOMPARE(LinkerMap::shortObject(path), shortened);
    // libraryOf() is given the expected short form and not the path, so its result does not depend
    // on shortObject() being right.
    QCOMPARE(LinkerMap::libraryOf(shortened), library);
}

// Runs with a core application and no GUI. The class with Q_OBJECT stands in a .cpp, so its moc
// file has to be included after it.
QTEST_GUILESS_MAIN(tst_MapReader)
#include "tst_mapreader.moc"
