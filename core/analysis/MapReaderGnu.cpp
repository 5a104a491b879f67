// GNU ld's map: the memory configuration, the output sections with their
// input sections and symbols under "Linker script and memory map", and the
// discarded input sections.

#include "MapReaderParts.h"

#include "HugePages.h"

#include <QHash>

#include <algorithm>

namespace LinkerMap::detail {
namespace {

bool startsWith(QByteArrayView line, const char *prefix)
{
    return line.startsWith(QByteArrayView(prefix));
}

// ld's attribute letters after a "!" are the ones a region refuses:
// picolibc's flash is (xr!w).
bool writableRegion(QUtf8StringView attributes)
{
    const QByteArrayView letters = bytesOf(attributes);
    const qsizetype bang = letters.indexOf('!');
    return (bang < 0 ? letters : letters.first(bang)).contains('w');
}

class GnuParser
{
public:
    explicit GnuParser(File &file)
        : file(file)
    {
    }

    void line(QByteArrayView line);
    void finish();

private:
    enum class Mode { Off, Discarded, Memory, Map };

    bool header(QByteArrayView line);
    qsizetype regionOf(quint64 address);
    void place(qsizetype region, quint64 start, quint64 size);
    bool addSection(QByteArrayView name, qsizetype first);
    void inputSection(QByteArrayView name, qsizetype first);
    bool scriptStatement() const;
    void symbol(quint64 addr);
    QUtf8StringView object(qsizetype first);
    void estimateSymbolSizes();

