/*
 * Lays out an ELF file in memory from plain lists of sections, segments and symbols. A caller sets
 * the class and byte order on Builder, fills the lists, with addSymbols() for symbol tables, and
 * then calls build(), which works out names, offsets and counts. Class and byte order must be set
 * before addSymbols(), because it encodes its table at once while build() encodes the headers
 * later. Values set by hand go out as given, with no consistency check. A finished file can be
 * changed further with sectionHeaderAt() and patch().
 */
#pragma once

#include <QByteArray>
#include <QList>

// Builds small ELF files of either class and byte order: the header, the
// program headers, the sections' data, a section-name table and the section
// header table, in that order. Fields can be set to damaged values to see a
// reader cope. Test-side only.
namespace elfbuild {

// Marks a field that build() works out itself. A field can't ask for this value literally, but
// patch() can still write it into the finished bytes.
constexpr quint64 kAuto = ~quint64(0);

struct Sec {
    QByteArray name;
    quint32 type = 1; // SHT_PROGBITS
    quint64 flags = 0;
    quint64 addr = 0;
    QByteArray data;
    quint32 link = 0;
    quint32 info = 0;
    quint64 align = 1;
    quint64 entsize = 0;
    // Changes only the header field, so a section can claim 100 bytes while it holds 4.
    quint64 size = kAuto; // data.size() unless set
    quint64 offset = kAuto; // where the data was placed unless set
};

struct Seg {
    quint32 type = 1; // PT_LOAD
    quint32 flags = 5; // R E
    // Copied as it is and not tied to any section. segment() leaves it 0, so a segment that should
    // cover section data needs it set by hand.
    quint64 offset = 0;
    quint64 vaddr = 0;
    quint64 paddr = 0;
    quint64 filesz = 0;
    quint64 memsz = 0;
    quint64 align = 4;
};

struct Sym {
    QByteArray name;
    quint64 value = 0;
    quint64 size = 0;
    quint8 info = 0x12; // global function
    // Counted with the null section as 0, so 1 is the first entry of Builder's section list.
    quint16 shndx = 1;
};

inline Sec section(const QByteArray &name, quint32 type = 1, quint64 flags = 0, quint64 addr = 0,
                   const QByteArray &data = {})
{
    Sec s;
    s.name = name;
    s.type = type;
    s.flags = flags;
    s.addr = addr;
    s.data = data;
    return s;
}

inline Seg segment(quint32 type, quint32 flags, quint64 vaddr, quint64 paddr, quint64 filesz, quint64 memsz)
{
    Seg g;
    g.type = type;
    g.flags = flags;
    g.vaddr = vaddr;
    g.paddr = paddr;
    g.filesz = filesz;
    g.memsz = memsz;
    return g;
}

inline Sym symbol(const QByteArray &name, quint64 value = 0, quint64 size = 0, quint8 info = 0x12)
{
    Sym s;
    s.name = name;
    s.value = value;
    s.size = size;
    s.info = info;
    return s;
}

class Builder
{
public:
    bool is64 = false;
    bool bigEndian = false;
    quint16 type = 2;
    quint16 machine = 40;
    quint64 entry = 0;
    quint32 flags = 0;
    QList<Sec> sections; // after the null section; the name table is added last
    QList<Seg> segments;
    // Header fields to damage; kAuto keeps the built value.
    quint64 shoff = kAuto;
    quint64 phoff = kAuto;
    quint64 shnum = kAuto;
    quint64 shstrndx = kAuto;
    quint64 shentsize = kAuto;
    quint64 phentsize = kAuto;

    // A string table and a symbol table after it (SHT_SYMTAB, or SHT_DYNSYM
    // when dynamic), the null symbol first. Gives the symbol table's index.
    int addSymbols(const QList<Sym> &symbols, bool dynamic = false)
    {
        Sec strtab;
        strtab.name = dynamic ? ".dynstr" : ".strtab";
        strtab.type = 3;
        // The null symbol's name offset is 0, so the empty string must come first. Symbols "main"
        // and "foo" then get name offsets 1 and 6.
        strtab.data.append('\0');
        QByteArray table(entrySize(), '\0');
        for (const Sym &s : symbols) {
            const quint32 nameAt = quint32(strtab.data.size());
            strtab.data.append(s.name).append('\0');
            QByteArray e;
            if (is64) {
                // The 64-bit entry puts info and the section index before the value, so both
                // 8-byte fields fall on 8-byte boundaries: 4+1+1+2+8+8 = 24 bytes.
                put(e, nameAt, 4);
                put(e, s.info, 1);
                put(e, 0, 1);
                put(e, s.shndx, 2);
                put(e, s.value, 8);
                put(e, s.size, 8);
            } else {
                put(e, nameAt, 4);
                put(e, s.value, 4);
                put(e, s.size, 4);
                put(e, s.info, 1);
                put(e, 0, 1);
                put(e, s.shndx, 2);
            }
            table.append(e);
        }
        sections.append(strtab);
        Sec symtab;
        symtab.name = dynamic ? ".dynsym" : ".symtab";
        symtab.type = dynamic ? 11 : 2;
        symtab.data = table;
        // Must be read after the string table is appended. With one section already present this
        // gives 2, and the symbol table returned below is 3.
        symtab.link = quint32(sections.size()); // the string table's index (null section first)
        symtab.entsize = entrySize();
        symtab.align = is64 ? 8 : 4;
        sections.append(symtab);
        return int(sections.size());
    }

