// armlink's map: the image symbol table, the memory map with its load and
// execution regions and their rows, and the "Removing" lines of unused
// sections.

#include "MapReaderParts.h"

#include <QRegularExpression>

#include <algorithm>

namespace LinkerMap::detail {
namespace {

enum class Part { None, Symbols, MemoryMap };

struct Patterns {
    // Captures name, address digits without 0x, type, decimal size and place. "  main  0x08000101
    // Thumb Code  24  main.o(.text)" gives main, 08000101, Thumb Code, 24 and main.o(.text).
    QRegularExpression symRe{QStringLiteral(
        "^\\s+(\\S+)\\s+0x([0-9a-fA-F]+)\\s+(?:Ov\\s+)?(Thumb Code|ARM Code|Data)\\s+(\\d+)\\s+(.+)$")};
    // The object comes first and the section second: "  Removing startup.o(HEAP), (512 bytes)."
    // gives startup.o, HEAP and 512.
    QRegularExpression removeRe{QStringLiteral("^\\s+Removing (.+?)\\((.*)\\), \\((\\d+) bytes\\)\\.$")};
    QRegularExpression loadRe{
        QStringLiteral("Load Region (\\S+) \\(Base: (0x\\w+), Size: (0x\\w+), Max: (0x\\w+)")};
    // The load base is optional but keeps its group number, so size and max are groups 4 and 5
    // either way.
    QRegularExpression execRe{QStringLiteral("Execution Region (\\S+) \\((?:Exec base|Base): (0x\\w+)"
                                             "(?:, Load base: (0x\\w+))?, Size: (0x\\w+), Max: (0x\\w+)")};
};

const Patterns &patterns()
{
    static const Patterns p;
    return p;
}

// The patterns accept any word characters after 0x; this is where non-hex digits and values over
// 64 bits are turned down.
bool hex(const QString &text, quint64 &out)
{
    return parseHex(QStringView(text), out);
}

// Takes the lines in file order, since headings decide how later lines are read, and then one call
// of finish. An execution region heading appends a section, and the rows after it add to that
// section through the region index.
class ArmParser
{
public:
    explicit ArmParser(File &file)
        : file(file)
    {
    }

    void line(QByteArrayView line);
    void finish();

private:
    // The values equal InputSection::kind, so row can store a Class there directly.
    enum Class : quint8 { Text = 0, Data = 1, Bss = 2 };

    void symbol(const QString &line);
    void memoryMapLine(QByteArrayView bytes);
    void row(QByteArrayView line);
    void addTo(Class c, quint64 size);

