#include "ElfReader.h"

#include <QCoreApplication>
#include <QHash>
#include <QtNumeric>

#include <algorithm>
#include <cstring>
#include <queue>
#include <vector>

namespace {

// The largest 64-bit value, so it exceeds the size of any data and fails every "> size" check it
// meets.
constexpr quint64 kNowhere = ~quint64(0);

// Offsets come from the file; a sum or product that would wrap lands past
// every possible end instead, so the bounds checks below cannot be fooled.
quint64 plus(quint64 a, quint64 b)
{
    // plus(kNowhere, 1) stays kNowhere; plain unsigned addition would give 0, which looks like a
    // valid offset.
    quint64 r = 0;
    return qAddOverflow(a, b, &r) ? kNowhere : r;
}

// The counterpart of plus for table sizes. Its saturated result can be passed on to plus, which
// then stays at kNowhere for any offset.
quint64 times(quint64 a, quint64 b)
{
    quint64 r = 0;
    return qMulOverflow(a, b, &r) ? kNowhere : r;
}

// Returns false in every case, so a caller can report and leave in one statement. error may be
// null.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Every multi-byte field goes through here: a read that does not fit gives 0
// and clears ok.
class Reader
{
public:
    // Keeps a raw pointer into data, so the array must outlive the Reader and must not be changed
    // meanwhile.
    Reader(const QByteArray &data, bool bigEndian, bool is64)
        : bytes(reinterpret_cast<const uchar *>(data.constData())), size(quint64(data.size())),
          bigEndian(bigEndian), is64(is64)
    {
    }

    // Subtracts instead of adding, so that offset + n cannot wrap; the first test keeps the
    // subtraction from going below zero. With size 100, offset 98 and n 4, the check is 4 <= 2 and
    // fails.
    bool fits(quint64 offset, quint64 n) const { return offset <= size && n <= size - offset; }

    quint64 get(quint64 offset, int n)
    {
        if (!fits(offset, quint64(n))) {
            ok = false;
            return 0;
        }
        const uchar *p = bytes + offset;
        quint64 v = 0;
        // Collects from the least significant byte up, whichever end it is stored at: bytes 12 34
        // give 0x1234 in big-endian data and 0x3412 in little-endian. n must not exceed 8.
        for (int i = 0; i < n; ++i)
            v |= quint64(p[bigEndian ? n - 1 - i : i]) << (8 * i);
        return v;
    }
    quint16 u16(quint64 offset) { return quint16(get(offset, 2)); }
    quint32 u32(quint64 offset) { return quint32(get(offset, 4)); }
    quint64 u64(quint64 offset) { return get(offset, 8); }
    // An address-sized field: 4 bytes in ELF32, 8 in ELF64.
    quint64 word(quint64 offset) { return get(offset, is64 ? 8 : 4); }

    const uchar *const bytes;
    const quint64 size;
    const bool bigEndian;
    const bool is64;
    // Stays false once cleared. parse tests it once after the header; later reads that do not fit
    // merely give 0.
    bool ok = true;
};

// Strings of the string-table sections. A crafted file can point many names
// at one long run of bytes; the bytes copied into names never exceed the
// file's size, and what is past that budget reads as empty.
class Strings
{
public:
    // Holds a reference, so the Reader must live longer than this object.
    explicit Strings(const Reader &reader)
        : reader(reader), budget(reader.size)
    {
    }

