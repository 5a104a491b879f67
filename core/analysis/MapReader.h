#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Linker map files of GNU ld and of armlink: memory regions and their use,
// output sections (execution regions) split into text/data/bss, the placed
// and the discarded input sections, and the symbols. Reads only the bytes it
// is given; keeps no state between calls.
namespace LinkerMap {

struct Region {
    QString name;
    quint64 origin = 0;
    quint64 length = 0;
    QString attributes; // ld's letters (xr, xrw); "load" or "exec" for armlink
    quint64 used = 0;
};

struct OutputSection {
    QString name;
    quint64 addr = 0;
    quint64 size = 0;
    quint64 lma = 0; // meaningful only when lmaDiffers
    bool lmaDiffers = false;
    quint64 text = 0;
    quint64 data = 0;
    quint64 bss = 0;
};

struct InputSection {
    QString name;
    quint64 addr = 0;
    quint64 size = 0;
    QString object;
    QString output; // the output section or execution region that holds it
    quint8 kind = 0; // 0 text, 1 data, 2 bss
};

struct Symbol {
    QString name;
    quint64 addr = 0;
    quint64 size = 0; // GNU ld: the distance to the next symbol of its input section
    QString object;
    QString section;
};

struct Discarded {
    QString name;
    QString object;
    quint64 size = 0;
};

struct File {
    int kind = 0; // 0 GNU ld, 1 armlink
    QString tool;
    QString output; // GNU ld's OUTPUT file
    quint64 entry = 0;
    bool hasEntry = false;
    QList<Region> regions;
    QList<OutputSection> sections;
    int hidden = 0; // output sections left out as debug, empty or placeholder
    QList<InputSection> inputs; // by address
    QList<Symbol> symbols; // by address
    QList<Discarded> discarded;

    quint64 text() const;
    quint64 data() const;
    quint64 bss() const;
};

// The bytes hold either dialect's marker line.
bool isMap(const QByteArray &data);

// Resets file and fills it; false only when isMap is false. A damaged map
// gives a partial record.
bool parse(const QByteArray &data, File &file);

// "libc_nano.a(lib_a-memcpy.o)" gives libc_nano.a; a plain object gives "".
QString libraryOf(const QString &object);

// The display form of an object path: archive members and relative paths
// kept, absolute paths cut to their file name.
QString shortObject(const QString &path);

} // namespace LinkerMap

// Lists of these grow by moving bytes: a large map has hundreds of thousands.
Q_DECLARE_TYPEINFO(LinkerMap::Region, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(LinkerMap::OutputSection, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(LinkerMap::InputSection, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(LinkerMap::Symbol, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(LinkerMap::Discarded, Q_RELOCATABLE_TYPE);