    File &file;
    Tokens tokens;
    Mode mode = Mode::Off;
    qsizetype current = -1; // output section that input lines belong to
    qsizetype lastInput = -1; // input section that symbol lines belong to
    QByteArrayView pendingSection; // a name alone on its line; numbers follow
    QByteArrayView pendingInput;
    bool symbolsInOrder = true;
    RegionLookup regions;
    QList<quint64> regionEnds; // parallel to file.regions: the end of what each holds, 0 for nothing
    // One shortened name per object path as the map writes it, shared by
    // all its sections.
    QHash<QByteArrayView, QUtf8StringView> objects;
    QByteArrayView lastObjectRaw;
    QUtf8StringView lastObject;
};

// The block headers, each alone in column 0; true when line is one.
bool GnuParser::header(QByteArrayView line)
{
    if (startsWith(line, "Discarded input sections"))
        mode = Mode::Discarded;
    else if (startsWith(line, "Memory Configuration"))
        mode = Mode::Memory;
    else if (startsWith(line, "Linker script and memory map"))
        mode = Mode::Map;
    else if (startsWith(line, "Cross Reference Table") || startsWith(line, "Archive member included")
             || startsWith(line, "Allocating common symbols"))
        mode = Mode::Off;
    else
        return false;
    return true;
}

void GnuParser::line(QByteArrayView line)
{
    if (line.isEmpty())
        return;
    const bool column0 = line.at(0) != ' ';
    if ((column0 && header(line)) || mode == Mode::Off)
        return;
    splitTokens(line, tokens);
    if (tokens.isEmpty())
        return;

    quint64 v = 0;
    if (mode == Mode::Memory) {
        quint64 origin = 0;
        quint64 length = 0;
        if (tokens.size() > 2 && tokens[0] != "*default*" && parseHex(tokens[1], origin)
            && parseHex(tokens[2], length)) {
            Region r;
            r.name = textOf(tokens[0]);
            r.origin = origin;
            r.length = length;
            if (tokens.size() > 3)
                r.attributes = textOf(tokens[3]);
            file.regions.append(r);
        }
        return;
    }

    if (column0) {
        pendingSection = {};
        pendingInput = {};
        current = -1;
        lastInput = -1;
        if (mode != Mode::Map)
            return;
        if (startsWith(line, "OUTPUT(")) {
            const QByteArrayView rest = line.sliced(7);
            const qsizetype blank = rest.indexOf(' ');
            file.output = QString::fromUtf8(blank < 0 ? rest : rest.first(blank));
        } else if (tokens.size() == 1) {
            if (line != "/DISCARD/")
                pendingSection = tokens[0];
        } else if (tokens.size() > 2) {
            addSection(tokens[0], 1);
        }
        return;
    }

    if (line.size() > 1 && line.at(1) == ' ') {
        if (!parseHex(tokens[0], v))
            return;
        if (!pendingSection.isNull()) {
            addSection(pendingSection, 0);
            pendingSection = {};
        } else if (!pendingInput.isNull()) {
            inputSection(pendingInput, 0);
            pendingInput = {};
        } else if (mode == Mode::Map && lastInput >= 0 && tokens.size() >= 2) {
            symbol(v);
        }
        return;
    }

    // One blank: an input section, or an input pattern or fill to ignore.
    pendingInput = {};
    if (tokens[0].startsWith('*'))
        return;
    if (tokens.size() == 1)
        pendingInput = tokens[0];
    else
        inputSection(tokens[0], 1);
}

qsizetype GnuParser::regionOf(quint64 address)
{
    if (regions.builtFor() != file.regions.size()) {
        regions.build(file.regions);
        regionEnds.resize(file.regions.size());
    }
    return regions.find(address);
}

// ld counts a region as used from its origin up to the end of what is
// placed in it, alignment gaps included.
void GnuParser::place(qsizetype region, quint64 start, quint64 size)
{
    if (region < 0)
        return;
    const quint64 end = size > ~start ? ~quint64(0) : start + size;
    regionEnds[region] = qMax(regionEnds.at(region), end);
}

bool GnuParser::addSection(QByteArrayView name, qsizetype first)
{
    OutputSection s;
    if (tokens.size() < first + 2 || !parseHex(tokens[first], s.addr) || !parseHex(tokens[first + 1], s.size))
        return false;
    // ld writes "load address 0x..." after the size of a section that is
    // stored somewhere else than it runs.
    if (tokens.size() >= first + 5 && tokens[first + 2] == "load" && parseHex(tokens[first + 4], s.lma))
        s.lmaDiffers = s.lma != s.addr;
    s.name = textOf(name);

    const bool haveRegions = !file.regions.isEmpty();
    const qsizetype region = haveRegions ? regionOf(s.addr) : -1;
    // ld puts the sections it does not allocate at address 0; one there
    // that lies over bytes its region already holds is such a section
    // (AVR's .note.gnu.avr.deviceinfo over .text).
    const bool notAllocated = region >= 0 && s.addr == 0 && regionEnds.at(region) > 0;
    if (isDebugSection(name) || name.contains("dummy") || name.contains("noload")
        || (haveRegions && (region < 0 || s.size == 0 || notAllocated))
        || (!haveRegions && (s.addr == 0 || s.size == 0))) {
        ++file.hidden;
        return false;
    }
    const bool writable = haveRegions ? writableRegion(file.regions.at(region).attributes) : name.contains("data");
    if (isNoBits(name)) {
        s.bss = s.size;
    } else if (s.lmaDiffers) {
        s.data = s.size;
        // Initialised data takes room in its RAM region and its flash region.
        place(regionOf(s.lma), s.lma, s.size);
    } else if (writable) {
        s.data = s.size;
    } else {
        s.text = s.size;
    }
    place(region, s.addr, s.size);
    file.sections.append(s);
    current = file.sections.size() - 1;
    return true;
}

QUtf8StringView GnuParser::object(qsizetype first)
{
    if (first >= tokens.size())
        return QUtf8StringView();
    const char *begin = tokens[first].data();
    const QByteArrayView raw(begin, tokens.last().data() + tokens.last().size() - begin);
    // An object's sections mostly come one after another.
    if (raw == lastObjectRaw)
        return lastObject;
    auto it = objects.constFind(raw);
    if (it == objects.cend())
        it = objects.insert(raw, shortObject(file, bytesOf(joinTokens(file, tokens, first))));
    lastObjectRaw = it.key();
    lastObject = it.value();
    return lastObject;
}

void GnuParser::inputSection(QByteArrayView name, qsizetype first)
{
    lastInput = -1;
    quint64 addr = 0;
    quint64 size = 0;
    if (tokens.size() < first + 2 || !parseHex(tokens[first], addr) || !parseHex(tokens[first + 1], size))
        return;
    if (mode == Mode::Discarded) {
        if (size != 0 && !isDebugSection(name))
            file.discarded.append({textOf(name), object(first + 2), size});
        return;
    }
    if (current < 0 || size == 0)
        return;
    const OutputSection &out = file.sections.at(current);
    InputSection in;
    in.name = textOf(name);
    in.addr = addr;
    in.size = size;
    in.object = object(first + 2);
    in.output = out.name;
    in.kind = out.bss != 0 ? 2 : out.data != 0 ? 1 : 0;
    file.inputs.append(in);
    lastInput = file.inputs.size() - 1;
}

// The lines of the linker script that ld echoes among the symbols, by their
// form: assignments ("_etext = .", ld writes compound ones the same way),
// PROVIDE and assertions, notes such as "(size before relaxing)". A name
// merely holding "=", such as operator==, is a symbol.
bool GnuParser::scriptStatement() const
{
    const QByteArrayView first = tokens[1];
    switch (first.front()) { // most symbol names start with none of these
    case '(':
        return true;
    case 'P':
        if (first.startsWith("PROVIDE"))
            return true;
        break;
    case '[':
        if (first.startsWith("[!provide]"))
            return true;
        break;
    default:
        break;
    }
    return tokens.size() > 2 && (tokens[2] == "=" || (first == "ASSERT" && tokens[2].startsWith('(')));
}

// ld writes no symbol sizes: until they are estimated, a symbol's size
// holds the index of its input section.
void GnuParser::symbol(quint64 addr)
{
    if (scriptStatement())
        return;
    const InputSection &in = file.inputs.at(lastInput);
    Symbol s;
    s.name = joinTokens(file, tokens, 1);
    s.addr = addr;
    s.size = quint64(lastInput); // until estimateSymbolSizes: the input section it belongs to
    s.object = in.object;
    s.section = in.output;
    symbolsInOrder = symbolsInOrder && (file.symbols.isEmpty() || file.symbols.constLast().addr <= addr);
    file.symbols.append(s);
}

// Each symbol measures up to the next higher address in its own input
// section, or to that section's end.
void GnuParser::estimateSymbolSizes()
{
    QList<Symbol> &symbols = file.symbols;
    // ld writes symbols in address order within each section, so the sort
    // is usually not needed.
    if (!symbolsInOrder)
        std::stable_sort(symbols.begin(), symbols.end(), [](const Symbol &a, const Symbol &b) { return a.addr < b.addr; });

    // Walked from the back: a symbol followed by one of the same section at
    // the same address ends where that one ends (its address and size), so
    // no run is scanned twice.
    qsizetype nextInput = -1;
    for (qsizetype k = symbols.size() - 1; k >= 0; --k) {
        Symbol &s = symbols[k];
        const qsizetype input = qsizetype(s.size);
        const InputSection &in = file.inputs.at(input);
        quint64 end = in.addr + in.size;
        if (input == nextInput) {
            const Symbol &next = symbols.at(k + 1);
            end = next.addr > s.addr ? next.addr : next.addr + next.size;
        }
        s.size = end > s.addr ? end - s.addr : 0;
        nextInput = input;
    }
}

void GnuParser::finish()
{
    regionEnds.resize(file.regions.size());
    for (qsizetype i = 0; i < file.regions.size(); ++i) {
        Region &r = file.regions[i];
        r.used = regionEnds.at(i) > r.origin ? regionEnds.at(i) - r.origin : 0;
    }
    estimateSymbolSizes();
}

// Room for count items at once, backed by huge pages: filling it then costs
// few page faults and no move.
template <typename T>
void reserveFor(QList<T> &list, qsizetype count)
{
    list.reserve(count);
    HugePages::prefer(list.data(), list.capacity() * qsizetype(sizeof(T)));
}

} // namespace

void parseGnu(const QByteArray &data, File &file)
{
    file.kind = 0;
    file.tool = QStringLiteral("GNU ld");
    // As many as a map of this size usually holds (ld's symbol lines take 45
    // bytes and more, and a map holds much besides); a denser one makes the
    // lists grow.
    reserveFor(file.symbols, data.size() / 64);
    reserveFor(file.inputs, data.size() / 128);
    GnuParser parser(file);
    forEachLine(data, [&parser](QByteArrayView line) { parser.line(line); });
    parser.finish();
}

} // namespace LinkerMap::detail
