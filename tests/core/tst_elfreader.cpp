// The ELF reader against readelf on real files built by the test build, and
// on small built or damaged files for the rules readelf cannot show.

#include "ElfBuilder.h"
#include "ElfReader.h"
#include "TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using elfbuild::Builder;
using elfbuild::Sec;
using elfbuild::Sym;
using elfbuild::section;
using elfbuild::segment;
using elfbuild::symbol;

namespace {

// The directory macro must expand to a string literal, because the compiler joins it to
// "/analysis/" inside QStringLiteral.
QString fixture(const QString &name)
{
    return QStringLiteral(KORVANE_FIXTURE_DIR "/analysis/") + name;
}

// Returns the tool's standard output, or an empty string when the tool is not on the PATH. The
// caller takes empty output to mean a missing tool, so a run that prints nothing ends up in the
// same failure.
QString run(const QString &tool, const QStringList &args)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return QString();
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Takes hex with or without the 0x prefix, since readelf prints header and segment values with it
// but section and symbol columns without. Text that is not hex gives 0.
quint64 hexValue(const QString &text)
{
    QString t = text;
    if (t.startsWith(QLatin1String("0x")))
        t.remove(0, 2);
    return t.toULongLong(nullptr, 16);
}

// For tests that expect the bytes to parse. A failure only logs the reader's message and returns
// the file as it stands, so it is the caller's comparisons that fail the test; the refusal cases
// call Elf::parse directly instead.
Elf::File parsed(const QByteArray &bytes)
{
    Elf::File file;
    QString error;
    if (!Elf::parse(bytes, file, &error))
        qWarning("parse failed: %s", qPrintable(error));
    return file;
}

// Keeps table order and includes the null section at index 0, so expected lists start with that
// section's entry.
QStringList namesOf(const Elf::File &file)
{
    QStringList names;
    for (const Elf::Section &s : file.sections)
        names << s.name;
    return names;
}

} // namespace

class tst_ElfReader : public QObject
{
    Q_OBJECT

private slots:
    void matchesReadelf_data();
    void matchesReadelf();
    void refused_data();
    void refused();
    void headerOnly();
    void dataByte_data();
    void dataByte();
    void extendedNumbering();
    void sectionNames_data();
    void sectionNames();
    void loadAddresses();
    void extendedSectionIndexes_data();
    void extendedSectionIndexes();
    void symbolTables_data();
    void symbolTables();
    void craftedTablesStayBounded();
    void nameTables();
};

void tst_ElfReader::matchesReadelf_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("Cortex-M firmware") << fixture(QStringLiteral("report_fw.elf"));
    QTest::newRow("big-endian ARM object") << fixture(QStringLiteral("be_arm.o"));
    QTest::newRow("x86-64 object") << fixture(QStringLiteral("host.o"));
    QTest::newRow("stripped shared library") << fixture(QStringLiteral("libhost.so"));
    // The count and the name-table index in section 0, and the symbols of
    // sections 65,280 and up indexed through .symtab_shndx.
    QTest::newRow("70,000 sections") << fixture(QStringLiteral("many_sections.o"));
}