    // n is an offset inside the table, not an index of strings. An offset outside the table or the
    // data gives an empty name, not an error.
    QString at(const Elf::Section &table, quint64 n)
    {
        if (n >= table.size)
            return QString();
        const quint64 start = plus(table.offset, n);
        if (start >= reader.size)
            return QString();
        // The table's end is clipped to the data, so a table that claims to reach past the file is
        // still usable up to the last byte.
        const quint64 end = qMin(reader.size, plus(table.offset, table.size));
        const uchar *from = reader.bytes + start;
        // A string without a terminating zero ends where the table does.
        const void *nul = std::memchr(from, 0, size_t(end - start));
        const quint64 length = nul ? quint64(static_cast<const uchar *>(nul) - from) : end - start;
        // A name that is too long leaves the budget as it was, so shorter names after it can still
        // be read.
        if (length > budget)
            return QString();
        budget -= length;
        return QString::fromUtf8(reinterpret_cast<const char *>(from), qsizetype(length));
    }

private:
    const Reader &reader;
    quint64 budget;
};

// The true section index of symbol k when its st_shndx is SHN_XINDEX: entry
// k of the SHT_SYMTAB_SHNDX section that belongs to its table, or SHN_XINDEX
// itself when there is none.
quint32 extendedIndex(Reader &r, const Elf::Section *table, quint64 k)
{
    if (!table || table->size / 4 <= k || plus(table->offset, table->size) > r.size)
        return Elf::kShnXindex;
    return r.u32(table->offset + 4 * k);
}

// The entries of one symbol table, appended to file.symbols; entriesLeft caps
// the entries of all tables together by what the data can hold. extended is
// the table's SHT_SYMTAB_SHNDX section, if any.
void readSymbols(Reader &r, Strings &strings, Elf::File &file, const Elf::Section &table,
                 const Elf::Section *extended, quint64 &entriesLeft)
{
    const quint64 count = quint64(file.sections.size());
    if (table.link >= count || plus(table.offset, table.size) > r.size)
        return;
    const Elf::Section &names = file.sections.at(qsizetype(table.link));
    const quint64 entrySize = file.is64 ? 24 : 16;
    const quint64 entries = table.size / entrySize;
    if (entries < 2)
        return;
    const quint64 wanted = qMin(entries - 1, entriesLeft);
    entriesLeft -= wanted;
    // Only the first table sizes the list: reserving again for every table
    // would copy the list once per table.
    if (file.symbols.isEmpty())
        file.symbols.reserve(qsizetype(wanted));
    for (quint64 k = 1; k <= wanted; ++k) {
        const quint64 at = table.offset + k * entrySize;
        Elf::Symbol s;
        quint32 nameOffset = 0;
        quint8 info = 0;
        quint16 shndx = 0;
        if (file.is64) {
            nameOffset = r.u32(at);
            info = quint8(r.get(at + 4, 1));
            shndx = r.u16(at + 6);
            s.value = r.u64(at + 8);
            s.size = r.u64(at + 16);
        } else {
            nameOffset = r.u32(at);
            s.value = r.u32(at + 4);
            s.size = r.u32(at + 8);
            info = quint8(r.get(at + 12, 1));
            shndx = r.u16(at + 14);
        }
        if (shndx == 0xFFFF)
            s.shndx = extendedIndex(r, extended, k);
        else
            s.shndx = shndx >= 0xFF00 ? 0xFFFF0000u | shndx : shndx;
        s.bind = quint8(info >> 4);
        s.type = quint8(info & 0xF);
        s.name = strings.at(names, nameOffset);
        file.symbols.append(std::move(s));
    }
}

// Reads every table of the given type, each with its SHT_SYMTAB_SHNDX
// section (the one whose sh_link names the table).
void readSymbolTables(Reader &r, Strings &strings, Elf::File &file, quint32 type, quint64 &entriesLeft)
{
    QHash<quint32, qsizetype> extendedOf;
    for (qsizetype i = 0; i < file.sections.size(); ++i) {
        const Elf::Section &s = file.sections.at(i);
        if (s.type == Elf::kShtSymtabShndx && !extendedOf.contains(s.link))
            extendedOf.insert(s.link, i);
    }
    for (qsizetype i = 0; i < file.sections.size(); ++i) {
        if (file.sections.at(i).type != type)
            continue;
        const qsizetype extended = extendedOf.value(quint32(i), -1);
        readSymbols(r, strings, file, file.sections.at(i), extended < 0 ? nullptr : &file.sections.at(extended),
                    entriesLeft);
    }
}

// Initialised data runs in RAM but is stored in flash: a section's load
// address is its place in the first PT_LOAD segment, in table order, that
// holds its address. One sweep over the sections by address: the segments
// that start at or below the address wait in a heap by table index, and one
// that ends at or below it is dropped for good, since every later address
// lies above it too. Comparing every pair would take seconds for a crafted
// file with 65,535 segments.
void setLoadAddresses(Elf::File &file)
{
    const QList<Elf::Segment> &segments = file.segments;
    std::vector<qsizetype> loads;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (segments.at(i).type == Elf::kPtLoad)
            loads.push_back(i);
    }
    std::stable_sort(loads.begin(), loads.end(),
                     [&](qsizetype a, qsizetype b) { return segments.at(a).vaddr < segments.at(b).vaddr; });
    std::vector<qsizetype> order;
    for (qsizetype i = 0; i < file.sections.size(); ++i) {
        const Elf::Section &s = file.sections.at(i);
        if ((s.flags & Elf::kShfAlloc) && s.size != 0)
            order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return file.sections.at(a).addr < file.sections.at(b).addr;
    });
    std::priority_queue<qsizetype, std::vector<qsizetype>, std::greater<>> open;
    size_t next = 0;
    for (qsizetype i : order) {
        Elf::Section &s = file.sections[i];
        for (; next < loads.size() && segments.at(loads[next]).vaddr <= s.addr; ++next)
            open.push(loads[next]);
        while (!open.empty() && s.addr - segments.at(open.top()).vaddr >= segments.at(open.top()).memsz)
            open.pop();
        if (!open.empty()) {
            const Elf::Segment &seg = segments.at(open.top());
            s.lma = s.addr + seg.paddr - seg.vaddr;
        }
    }
}

} // namespace