    QByteArray build() const
    {
        const int ehsize = is64 ? 64 : 52;
        const int phsize = is64 ? 56 : 32;
        const int shsize = is64 ? 64 : 40;
        QByteArray out(ehsize, '\0');
        // The space for program headers is reserved now, so that offsets taken later are final. An
        // offset of 0 tells a reader that there is no such table.
        const quint64 programAt = segments.isEmpty() ? 0 : quint64(out.size());
        out.append(QByteArray(phsize * segments.size(), '\0'));

        QByteArray names(1, '\0');
        QList<quint32> nameAt;
        QList<quint64> dataAt;
        // A copy, so the builder stays unchanged and can build again after a field is altered.
        QList<Sec> all = sections;
        Sec shstrtab;
        shstrtab.name = ".shstrtab";
        shstrtab.type = 3;
        all.append(shstrtab);
        for (const Sec &s : all) {
            nameAt.append(quint32(names.size()));
            names.append(s.name).append('\0');
        }
        // Set after the loop because the table also holds its own name, and before the data is
        // placed below.
        all.last().data = names;
        for (const Sec &s : all) {
            // Pads to 8 whatever the section's align says: after a bare 52-byte header the first
            // data starts at 56.
            while (out.size() % 8)
                out.append('\0');
            dataAt.append(quint64(out.size()));
            // A NOBITS section gets an offset but adds no bytes, so the next section can have the
            // same offset. Its size must be set by hand to be non-zero without data.
            if (s.type != 8) // NOBITS
                out.append(s.data);
        }
        while (out.size() % 8)
            out.append('\0');
        const quint64 sectionAt = quint64(out.size());
        // One zeroed header for the null section, which moves entry i of the list to index i + 1.
        QByteArray table(shsize, '\0');
        for (qsizetype i = 0; i < all.size(); ++i) {
            const Sec &s = all.at(i);
            QByteArray e;
            const int w = is64 ? 8 : 4;
            put(e, nameAt.at(i), 4);
            put(e, s.type, 4);
            put(e, s.flags, w);
            put(e, s.addr, w);
            put(e, s.offset == kAuto ? dataAt.at(i) : s.offset, w);
            put(e, s.size == kAuto ? quint64(s.data.size()) : s.size, w);
            put(e, s.link, 4);
            put(e, s.info, 4);
            put(e, s.align, w);
            put(e, s.entsize, w);
            table.append(e);
        }
        out.append(table);

        QByteArray ph;
        for (const Seg &g : segments) {
            if (is64) {
                put(ph, g.type, 4);
                put(ph, g.flags, 4);
                for (quint64 v : {g.offset, g.vaddr, g.paddr, g.filesz, g.memsz, g.align})
                    put(ph, v, 8);
            } else {
                for (quint64 v : {quint64(g.type), g.offset, g.vaddr, g.paddr, g.filesz, g.memsz, quint64(g.flags),
                                  g.align})
                    put(ph, v, 4);
            }
        }
        // Replaces the reserved zeros with equally many bytes, so nothing after them shifts.
        // Without segments this replaces nothing.
        out.replace(int(programAt), ph.size(), ph);

        QByteArray h;
        h.append("\x7F" "ELF", 4);
        h.append(char(is64 ? 2 : 1));
        h.append(char(bigEndian ? 2 : 1));
        h.append(char(1));
        // Completes the 16 identification bytes, where the fields in the file's byte order begin.
        h.append(QByteArray(9, '\0'));
        put(h, type, 2);
        put(h, machine, 2);
        put(h, 1, 4);
        const int w = is64 ? 8 : 4;
        put(h, entry, w);
        put(h, phoff == kAuto ? programAt : phoff, w);
        put(h, shoff == kAuto ? sectionAt : shoff, w);
        put(h, flags, 4);
        put(h, quint64(ehsize), 2);
        put(h, phentsize == kAuto ? quint64(phsize) : phentsize, 2);
        put(h, quint64(segments.size()), 2);
        put(h, shentsize == kAuto ? quint64(shsize) : shentsize, 2);
        // Includes the null section: two sections plus the name table give 4 headers, with the
        // name table at index 3.
        put(h, shnum == kAuto ? quint64(all.size() + 1) : shnum, 2);
        put(h, shstrndx == kAuto ? quint64(all.size()) : shstrndx, 2);
        out.replace(0, h.size(), h);
        return out;
    }

    // Offset of section header i (0 = the null section) in a built file.
    qsizetype sectionHeaderAt(const QByteArray &built, int i) const
    {
        const int w = is64 ? 8 : 4;
        // Read back from the file, so an overridden shoff moves the result too, while an
        // overridden shentsize does not change the step.
        const quint64 at = get(built, is64 ? 40 : 32, w);
        return qsizetype(at) + i * (is64 ? 64 : 40);
    }

    void put(QByteArray &b, quint64 v, int n) const
    {
        // 0x1234 in 2 bytes becomes 34 12, or 12 34 when big-endian. Higher bits are dropped, so
        // 0x12345 in 2 bytes is stored as 0x2345.
        for (int i = 0; i < n; ++i)
            b.append(char(quint8(v >> (8 * (bigEndian ? n - 1 - i : i)))));
    }

    quint64 get(const QByteArray &b, qsizetype at, int n) const
    {
        // Reverses put(). All n bytes must lie inside b.
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v |= quint64(quint8(b.at(at + (bigEndian ? n - 1 - i : i)))) << (8 * i);
        return v;
    }

    // Writes v into n bytes at at, in the file's byte order.
    void patch(QByteArray &b, qsizetype at, quint64 v, int n) const
    {
        // Swaps n bytes for n bytes, so a field inside the file changes without moving what
        // follows.
        QByteArray field;
        put(field, v, n);
        b.replace(at, n, field);
    }

    int entrySize() const { return is64 ? 24 : 16; }
};

} // namespace elfbuild
