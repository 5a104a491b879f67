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
    QRegularExpression symRe{QStringLiteral(
        "^\\s+(\\S+)\\s+0x([0-9a-fA-F]+)\\s+(?:Ov\\s+)?(Thumb Code|ARM Code|Data)\\s+(\\d+)\\s+(.+)$")};
    QRegularExpression loadRe{
        QStringLiteral("Load Region (\\S+) \\(Base: (0x\\w+), Size: (0x\\w+), Max: (0x\\w+)")};
    QRegularExpression execRe{QStringLiteral("Execution Region (\\S+) \\((?:Exec base|Base): (0x\\w+)"
                                             "(?:, Load base: (0x\\w+))?, Size: (0x\\w+), Max: (0x\\w+)")};
};

const Patterns &patterns()
{
    static const Patterns p;
    return p;
}

// A line matched as Latin-1, so that every character is one byte of the
// line and a capture is a part of it. The patterns give bytes beyond ASCII
// no meaning of their own (no \s, \w or \d), so they match as they would
// the decoded text.
class LineMatch
{
public:
    LineMatch(const QRegularExpression &re, QByteArrayView line)
        : line(line)
        , m(re.match(QString::fromLatin1(line)))
    {
    }

    bool hasMatch() const { return m.hasMatch(); }
    bool hasCaptured(int n) const { return m.capturedStart(n) >= 0; }
    QByteArrayView captured(int n) const
    {
        return m.capturedStart(n) < 0 ? QByteArrayView() : line.sliced(m.capturedStart(n), m.capturedLength(n));
    }

private:
    QByteArrayView line;
    QRegularExpressionMatch m;
};

bool parseDecimal(QByteArrayView digits, quint64 &out)
{
    if (digits.isEmpty())
        return false;
    quint64 v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9' || v > (~quint64(0) - quint64(c - '0')) / 10)
            return false;
        v = v * 10 + quint64(c - '0');
    }
    out = v;
    return true;
}

bool isRegexSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

struct Removal {
    QByteArrayView object;
    QByteArrayView section;
    quint64 size = 0;
};

// "    Removing main.o(.text.old), (12 bytes)." in one pass: white space,
// "Removing ", the object up to its first "(", the section up to the last
// "), (", then the size in digits and " bytes).". Names may hold any
// number of parentheses.
bool parseRemoval(QByteArrayView line, Removal &out)
{
    qsizetype at = 0;
    while (at < line.size() && isRegexSpace(line.at(at)))
        ++at;
    static const QByteArrayView kRemoving("Removing ");
    static const QByteArrayView kBytes(" bytes).");
    static const QByteArrayView kBetween("), (");
    if (at == 0 || !line.sliced(at).startsWith(kRemoving) || !line.endsWith(kBytes))
        return false;
    const qsizetype objectAt = at + kRemoving.size();
    const qsizetype digitsEnd = line.size() - kBytes.size();
    qsizetype digitsAt = digitsEnd;
    while (digitsAt > objectAt && line.at(digitsAt - 1) >= '0' && line.at(digitsAt - 1) <= '9')
        --digitsAt;
    const qsizetype between = digitsAt - kBetween.size();
    if (digitsAt == digitsEnd || between < objectAt || line.sliced(between, kBetween.size()) != kBetween)
        return false;
    // The object is never empty: its "(" is looked for from its second byte.
    const qsizetype paren = line.indexOf('(', objectAt + 1);
    if (paren < 0 || paren >= between)
        return false;
    out.object = line.sliced(objectAt, paren - objectAt);
    out.section = line.sliced(paren + 1, between - paren - 1);
    return parseDecimal(line.sliced(digitsAt, digitsEnd - digitsAt), out.size);
}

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

    void symbol(QByteArrayView line);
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
    if (bytes.indexOf("Removing ") >= 0) {
        Removal r;
        if (parseRemoval(bytes, r) && r.size != 0)
            file.discarded.append({textOf(r.section), textOf(r.object), r.size});
        return;
    }
    if (part == Part::Symbols) {
        // The pattern needs a type word; most lines of the table's headings
        // have none.
        if (bytes.indexOf("Code") >= 0 || bytes.indexOf("Data") >= 0)
            symbol(bytes);
    } else if (part == Part::MemoryMap) {
        memoryMapLine(bytes);
    }
}

void ArmParser::symbol(QByteArrayView line)
{
    const LineMatch m(patterns().symRe, line);
    if (!m.hasMatch())
        return;
    Symbol s;
    // The pattern puts "0x" just before the digits it captures.
    const QByteArrayView digits = m.captured(2);
    if (!parseHex(QByteArrayView(digits.data() - 2, digits.size() + 2), s.addr))
        return; // more than 64 bits of address
    if (m.captured(3).endsWith("Code"))
        s.addr &= ~quint64(1); // code addresses carry the Thumb bit
    if (!parseDecimal(m.captured(4), s.size))
        return;
    s.name = textOf(m.captured(1));
    const QByteArrayView where = m.captured(5);
    const qsizetype paren = where.indexOf('(');
    if (paren > 0) {
        s.object = textOf(where.first(paren));
        const QByteArrayView rest = where.sliced(paren + 1);
        s.section = textOf(rest.first(qMax<qsizetype>(0, rest.size() - 1))); // without its ")"
    } else {
        s.object = textOf(where);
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
        const LineMatch m(patterns().loadRe, bytes);
        quint64 base = 0, size = 0, max = 0;
        if (m.hasMatch() && parseHex(m.captured(2), base) && parseHex(m.captured(3), size)
            && parseHex(m.captured(4), max) && max < 0xFFFFFFFFu)
            file.regions.append({textOf(m.captured(1)), base, max, "load", size});
        return;
    }
    if (bytes.indexOf("Execution Region") >= 0) {
        const LineMatch m(patterns().execRe, bytes);
        OutputSection s;
        quint64 max = 0;
        if (!m.hasMatch() || !parseHex(m.captured(2), s.addr) || !parseHex(m.captured(4), s.size)
            || !parseHex(m.captured(5), max)) {
            region = -1;
            return;
        }
        s.name = textOf(m.captured(1));
        if (m.hasCaptured(3) && parseHex(m.captured(3), s.lma))
            s.lmaDiffers = s.lma != s.addr;
        if (max < 0xFFFFFFFFu)
            file.regions.append({s.name, s.addr, max, "exec", s.size});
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
    const qsizetype p = (tokens[1] == "-" || (parseHex(tokens[1], probe) && parseHex(tokens[2], probe))) ? 2 : 1;
    quint64 size = 0;
    if (tokens.size() < p + 2 || !parseHex(tokens[p], size))
        return;
    const QByteArrayView type = tokens[p + 1];
    if (type == "PAD") {
        addTo(lastClass, size); // padding counts with the row before it
        return;
    }
    if (tokens.size() < p + 6)
        return;
    const QByteArrayView attribute = tokens[p + 2];
    const Class c = type == "Zero" ? Bss : (type == "Data" && attribute == "RW") ? Data : Text;
    addTo(c, size);
    lastClass = c;

    const qsizetype nameAt = tokens[p + 4] == "*" ? p + 5 : p + 4;
    if (size == 0 || nameAt + 1 >= tokens.size())
        return;
    InputSection in;
    in.name = textOf(tokens[nameAt]);
    in.addr = addr;
    in.size = size;
    in.object = joinTokens(file, tokens, nameAt + 1);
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