bool Elf::isElf(const QByteArray &data)
{
    // The 16 bytes are the identification block, so parse can index bytes 4 and 5 after this test.
    // The literal is split because "\x7FE" would be read as one longer hex escape.
    return data.size() >= 16 && data.startsWith("\x7F" "ELF");
}

bool Elf::parse(const QByteArray &data, File &file, QString *error)
{
    file = File();
    if (!isElf(data))
        return fail(error, QCoreApplication::translate("ElfReader", "Không phải file ELF (sai magic 7F 45 4C 46)"));
    const uchar elfClass = uchar(data.at(4));
    if (elfClass != 1 && elfClass != 2)
        return fail(error, QCoreApplication::translate("ElfReader", "ELF class không hợp lệ: %1").arg(elfClass));
    file.is64 = elfClass == 2;
    file.bigEndian = uchar(data.at(5)) == 2;
    Reader r(data, file.bigEndian, file.is64);
    const bool is64 = file.is64;

    file.type = r.u16(16);
    file.machine = r.u16(18);
    file.entry = r.word(24);
    const quint64 phoff = r.word(is64 ? 32 : 28);
    const quint64 shoff = r.word(is64 ? 40 : 32);
    file.flags = r.u32(is64 ? 48 : 36);
    const quint16 phentsize = r.u16(is64 ? 54 : 42);
    const quint16 phnum = r.u16(is64 ? 56 : 44);
    const quint16 shentsize = r.u16(is64 ? 58 : 46);
    const quint16 shnum = r.u16(is64 ? 60 : 48);
    const quint16 shstrndx = r.u16(is64 ? 62 : 50);
    if (!r.ok)
        return fail(error, QCoreApplication::translate("ElfReader", "ELF header bị cắt cụt"));

    // Extended numbering: more than 0xFF00 sections keep their count and the
    // name-table index in section 0.
    quint64 sectionCount = shnum;
    quint64 nameIndex = shstrndx;
    if (shoff != 0) {
        if (shnum == 0)
            sectionCount = is64 ? quint32(r.u64(plus(shoff, 32))) : r.u32(plus(shoff, 20));
        if (shstrndx == 0xFFFF)
            nameIndex = r.u32(plus(shoff, is64 ? 40 : 24));
    }

    if (sectionCount != 0) {
        if (shentsize < (is64 ? 64 : 40) || plus(shoff, times(sectionCount, shentsize)) > r.size)
            return fail(error, QCoreApplication::translate(
                                   "ElfReader", "Bảng section nằm ngoài file (file hỏng hoặc bị cắt)"));
    }
    if (phnum != 0) {
        if (phentsize < (is64 ? 56 : 32) || plus(phoff, times(phnum, phentsize)) > r.size)
            return fail(error, QCoreApplication::translate("ElfReader", "Bảng program header nằm ngoài file"));
    }

    // Both tables were checked to lie inside the data, so the sums below fit.
    file.segments.reserve(phnum);
    for (quint64 i = 0; i < phnum; ++i) {
        const quint64 at = phoff + i * phentsize;
        Segment s;
        s.type = r.u32(at);
        if (is64) {
            s.flags = r.u32(at + 4);
            s.offset = r.u64(at + 8);
            s.vaddr = r.u64(at + 16);
            s.paddr = r.u64(at + 24);
            s.filesz = r.u64(at + 32);
            s.memsz = r.u64(at + 40);
            s.align = r.u64(at + 48);
        } else {
            s.offset = r.u32(at + 4);
            s.vaddr = r.u32(at + 8);
            s.paddr = r.u32(at + 12);
            s.filesz = r.u32(at + 16);
            s.memsz = r.u32(at + 20);
            s.flags = r.u32(at + 24);
            s.align = r.u32(at + 28);
        }
        file.segments.append(s);
    }

    const quint64 w = is64 ? 8 : 4;
    file.sections.reserve(qsizetype(sectionCount));
    QList<quint32> nameOffsets;
    nameOffsets.reserve(qsizetype(sectionCount));
    for (quint64 i = 0; i < sectionCount; ++i) {
        const quint64 at = shoff + i * shentsize;
        Section s;
        const quint32 nameOffset = r.u32(at);
        nameOffsets.append(nameOffset);
        s.type = r.u32(at + 4);
        s.flags = r.word(at + 8);
        s.addr = r.word(at + 8 + w);
        s.offset = r.word(at + 8 + 2 * w);
        s.size = r.word(at + 8 + 3 * w);
        s.link = r.u32(at + 8 + 4 * w);
        s.info = r.u32(at + 12 + 4 * w);
        s.addralign = r.word(at + 16 + 4 * w);
        s.entsize = r.word(at + 16 + 5 * w);
        s.name = QString::number(nameOffset);
        s.lma = s.addr;
        file.sections.append(std::move(s));
    }

    Strings strings(r);
    if (nameIndex < sectionCount) {
        const Section names = file.sections.at(qsizetype(nameIndex));
        for (qsizetype i = 0; i < file.sections.size(); ++i)
            file.sections[i].name = strings.at(names, nameOffsets.at(i));
    }

    setLoadAddresses(file);

    quint64 entriesLeft = r.size / (is64 ? 24 : 16);
    readSymbolTables(r, strings, file, kShtSymtab, entriesLeft);
    if (file.symbols.isEmpty()) {
        readSymbolTables(r, strings, file, kShtDynsym, entriesLeft);
        file.dynamicSymbols = !file.symbols.isEmpty();
    }
    return true;
}

