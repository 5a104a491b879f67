#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUtf8StringView>

// Linker map files of GNU ld and of armlink: memory regions and their use,
// output sections (execution regions) split into text/data/bss, the placed
// and the discarded input sections, and the symbols. Reads only the bytes it
// is given; keeps no state between calls.
//
// A map of 50 MB names a million things, so names are not copied: each is
// a UTF-8 view into the map's own bytes, which the File keeps (shared, not
// copied), or into the few names the reader had to build (File::builtNames).
// A view is valid as long as the File it came from, or a copy of it, lives.
namespace LinkerMap {

struct Region {
    QUtf8StringView name;
    quint64 origin = 0;
    quint64 length = 0;
    QUtf8StringView attributes; // ld's letters (xr, xrw, xr!w); "load" or "exec" for armlink
    quint64 used = 0;
};

struct OutputSection {
    QUtf8StringView name;
    quint64 addr = 0;
    quint64 size = 0;
    quint64 lma = 0; // meaningful only when lmaDiffers
    bool lmaDiffers = false;
    quint64 text = 0;
    quint64 data = 0;
    quint64 bss = 0;
};

struct InputSection {
    QUtf8StringView name;
    quint64 addr = 0;
    quint64 size = 0;
    QUtf8StringView object;
    QUtf8StringView output; // the output section or execution region that holds it
    quint8 kind = 0; // 0 text, 1 data, 2 bss
};

struct Symbol {
    QUtf8StringView name;
    quint64 addr = 0;
    quint64 size = 0; // GNU ld: the distance to the next symbol of its input section
    QUtf8StringView object;
    QUtf8StringView section;
};

struct Discarded {
    QUtf8StringView name;
    QUtf8StringView object;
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
    int hidden = 0; // output sections left out as debug, empty, placeholder or not allocated
    QList<InputSection> inputs; // by address
    QList<Symbol> symbols; // by address
    QList<Discarded> discarded;

    // What the names point into; left alone once parse has filled them.
    QByteArray bytes;
    QList<QByteArray> builtNames; // names joined or shortened from the map's text

    quint64 text() const;
    quint64 data() const;
    quint64 bss() const;
};

// The bytes hold either dialect's marker line.
bool isMap(const QByteArray &data);

// Resets file and fills it; false only when isMap is false. A damaged map
// gives a partial record. The file keeps a reference to data.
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