// Header, every section header, every program header and every symbol of
// the table the reader chose, field by field.
void tst_ElfReader::matchesReadelf()
{
    QFETCH(QString, file);
    const QByteArray bytes = readFile(file);
    QVERIFY2(!bytes.isEmpty(), qPrintable(file));
    Elf::File elf;
    QString error;
    QVERIFY2(Elf::parse(bytes, elf, &error), qPrintable(error));
    const QString out = run(QStringLiteral("readelf"), {QStringLiteral("-hSlsW"), file});
    QVERIFY2(!out.isEmpty(), "readelf is missing");
    const QStringList lines = out.split(QLatin1Char('\n'));

    static const QRegularExpression entryRe(QStringLiteral("^\\s+Entry point address:\\s+(0x[0-9a-f]+)$"));
    static const QRegularExpression flagsRe(QStringLiteral("^\\s+Flags:\\s+(0x[0-9a-f]+)"));
    static const QRegularExpression typeRe(QStringLiteral("^\\s+Type:\\s+(\\S+)"));
    static const QRegularExpression countRe(QStringLiteral("^There are (\\d+) section headers"));
    static const QRegularExpression sectionRe(QStringLiteral(
        "^\\s*\\[\\s*(\\d+)\\]\\s+(\\S+)\\s+(?:SYMTAB SECTION INDICES|\\S+)\\s+([0-9a-f]+)\\s+([0-9a-f]+)\\s+([0-9a-f]+)\\s+([0-9a-f]+)"
        "\\s+[A-Za-z]*\\s+(\\d+)\\s+(\\d+)\\s+(\\d+)\\s*$"));
    static const QRegularExpression segmentRe(QStringLiteral(
        "^\\s+(\\w+)\\s+0x([0-9a-f]+)\\s+0x([0-9a-f]+)\\s+0x([0-9a-f]+)\\s+0x([0-9a-f]+)\\s+0x([0-9a-f]+)"
        "\\s([RWE ]{3})\\s+0x([0-9a-f]+)$"));
    static const QRegularExpression tableRe(QStringLiteral("^Symbol table '([^']+)' contains"));
    static const QRegularExpression symbolRe(QStringLiteral(
        "^\\s*(\\d+): ([0-9a-f]+)\\s+(\\S+)\\s+(\\w+)\\s+(\\w+)\\s+\\w+\\s+(\\w+)\\s?(.*)$"));

    int sectionsSeen = 0;
    int segmentsSeen = 0;
    QString table;
    QMap<QString, QList<QStringList>> symbolRows;
    for (const QString &line : lines) {
        QRegularExpressionMatch m;
        if ((m = entryRe.match(line)).hasMatch()) {
            QCOMPARE(elf.entry, hexValue(m.captured(1)));
        } else if ((m = flagsRe.match(line)).hasMatch()) {
            QCOMPARE(quint64(elf.flags), hexValue(m.captured(1)));
        } else if ((m = typeRe.match(line)).hasMatch() && !table.size() && !segmentsSeen && !sectionsSeen) {
            QCOMPARE(Elf::typeName(elf.type).section(QLatin1Char(' '), 0, 0), m.captured(1));
        } else if ((m = countRe.match(line)).hasMatch()) {
            QCOMPARE(elf.sections.size(), m.captured(1).toLongLong());
        } else if ((m = sectionRe.match(line)).hasMatch() && m.captured(1) != QLatin1String("0")) {
            const Elf::Section &s = elf.sections.at(m.captured(1).toInt());
            QCOMPARE(s.name, m.captured(2));
            QCOMPARE(s.addr, hexValue(m.captured(3)));
            QCOMPARE(s.offset, hexValue(m.captured(4)));
            QCOMPARE(s.size, hexValue(m.captured(5)));
            QCOMPARE(s.entsize, hexValue(m.captured(6)));
            QCOMPARE(quint64(s.link), m.captured(7).toULongLong());
            QCOMPARE(quint64(s.info), m.captured(8).toULongLong());
            QCOMPARE(s.addralign, m.captured(9).toULongLong());
            ++sectionsSeen;
        } else if ((m = segmentRe.match(line)).hasMatch()) {
            QVERIFY(segmentsSeen < elf.segments.size());
            const Elf::Segment &s = elf.segments.at(segmentsSeen++);
            // readelf calls ARM's unwind-table segment EXIDX.
            if (m.captured(1) != QLatin1String("EXIDX"))
                QCOMPARE(Elf::segmentTypeName(s.type), m.captured(1));
            QCOMPARE(s.offset, hexValue(m.captured(2)));
            QCOMPARE(s.vaddr, hexValue(m.captured(3)));
            QCOMPARE(s.paddr, hexValue(m.captured(4)));
            QCOMPARE(s.filesz, hexValue(m.captured(5)));
            QCOMPARE(s.memsz, hexValue(m.captured(6)));
            const QString rwe = m.captured(7);
            QCOMPARE(bool(s.flags & 4), rwe.at(0) == QLatin1Char('R'));
            QCOMPARE(bool(s.flags & 2), rwe.at(1) == QLatin1Char('W'));
            QCOMPARE(bool(s.flags & 1), rwe.at(2) == QLatin1Char('E'));
            QCOMPARE(s.align, hexValue(m.captured(8)));
        } else if ((m = tableRe.match(line)).hasMatch()) {
            table = m.captured(1);
        } else if (!table.isEmpty() && (m = symbolRe.match(line)).hasMatch()) {
            symbolRows[table].append(m.capturedTexts().mid(1));
        }
    }
    QCOMPARE(sectionsSeen, elf.sections.size() - 1);
    QCOMPARE(segmentsSeen, elf.segments.size());

    // The static table when there is one, else the dynamic one.
    const bool dynamic = !symbolRows.contains(QStringLiteral(".symtab"));
    QCOMPARE(elf.dynamicSymbols, dynamic);
    const QList<QStringList> rows = symbolRows.value(dynamic ? QStringLiteral(".dynsym") : QStringLiteral(".symtab"));
    QVERIFY(!rows.isEmpty());
    QCOMPARE(elf.symbols.size(), rows.size() - 1); // readelf lists the null entry
    static const QStringList binds = {QStringLiteral("LOCAL"), QStringLiteral("GLOBAL"), QStringLiteral("WEAK")};
    static const QStringList types = {QStringLiteral("NOTYPE"), QStringLiteral("OBJECT"), QStringLiteral("FUNC"),
                                      QStringLiteral("SECTION"), QStringLiteral("FILE")};
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QStringList &r = rows.at(i);
        const Elf::Symbol &s = elf.symbols.at(i - 1);
        QCOMPARE(s.value, hexValue(r.at(1))); // the Thumb bit stays
        QCOMPARE(s.size, r.at(2).startsWith(QLatin1String("0x")) ? hexValue(r.at(2)) : r.at(2).toULongLong());
        if (types.contains(r.at(3)))
            QCOMPARE(int(s.type), int(types.indexOf(r.at(3))));
        if (binds.contains(r.at(4)))
            QCOMPARE(int(s.bind), int(binds.indexOf(r.at(4))));
        const QString ndx = r.at(5);
        const quint32 index = ndx == QLatin1String("UND") ? Elf::kShnUndef
                              : ndx == QLatin1String("ABS") ? Elf::kShnAbs
                              : ndx == QLatin1String("COM") ? Elf::kShnCommon
                                                            : ndx.toUInt();
        QCOMPARE(s.shndx, index);
        // readelf adds the symbol version to dynamic names, and names a
        // section symbol after its section, as the symbol page does; the
        // reader keeps the table's own empty name.
        const QString name = r.at(6).section(QLatin1Char('@'), 0, 0).trimmed();
        if (s.type == 3 && s.name.isEmpty())
            QCOMPARE(elf.sections.at(s.shndx).name, name);
        else
            QCOMPARE(s.name, name);
    }
}