    File &file;
    Tokens tokens;
    Part part = Part::None;
    qsizetype region = -1; // the current execution region in file.sections
    // Class of the latest row that was not padding; each new execution region starts again at
    // Text.
    Class lastClass = Text;
};

void ArmParser::line(QByteArrayView bytes)
{
    if (bytes.startsWith("Component:")) {
        file.tool = QString::fromUtf8(bytes.sliced(10)).trimmed();
        return;
    }
    if (bytes.startsWith("Image Symbol Table")) {
        part = Part::Symbols;
        return;
    }
    if (bytes.startsWith("Memory Map of the image")) {
        part = Part::MemoryMap;
        return;
    }
    if (bytes.startsWith("Image component sizes")) {
        part = Part::None;
        return;
    }
    // The plain search spares most lines the regular expression. These lines are handled in
    // whichever part they appear, and those of zero size are dropped.
    if (bytes.indexOf("Removing ") >= 0) {
        const QRegularExpressionMatch m = patterns().removeRe.match(QString::fromUtf8(bytes));
        bool ok = false;
        const quint64 size = m.hasMatch() ? m.captured(3).toULongLong(&ok) : 0;
        if (ok && size != 0)
            file.discarded.append({m.captured(2), m.captured(1), size});
        return;
    }
    if (part == Part::Symbols) {
        // The pattern needs a type word; most lines of the table's headings
        // have none.
        if (bytes.indexOf("Code") >= 0 || bytes.indexOf("Data") >= 0)
            symbol(QString::fromUtf8(bytes));
    } else if (part == Part::MemoryMap) {
        memoryMapLine(bytes);
    }
}

void ArmParser::symbol(const QString &line)
{
    const QRegularExpressionMatch m = patterns().symRe.match(line);
    if (!m.hasMatch())
        return;
    bool ok = false;
    Symbol s;
    s.name = m.captured(1);
    s.addr = m.captured(2).toULongLong(&ok, 16);
    if (!ok)
        return; // more than 64 bits of address
    // Only code is masked, so 0x08000101 becomes 0x08000100 while data at an odd address keeps it.
    if (m.capturedView(3).endsWith(QLatin1String("Code")))
        s.addr &= ~quint64(1); // code addresses carry the Thumb bit
    s.size = m.captured(4).toULongLong(&ok, 10);
    if (!ok)
        return;
    const QString where = m.captured(5);
    const qsizetype paren = where.indexOf(QLatin1Char('('));
    // "main.o(.text)" splits into main.o and .text, with chop removing the closing parenthesis; a
    // place without one is all object.
    if (paren > 0) {
        s.object = where.left(paren);
        s.section = where.mid(paren + 1);
        s.section.chop(1);
    } else {
        s.object = where;
    }
    file.symbols.append(s);
}

void ArmParser::memoryMapLine(QByteArrayView bytes)
{
    if (bytes.indexOf("Image Entry point") >= 0) {
        const qsizetype colon = bytes.indexOf(':');
        quint64 entry = 0;
        if (colon >= 0 && parseHex(bytes.sliced(colon + 1).trimmed(), entry)) {
            file.entry = entry;
            file.hasEntry = true;
        }
        return;
    }
    if (bytes.indexOf("Load Region") >= 0) {
        const QRegularExpressionMatch m = patterns().loadRe.match(QString::fromUtf8(bytes));
        quint64 base = 0, size = 0, max = 0;
        if (m.hasMatch() && hex(m.captured(2), base) && hex(m.captured(3), size) && hex(m.captured(4), max)
            && max < 0xFFFFFFFFu)
            file.regions.append({m.captured(1), base, max, QStringLiteral("load"), size});
        return;
    }
    if (bytes.indexOf("Execution Region") >= 0) {
        const QRegularExpressionMatch m = patterns().execRe.match(QString::fromUtf8(bytes));
        OutputSection s;
        quint64 max = 0;
        if (!m.hasMatch() || !hex(m.captured(2), s.addr) || !hex(m.captured(4), s.size)
            || !hex(m.captured(5), max)) {
            // Without this, the rows under an unreadable heading would be added to the region
            // before it.
            region = -1;
            return;
        }
        s.name = m.captured(1);
        if (m.hasCaptured(3) && hex(m.captured(3), s.lma))
            s.lmaDiffers = s.lma != s.addr;
        // The limit decides only whether a Region is listed; the output section is recorded in
        // either case.
        if (max < 0xFFFFFFFFu)
            file.regions.append({s.name, s.addr, max, QStringLiteral("exec"), s.size});
        file.sections.append(s);
        region = file.sections.size() - 1;
        lastClass = Text;
        return;
    }
    if (region >= 0)
        row(bytes);
}

// Needs region >= 0, which memoryMapLine checks before it calls row.
void ArmParser::addTo(Class c, quint64 size)
{
    OutputSection &s = file.sections[region];
    (c == Bss ? s.bss : c == Data ? s.data : s.text) += size;
}

// Exec address, load address (absent in older maps, "-" when not loaded),
// size, type, attributes, index, an optional "*" for the entry point, the
// section name and the object.
void ArmParser::row(QByteArrayView line)
{
    splitTokens(line, tokens);
    quint64 addr = 0;
    quint64 probe = 0;
    if (tokens.size() <= 2 || !parseHex(tokens[0], addr))
        return;
    // Finds the size column. "0x08000000 0x08000000 0x188 Data" has hex in tokens 1 and 2, so the
    // size is token 2. In "0x08000000 0x188 Data" token 2 is no number, so the size is token 1. A
    // "-" takes the place of the load address, giving 2 again.
    const qsizetype p = (tokens[1] == "-" || (parseHex(tokens[1], probe) && parseHex(tokens[2], probe))) ? 2 : 1;
    quint64 size = 0;
    if (tokens.size() < p + 2 || !parseHex(tokens[p], size))
        return;
    const QByteArrayView type = tokens[p + 1];
    // Handled before the longer column check below, because a padding row needs no more than its
    // size and type.
    if (type == "PAD") {
        addTo(lastClass, size); // padding counts with the row before it
        return;
    }
    if (tokens.size() < p + 6)
        return;
    const QByteArrayView attribute = tokens[p + 2];
    // Read-only data counts as text, together with code; only RW data is Data.
    const Class c = type == "Zero" ? Bss : (type == "Data" && attribute == "RW") ? Data : Text;
    addTo(c, size);
    lastClass = c;

    const qsizetype nameAt = tokens[p + 4] == "*" ? p + 5 : p + 4;
    // The size is already in the region's totals here; a row without size or object just gives no
    // input section.
    if (size == 0 || nameAt + 1 >= tokens.size())
        return;
    InputSection in;
    in.name = QString::fromUtf8(tokens[nameAt]);
    in.addr = addr;
    in.size = size;
    in.object = QString::fromUtf8(joinTokens(tokens, nameAt + 1));
    in.output = file.sections.at(region).name;
    in.kind = c;
    file.inputs.append(in);
}

void ArmParser::finish()
{
    const qsizetype before = file.sections.size();
    // Empty regions can go only now: removing one earlier would shift the positions that region
    // refers to while rows are still being read.
    file.sections.removeIf([](const OutputSection &s) { return s.size == 0; });
    file.hidden = int(before - file.sections.size());
    std::stable_sort(file.symbols.begin(), file.symbols.end(),
                     [](const Symbol &a, const Symbol &b) { return a.addr < b.addr; });
}

} // namespace

void parseArm(const QByteArray &data, File &file)
{
    file.kind = 1;
    // A default that a "Component:" line in the map replaces.
    file.tool = QStringLiteral("armlink");
    ArmParser parser(file);
    forEachLine(data, [&parser](QByteArrayView line) { parser.line(line); });
    parser.finish();
}

} // namespace LinkerMap::detail