// An unlisted machine keeps its number in the text, so the report still identifies it.
QString Elf::machineName(quint16 machine)
{
    switch (machine) {
    case 3: return QStringLiteral("Intel 80386");
    case 8: return QStringLiteral("MIPS");
    case 20: return QStringLiteral("PowerPC");
    case 40: return QStringLiteral("ARM");
    case 62: return QStringLiteral("x86-64");
    case 94: return QStringLiteral("Xtensa");
    case 183: return QStringLiteral("AArch64");
    case 243: return QStringLiteral("RISC-V");
    default: break;
    }
    return QCoreApplication::translate("ElfReader", "không rõ (%1)").arg(machine);
}

QString Elf::typeName(quint16 type)
{
    switch (type) {
    case 1: return QCoreApplication::translate("ElfReader", "REL (object file / thành phần thư viện tĩnh)");
    case 2: return QCoreApplication::translate("ElfReader", "EXEC (file thực thi)");
    case 3: return QCoreApplication::translate("ElfReader", "DYN (thư viện động / PIE)");
    case 4: return QStringLiteral("CORE (core dump)");
    default: break;
    }
    return QCoreApplication::translate("ElfReader", "không rõ (%1)").arg(type);
}

// Types without a name here are shown in hex, so 0x70000003 appears as "0x70000003".
QString Elf::segmentTypeName(quint32 type)
{
    switch (type) {
    case 0: return QStringLiteral("NULL");
    case 1: return QStringLiteral("LOAD");
    case 2: return QStringLiteral("DYNAMIC");
    case 3: return QStringLiteral("INTERP");
    case 4: return QStringLiteral("NOTE");
    case 6: return QStringLiteral("PHDR");
    case 7: return QStringLiteral("TLS");
    case 0x6474E550: return QStringLiteral("GNU_EH_FRAME");
    case 0x6474E551: return QStringLiteral("GNU_STACK");
    case 0x6474E552: return QStringLiteral("GNU_RELRO");
    case 0x6474E553: return QStringLiteral("GNU_PROPERTY");
    case 0x70000001: return QStringLiteral("ARM_EXIDX");
    default: break;
    }
    return QLatin1String("0x") + QString::number(type, 16);
}

// Builds names in the style of GNU binutils targets, such as "elf32-littlearm" or "elf64-x86-64".
// A machine without its own case gets the byte order alone, so little-endian 32-bit Xtensa becomes
// "elf32-little".
QString Elf::formatName(const File &file)
{
    QString machine;
    switch (file.machine) {
    case 3: machine = QStringLiteral("i386"); break;
    case 40: machine = file.bigEndian ? QStringLiteral("bigarm") : QStringLiteral("littlearm"); break;
    case 62: machine = QStringLiteral("x86-64"); break;
    case 183: machine = file.bigEndian ? QStringLiteral("bigaarch64") : QStringLiteral("littleaarch64"); break;
    case 243: machine = QStringLiteral("littleriscv"); break;
    default: machine = file.bigEndian ? QStringLiteral("big") : QStringLiteral("little"); break;
    }
    return QStringLiteral("elf%1-%2").arg(file.is64 ? QStringLiteral("64") : QStringLiteral("32"), machine);
}