// Each row pairs bytes that must be refused with the exact error text. The messages are compared
// in full, so a change of wording in the reader has to be made here too.
void tst_ElfReader::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    const QString magic = QStringLiteral("Không phải file ELF (sai magic 7F 45 4C 46)");
    const QString truncated = QStringLiteral("ELF header bị cắt cụt");
    const QString sections = QStringLiteral("Bảng section nằm ngoài file (file hỏng hoặc bị cắt)");
    const QString programs = QStringLiteral("Bảng program header nằm ngoài file");

    // A valid file with one section and one segment, so that both header tables exist and each row
    // below can break a single thing.
    Builder b32;
    b32.sections.append(section(".text", 1, 6, 0x1000, QByteArray(16, 'x')));
    b32.segments.append(segment(1, 5, 0x1000, 0x1000, 16, 16));
    const QByteArray elf32 = b32.build();
    Builder b64 = b32;
    b64.is64 = true;
    const QByteArray elf64 = b64.build();

    // The length is given because the text holds a zero byte; without it the array would end after
    // the first three bytes.
    QTest::newRow("not ELF") << QByteArray("MZ\x90\0 this is not an ELF file", 28) << magic;
    // The identification block is 16 bytes long. One byte less is reported as bad magic, even
    // though the four magic bytes are right.
    QTest::newRow("magic but 15 bytes") << elf32.left(15) << magic;
    // Byte 4 is the class: 1 for 32-bit, 2 for 64-bit. Other values are named in the message.
    QByteArray badClass = elf32;
    badClass[4] = char(3);
    QTest::newRow("class 3") << badClass << QStringLiteral("ELF class không hợp lệ: 3");
    // One byte short of the full header, which is 52 bytes in ELF32 and 64 in ELF64.
    QTest::newRow("ELF32 header of 51 bytes") << elf32.left(51) << truncated;
    QTest::newRow("ELF64 header of 63 bytes") << elf64.left(63) << truncated;

    // The builder is taken by value, so a change made for one row does not leak into the next. The
    // change has to come before build(), which turns the fields into bytes.
    auto damaged = [](Builder b, auto change) {
        change(b);
        return b.build();
    };
    QTest::newRow("section table past the end")
        << damaged(b32, [](Builder &b) { b.shoff = 0x100000; }) << sections;
    // An ELF32 section header takes 40 bytes, so entries of 20 could not hold one.
    QTest::newRow("section entries too small")
        << damaged(b32, [](Builder &b) { b.shentsize = 20; }) << sections;
    // An offset near 2^64 must not wrap to a small one.
    QTest::newRow("ELF64 section offset near 2^64")
        << damaged(b64, [](Builder &b) { b.shoff = Q_UINT64_C(0xFFFFFFFFFFFFFFF0); }) << sections;
    // This offset is 2^64 - 56, and 56 is the size of one ELF64 program header. A plain sum of
    // offset and table size would wrap to exactly 0 and seem to fit in the file.
    QTest::newRow("ELF64 program offset near 2^64")
        << damaged(b64, [](Builder &b) { b.phoff = Q_UINT64_C(0xFFFFFFFFFFFFFFC8); }) << programs;
    // Half of the 32 bytes an ELF32 program header needs.
    QTest::newRow("program entries too small")
        << damaged(b32, [](Builder &b) { b.phentsize = 16; }) << programs;
    // With e_shnum at 0 the real count comes from the size field of section 0, which sits 20 bytes
    // into an ELF32 section header. 100000 entries of 40 bytes would need 4,000,000 bytes, far
    // more than the file has.
    QByteArray bigCount = damaged(b32, [](Builder &b) { b.shnum = 0; });
    b32.patch(bigCount, b32.sectionHeaderAt(bigCount, 0) + 20, 100000, 4);
    QTest::newRow("extended count beyond the file") << bigCount << sections;
}

