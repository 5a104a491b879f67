#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// ELF files (32- and 64-bit, either byte order) and Unix ar archives, read
// from bytes already in memory. Stateless; no read ever leaves the bytes.
// Texts use the "ElfReader" translation context.
namespace Elf {

struct Section {
    QString name;
    quint32 type = 0;
    quint64 flags = 0;
    quint64 addr = 0; // run address
    quint64 offset = 0;
    quint64 size = 0;
    quint64 addralign = 0;
    quint64 entsize = 0;
    quint32 link = 0;
    quint32 info = 0;
    quint64 lma = 0; // load address, from the program headers
};

struct Segment {
    quint32 type = 0;
    quint32 flags = 0;
    quint64 offset = 0;
    quint64 vaddr = 0;
    quint64 paddr = 0;
    quint64 filesz = 0;
    quint64 memsz = 0;
    quint64 align = 0;
};

struct Symbol {
    QString name;
    quint64 value = 0;
    quint64 size = 0;
    quint8 bind = 0;
    quint8 type = 0;
    // The section index: the true one from SHT_SYMTAB_SHNDX when st_shndx is
    // SHN_XINDEX; the reserved values of st_shndx (0xFF00 and up) widened to
    // 0xFFFFFF00 and up, as binutils widens them, so that no true index
    // reads as one of them.
    quint32 shndx = 0;
};

struct File {
    bool is64 = false;
    bool bigEndian = false;
    quint16 type = 0;
    quint16 machine = 0;
    quint32 flags = 0;
    quint64 entry = 0;
    QList<Section> sections; // the null section 0 included
    QList<Segment> segments;
    QList<Symbol> symbols;
    bool dynamicSymbols = false; // no usable static table, so these are .dynsym's
};

// Section types and flags the readers and the pages look at.
constexpr quint32 kShtNull = 0;
constexpr quint32 kShtSymtab = 2;
constexpr quint32 kShtStrtab = 3;
constexpr quint32 kShtRela = 4;
constexpr quint32 kShtNobits = 8;
constexpr quint32 kShtRel = 9;
constexpr quint32 kShtDynsym = 11;
constexpr quint32 kShtSymtabShndx = 18;
constexpr quint64 kShfWrite = 0x1;
constexpr quint64 kShfAlloc = 0x2;
constexpr quint64 kShfExecinstr = 0x4;
constexpr quint32 kPtLoad = 1;
// Reserved symbol section indexes, widened (see Symbol::shndx).
constexpr quint32 kShnUndef = 0;
constexpr quint32 kShnAbs = 0xFFFFFFF1;
constexpr quint32 kShnCommon = 0xFFFFFFF2;
constexpr quint32 kShnXindex = 0xFFFFFFFF;

// At least 16 bytes starting 7F 45 4C 46.
bool isElf(const QByteArray &data);

// Resets file and fills it. Fails only on a bad magic or class, a short
// header, or a section or program-header table outside the data; damaged
// names and symbol tables degrade to empty names and missing symbols.
bool parse(const QByteArray &data, File &file, QString *error = nullptr);

QString machineName(quint16 machine);
QString typeName(quint16 type);
QString segmentTypeName(quint32 type);
// objdump's object-format name, such as elf32-littlearm.
QString formatName(const File &file);

} // namespace Elf

Q_DECLARE_TYPEINFO(Elf::Section, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(Elf::Segment, Q_PRIMITIVE_TYPE);
Q_DECLARE_TYPEINFO(Elf::Symbol, Q_RELOCATABLE_TYPE);

namespace Ar {

struct Member {
    QString name; // long names resolved, a trailing "/" removed
    QByteArray data; // without a BSD name in front
};

// Starts "!<arch>\n".
bool isArchive(const QByteArray &data);

// Clears members and appends every ordinary member (symbol indexes and the
// long-name table left out) in archive order. GNU and BSD variants; thin
// archives are refused. After a failure the members read before it stay.
bool parse(const QByteArray &data, QList<Member> &members, QString *error = nullptr);

} // namespace Ar