void tst_ElfReader::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    Elf::File file;
    file.machine = 99;
    QString error;
    QVERIFY(!Elf::parse(bytes, file, &error));
    QCOMPARE(error, message);
    QVERIFY(file.sections.isEmpty());
    QVERIFY(file.segments.isEmpty());
    QVERIFY(file.symbols.isEmpty());
    // The error pointer may be left out, and a refusal must still work without it.
    QVERIFY(!Elf::parse(bytes, file)); // no error text wanted
}

void tst_ElfReader::headerOnly()
{
    Builder b;
    b.entry = 0x08000135;
    // A zero offset together with a zero count means there is no section table. It must not be
    // taken for extended numbering, which also has a zero count but keeps a real offset.
    b.shoff = 0;
    b.shnum = 0;
    b.shstrndx = 0;
    // Cuts away everything after the 52-byte ELF32 header, so parsing must succeed on the header
    // alone.
    const QByteArray header = b.build().left(52);
    const Elf::File file = parsed(header);
    QCOMPARE(file.machine, quint16(40));
    QCOMPARE(file.type, quint16(2));
    QCOMPARE(file.entry, quint64(0x08000135));
    QVERIFY(file.sections.isEmpty());
    QVERIFY(file.segments.isEmpty());
}

void tst_ElfReader::dataByte_data()
{
    // Byte 5 of the file gives the byte order: 1 is little-endian and 2 is big-endian. The rows
    // for 0 and 7 fix the rule that an undefined value is read as little-endian.
    QTest::addColumn<int>("dataByte");
    QTest::addColumn<bool>("bigEndian");
    QTest::newRow("0") << 0 << false;
    QTest::newRow("1") << 1 << false;
    QTest::newRow("2") << 2 << true;
    QTest::newRow("7") << 7 << false;
}

void tst_ElfReader::dataByte()
{
    QFETCH(int, dataByte);
    QFETCH(bool, bigEndian);
    Builder b;
    // The fields are written in the order the reader is expected to use; only then is the marker
    // byte overwritten. Read the wrong way round, machine 8 would come out as 2048, so the check
    // below exposes a wrong choice.
    b.bigEndian = bigEndian;
    b.machine = 8;
    b.sections.append(section(".text", 1, 6, 0x400000, QByteArray(8, 'x')));
    QByteArray bytes = b.build();
    bytes[5] = char(dataByte);
    const Elf::File file = parsed(bytes);
    QCOMPARE(file.bigEndian, bigEndian);
    QCOMPARE(file.machine, quint16(8));
    QCOMPARE(namesOf(file), (QStringList{QString(), QStringLiteral(".text"), QStringLiteral(".shstrtab")}));
}

// More sections than e_shnum holds: the count and the name-table index live
// in section 0.
void tst_ElfReader::extendedNumbering()
{
    Builder b;
    b.is64 = true;
    // Above the 65535 that the 16-bit field can hold. The null section and .shstrtab make up the
    // other two, so the loop adds 69998.
    const int count = 70000;
    for (int i = 0; i < count - 2; ++i)
        b.sections.append(section(i == 0 ? QByteArray(".first") : QByteArray(), 1));
    // A zero count and a name-table index of 0xFFFF tell the reader to look in section 0 for both
    // values.
    b.shnum = 0;
    b.shstrndx = 0xFFFF;
    QByteArray bytes = b.build();
    const qsizetype section0 = b.sectionHeaderAt(bytes, 0);
    // In an ELF64 section header the 8-byte size is at offset 32 and the 4-byte link at 40. They
    // receive the count, 70000, and the index of the last section, 69999, which is the name table.
    b.patch(bytes, section0 + 32, count, 8);
    b.patch(bytes, section0 + 40, count - 1, 4);
    const Elf::File file = parsed(bytes);
    QCOMPARE(file.sections.size(), qsizetype(count));
    // Names resolve only if the index was taken from the link field, so these two checks cover the
    // second patch.
    QCOMPARE(file.sections.at(1).name, QStringLiteral(".first"));
    QCOMPARE(file.sections.last().name, QStringLiteral(".shstrtab"));
}

void tst_ElfReader::sectionNames_data()
{
    QTest::addColumn<quint64>("nameIndex");
    QTest::addColumn<quint32>("secondName"); // sh_name of section 2, or 0 to keep it
    QTest::addColumn<QStringList>("names");

    Builder b;
    b.sections = {section(".text"), section(".data")};
    QTest::newRow("names from the table") << elfbuild::kAuto << 0u
                                          << QStringList{QString(), QStringLiteral(".text"), QStringLiteral(".data"),
                                                         QStringLiteral(".shstrtab")};
    // Without a usable name table the reader shows each section's name offset instead. The table
    // starts with a zero byte, so .text is at 1, .data at 1 + 6 = 7 and .shstrtab at 7 + 6 = 13,
    // each step counting the closing zero.
    QTest::newRow("index beyond the sections keeps numbers")
        << quint64(9) << 0u << QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("7"),
                                           QStringLiteral("13")};
    QTest::newRow("index 0 names all from the empty null section")
        << quint64(0) << 0u << QStringList{QString(), QString(), QString(), QString()};
    // Offset 500 lies beyond the short name table. Only the section that carries it loses its
    // name; its neighbours keep theirs.
    QTest::newRow("a name past its table is empty")
        << elfbuild::kAuto << 500u
        << QStringList{QString(), QStringLiteral(".text"), QString(), QStringLiteral(".shstrtab")};
}

void tst_ElfReader::sectionNames()
{
    QFETCH(quint64, nameIndex);
    QFETCH(quint32, secondName);
    QFETCH(QStringList, names);
    Builder b;
    b.sections = {section(".text"), section(".data")};
    b.shstrndx = nameIndex;
    QByteArray bytes = b.build();
    // The name offset is the first field of a section header, so the patch goes at the header's
    // own start.
    if (secondName)
        b.patch(bytes, b.sectionHeaderAt(bytes, 2), secondName, 4);
    QCOMPARE(namesOf(parsed(bytes)), names);
}

void tst_ElfReader::loadAddresses()
{
    Builder b;
    const quint64 alloc = Elf::kShfAlloc;
    b.sections = {
        section(".text", 1, alloc | 4, 0x08000000, QByteArray(0x20, 'c')),
        section(".data", 1, alloc | 1, 0x20000000, QByteArray(0x10, 'd')),
        section(".bss", 8, alloc | 1, 0x20000100),
        section(".empty", 1, alloc, 0x20000000),
        section(".note", 1, 0, 0x20000000, QByteArray(4, 'n')),
        section(".far", 1, alloc, 0x30000000, QByteArray(4, 'f')),
        section(".both", 1, alloc, 0x40000010, QByteArray(4, 'b')),
        section(".lower", 1, alloc, 0x40000200, QByteArray(4, 'l')),
    };
    b.sections[2].size = 0x40;
    // The last two segments overlap: the one first in the table holds .both,
    // though the other starts lower; a note segment holding .far is no
    // PT_LOAD.
    b.segments = {segment(1, 5, 0x08000000, 0x08000000, 0x20, 0x20), segment(1, 6, 0x20000000, 0x08000020, 0x10, 0x200),
                  segment(4, 4, 0x30000000, 0x0B000000, 4, 4), segment(1, 6, 0x40000000, 0x09000000, 0x100, 0x100),
                  segment(1, 6, 0x3FFFFF00, 0x0A000000, 0x1000, 0x1000)};
    const Elf::File file = parsed(b.build());
    QCOMPARE(file.sections.at(1).lma, quint64(0x08000000));
    QCOMPARE(file.sections.at(2).lma, quint64(0x08000020));
    QCOMPARE(file.sections.at(3).lma, quint64(0x08000120));
    QCOMPARE(file.sections.at(4).lma, quint64(0x20000000)); // size 0
    QCOMPARE(file.sections.at(5).lma, quint64(0x20000000)); // not allocated
    QCOMPARE(file.sections.at(6).lma, quint64(0x30000000)); // in no PT_LOAD
    QCOMPARE(file.sections.at(7).lma, quint64(0x09000010));
    QCOMPARE(file.sections.at(8).lma, quint64(0x0A000300)); // past the end of the first
}

// Symbols whose st_shndx is SHN_XINDEX take their section from the table's
// SHT_SYMTAB_SHNDX section, entry for entry; the reserved values read as
// their widened forms, whatever that table says.
void tst_ElfReader::extendedSectionIndexes_data()
{
    QTest::addColumn<bool>("withTable");
    QTest::addColumn<int>("tableEntries");
    QTest::addColumn<QList<quint32>>("indexes");

    const quint32 none = Elf::kShnXindex;
    QTest::newRow("table for every symbol") << true << 5 << QList<quint32>{1, Elf::kShnAbs, 2, 2};
    QTest::newRow("table cut short") << true << 4 << QList<quint32>{1, Elf::kShnAbs, 2, none};
    QTest::newRow("no table") << false << 0 << QList<quint32>{none, Elf::kShnAbs, 2, none};
}

void tst_ElfReader::extendedSectionIndexes()
{
    QFETCH(bool, withTable);
    QFETCH(int, tableEntries);
    QFETCH(QList<quint32>, indexes);
    Builder b;
    b.sections = {section(".text", 1, 6, 0x1000, QByteArray(16, 't')), section(".data", 1, 3, 0x2000, QByteArray(16, 'd'))};
    QList<Sym> symbols = {symbol("extended"), symbol("absolute"), symbol("plain"), symbol("late")};
    symbols[0].shndx = 0xFFFF;
    symbols[1].shndx = 0xFFF1;
    symbols[2].shndx = 2;
    symbols[3].shndx = 0xFFFF;
    const int symtab = b.addSymbols(symbols);
    if (withTable) {
        Sec extended = section(".symtab_shndx", Elf::kShtSymtabShndx);
        extended.link = quint32(symtab);
        extended.align = 4;
        // Entry k belongs to symbol k, the null symbol first.
        for (const quint32 v : {0u, 1u, 7u, 2u, 2u})
            b.put(extended.data, v, 4);
        extended.data.truncate(4 * tableEntries);
        b.sections.append(extended);
    }
    const Elf::File file = parsed(b.build());
    QCOMPARE(file.symbols.size(), qsizetype(4));
    QList<quint32> got;
    for (const Elf::Symbol &sym : file.symbols)
        got << sym.shndx;
    QCOMPARE(got, indexes);
}

void tst_ElfReader::symbolTables_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("dynamic");

    // The last argument packs binding and type into one byte: 0x11 is binding 1 (global) and type
    // 1 (object).
    const QList<Sym> two = {symbol("main", 0x08000201, 0x40), symbol("data_table", 0x20000000, 16, 0x11)};
    {
        Builder b;
        b.addSymbols(two);
        QTest::newRow("static table") << b.build() << QStringList{"main", "data_table"} << false;
    }
    {
        Builder b;
        b.is64 = true;
        b.bigEndian = true;
        b.addSymbols(two);
        QTest::newRow("ELF64 big-endian") << b.build() << QStringList{"main", "data_table"} << false;
    }
    {
        // The static table exists but holds just its null entry, so the reader must fall through
        // to the dynamic one. Choosing by the table's presence alone would give no symbols.
        Builder b;
        b.addSymbols({});
        b.addSymbols({symbol("printf"), symbol("puts")}, true);
        QTest::newRow("only the null static symbol: dynamic ones")
            << b.build() << QStringList{"printf", "puts"} << true;
    }
    QTest::newRow("no table") << Builder().build() << QStringList{} << false;
    // An ELF32 symbol takes 16 bytes, so 40 and 47 both hold two whole entries, the null one and
    // "one". The partial third entry must be dropped, not read.
    for (int size : {40, 47}) {
        Builder b;
        // addSymbols returns the table's index in the finished file, where the null section comes
        // first, so the builder's own list needs one less.
        const int table = b.addSymbols({symbol("one"), symbol("two")});
        b.sections[table - 1].size = quint64(size);
        QTest::newRow(qPrintable(QStringLiteral("ELF32 table of %1 bytes").arg(size)))
            << b.build() << QStringList{"one"} << false;
    }
    {
        Builder b;
        const int table = b.addSymbols(two);
        b.sections[table - 1].offset = 0x7FFFFFF0;
        QTest::newRow("table past the end") << b.build() << QStringList{} << false;
    }
    {
        Builder b;
        const int table = b.addSymbols(two);
        // The link names the section holding the symbol names. When it points nowhere the table
        // yields no symbols at all, not nameless ones.
        b.sections[table - 1].link = 99;
        QTest::newRow("string table index out of range") << b.build() << QStringList{} << false;
    }
}

void tst_ElfReader::symbolTables()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, names);
    QFETCH(bool, dynamic);
    const Elf::File file = parsed(bytes);
    QStringList got;
    for (const Elf::Symbol &s : file.symbols)
        got << s.name;
    QCOMPARE(got, names);
    QCOMPARE(file.dynamicSymbols, dynamic);
    // Picks out the two rows built from the same pair of symbols. ELF32 and ELF64 order the symbol
    // fields differently, so equal results here show that both layouts are read correctly.
    if (names.size() == 2 && !dynamic) {
        QCOMPARE(file.symbols.at(0).value, quint64(0x08000201));
        QCOMPARE(file.symbols.at(0).size, quint64(0x40));
        QCOMPARE(int(file.symbols.at(0).bind), 1);
        QCOMPARE(int(file.symbols.at(0).type), 2);
        QCOMPARE(int(file.symbols.at(1).type), 1);
    }
}

// Many symbol tables over the same bytes, and names that all run through one
// long unterminated string: what is kept stays within the file's own size.
void tst_ElfReader::craftedTablesStayBounded()
{
    Builder b;
    QList<Sym> symbols;
    for (int i = 0; i < 256; ++i)
        symbols.append(symbol("s"));
    const int table = b.addSymbols(symbols);
    const Sec symtab = b.sections.at(table - 1);
    // The copies have the same header fields and data as the first table. If each were read in
    // full, 2001 tables would give over half a million symbols.
    for (int i = 0; i < 2000; ++i)
        b.sections.append(symtab);
    QByteArray bytes = b.build();
    const Elf::File many = parsed(bytes);
    // An ELF32 symbol takes 16 bytes, so the file cannot hold more entries than this. The check
    // after it makes sure the limit is not met by discarding the first table's own 256 symbols.
    QVERIFY(many.symbols.size() <= bytes.size() / 16);
    QVERIFY(many.symbols.size() > 255);

    // One string table of 64 KiB without a zero, every name pointing into it.
    Builder c;
    Sec strings = section(".strtab", 3);
    strings.data = QByteArray(65536, 'A');
    c.sections.append(strings);
    // The first entry is the null symbol, which the reader leaves out; the 4096 built below are
    // the ones counted later.
    QByteArray entries(16, '\0');
    // Entry i has its name at offset i, and the 12 zero bytes fill the rest of the 16. As no zero
    // ends the string, each name would run to the table's end, 65536 - i characters, or about 260
    // million in total.
    for (int i = 0; i < 4096; ++i) {
        QByteArray e;
        c.put(e, quint64(i), 4);
        e.append(QByteArray(12, '\0'));
        entries.append(e);
    }
    Sec symtab2 = section(".symtab", 2);
    symtab2.data = entries;
    // The string table was added first, so it is section 1, after the null section.
    symtab2.link = 1;
    c.sections.append(symtab2);
    bytes = c.build();
    const Elf::File longNames = parsed(bytes);
    QCOMPARE(longNames.symbols.size(), qsizetype(4096));
    qint64 copied = 0;
    for (const Elf::Symbol &s : longNames.symbols)
        copied += s.name.size();
    // All symbols are kept, but their name text together may not exceed the file's size. The first
    // name still comes through whole, ending where its table ends.
    QVERIFY(copied <= bytes.size());
    QCOMPARE(longNames.symbols.first().name.size(), qsizetype(65536));
}

void tst_ElfReader::nameTables()
{
    QCOMPARE(Elf::machineName(40), QStringLiteral("ARM"));
    QCOMPARE(Elf::machineName(94), QStringLiteral("Xtensa"));
    // Unknown codes keep their number in the text: decimal for machines and file types, lower-case
    // hex for segment types.
    QCOMPARE(Elf::machineName(1234), QStringLiteral("không rõ (1234)"));
    QCOMPARE(Elf::typeName(3), QStringLiteral("DYN (thư viện động / PIE)"));
    QCOMPARE(Elf::typeName(4), QStringLiteral("CORE (core dump)"));
    QCOMPARE(Elf::typeName(9), QStringLiteral("không rõ (9)"));
    QCOMPARE(Elf::segmentTypeName(0x6474E551), QStringLiteral("GNU_STACK"));
    QCOMPARE(Elf::segmentTypeName(5), QStringLiteral("0x5"));
    QCOMPARE(Elf::segmentTypeName(0x6FFFFFFA), QStringLiteral("0x6ffffffa"));

    // The same object is changed step by step, so fields carry over. bigEndian is still true for
    // machine 243, yet the expected name says little; for 183 the name follows the flag.
    Elf::File f;
    f.machine = 8;
    f.bigEndian = true;
    QCOMPARE(Elf::formatName(f), QStringLiteral("elf32-big"));
    f.machine = 243;
    f.is64 = true;
    QCOMPARE(Elf::formatName(f), QStringLiteral("elf64-littleriscv"));
    f.machine = 183;
    QCOMPARE(Elf::formatName(f), QStringLiteral("elf64-bigaarch64"));
    f.machine = 94;
    f.is64 = false;
    f.bigEndian = false;
    QCOMPARE(Elf::formatName(f), QStringLiteral("elf32-little"));
}

// Runs the tests without a GUI application, so no display is needed. The moc file is included
// after this because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(tst_ElfReader)
#include "tst_elfreader.moc"
