// GNU ld's map: the memory configuration, the output sections with their
// input sections and symbols under "Linker script and memory map", and the
// discarded input sections.

#include "MapReaderParts.h"

#include <QHash>

#include <algorithm>
#include <numeric>

namespace LinkerMap::detail {
namespace {

bool startsWith(QByteArrayView line, const char *prefix)
{
    return line.startsWith(QByteArrayView(prefix));
}

class GnuParser
{
public:
    explicit GnuParser(File &file)
        : file(file)
    {
    }

    void line(QByteArrayView line);
    void estimateSymbolSizes();

private:
    enum class Mode { Off, Discarded, Memory, Map };

    bool header(QByteArrayView line);
    bool addSection(const QString &name, qsizetype first);
    void inputSection(QByteArrayView name, qsizetype first);
    void symbol(quint64 addr);
    QString object(qsizetype first);

    File &file;
    Tokens tokens;
    Mode mode = Mode::Off;
    qsizetype current = -1; // output section that input lines belong to
    qsizetype lastInput = -1; // input section that symbol lines belong to
    QByteArrayView pendingSection; // a name alone on its line; numbers follow
    QByteArrayView pendingInput;
    QList<qsizetype> inputOfSymbol; // parallel to file.symbols
    // One shortened text per object path, shared by all its sections.
    QHash<QByteArray, QString> objects;
    QByteArray lastObjectRaw;
    QString lastObject;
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
    splitTokens(line, tokens);
    if (tokens.isEmpty())
        return;
    const bool column0 = line.at(0) != ' ';
    if (column0 && header(line))
        return;


    quint64 v = 0;
    switch (mode) {
    case Mode::Off:
        return;
    case Mode::Memory: {
        quint64 origin = 0;
        quint64 length = 0;
        if (tokens.size() > 2 && tokens[0] != "*default*" && parseHex(tokens[1], origin)
            && parseHex(tokens[2], length)) {
            Region r;
            r.name = QString::fromUtf8(tokens[0]);
            r.origin = origin;
            r.length = length;
            if (tokens.size() > 3)
                r.attributes = QString::fromUtf8(tokens[3]);
            file.regions.append(r);
        }
        return;
    }
    case Mode::Discarded:
    case Mode::Map:
        break;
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
            addSection(QString::fromUtf8(tokens[0]), 1);
        }
        return;
    }

    if (line.size() > 1 && line.at(1) == ' ') {
        if (!parseHex(tokens[0], v))
            return;
        if (!pendingSection.isNull()) {
            addSection(QString::fromUtf8(pendingSection), 0);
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

bool GnuParser::addSection(const QString &name, qsizetype first)
{
    OutputSection s;
    if (tokens.size() < first + 2 || !parseHex(tokens[first], s.addr) || !parseHex(tokens[first + 1], s.size))
        return false;
    // ld writes "load address 0x..." after the size of a section that is
    // stored somewhere else than it runs.
    if (tokens.size() >= first + 5 && tokens[first + 2] == "load" && parseHex(tokens[first + 4], s.lma))
        s.lmaDiffers = s.lma != s.addr;
    s.name = name;

    const bool haveRegions = !file.regions.isEmpty();
    const qsizetype region = regionOf(file.regions, s.addr);
    if (isDebugSection(name) || name.contains(QLatin1String("dummy")) || name.contains(QLatin1String("noload"))
        || (haveRegions && (region < 0 || s.size == 0)) || (!haveRegions && (s.addr == 0 || s.size == 0))) {
        ++file.hidden;
        return false;
    }
    const bool writable = haveRegions ? file.regions.at(region).attributes.contains(QLatin1Char('w'))
                                      : name.contains(QLatin1String("data"));
    if (isNoBits(name)) {
        s.bss = s.size;
    } else if (s.lmaDiffers) {
        s.data = s.size;
        // Initialised data takes room in its RAM region and its flash region.
        const qsizetype loadRegion = regionOf(file.regions, s.lma);
        if (loadRegion >= 0)
            file.regions[loadRegion].used += s.size;
    } else if (writable) {
        s.data = s.size;
    } else {
        s.text = s.size;
    }
    if (region >= 0)
        file.regions[region].used += s.size;
    file.sections.append(s);
    current = file.sections.size() - 1;
    return true;
}

QString GnuParser::object(qsizetype first)
{
    if (first >= tokens.size())
        return QString();
    const QByteArray raw = tokens.size() == first + 1
                               ? QByteArray::fromRawData(tokens[first].data(), tokens[first].size())
                               : joinTokens(tokens, first);
    // An object's sections mostly come one after another.
    if (raw == lastObjectRaw)
        return lastObject;
    auto it = objects.constFind(raw);
    if (it == objects.cend())
        it = objects.insert(raw, shortObject(QString::fromUtf8(raw)));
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
        if (size == 0)
            return;
        const QString sectionName = QString::fromUtf8(name);
        if (!isDebugSection(sectionName))
            file.discarded.append({sectionName, object(first + 2), size});
        return;
    }
    if (current < 0 || size == 0)
        return;
    const OutputSection &out = file.sections.at(current);
    InputSection in;
    in.name = QString::fromUtf8(name);
    in.addr = addr;
    in.size = size;
    in.object = object(first + 2);
    in.output = out.name;
    in.kind = out.bss != 0 ? 2 : out.data != 0 ? 1 : 0;
    file.inputs.append(std::move(in));
    lastInput = file.inputs.size() - 1;
}

void GnuParser::symbol(quint64 addr)
{
    const QByteArray joined = tokens.size() == 2 ? QByteArray() : joinTokens(tokens, 1);
    const QByteArrayView name = tokens.size() == 2 ? tokens[1] : QByteArrayView(joined);
    if (name.startsWith('(') || name.contains('=') || name.startsWith("PROVIDE") || name.startsWith("[!provide]"))
        return;
    const InputSection &in = file.inputs.at(lastInput);
    Symbol s;
    s.name = QString::fromUtf8(name);
    s.addr = addr;
    s.object = in.object;
    s.section = in.output;
    file.symbols.append(std::move(s));
    inputOfSymbol.append(lastInput);
}

// ld writes no symbol sizes: each symbol measures up to the next higher
// address in its own input section, or to that section's end.
void GnuParser::estimateSymbolSizes()
{
    QList<Symbol> &symbols = file.symbols;
    QList<qsizetype> order(symbols.size());
    std::iota(order.begin(), order.end(), 0);
    const auto byAddress = [&symbols](qsizetype a, qsizetype b) { return symbols.at(a).addr < symbols.at(b).addr; };
    // ld writes symbols in address order within each section, so the sort
    // and the rebuild below are usually not needed.
    const bool inOrder = std::is_sorted(order.cbegin(), order.cend(), byAddress);
    if (!inOrder)
        std::stable_sort(order.begin(), order.end(), byAddress);

    // Walked from the back: a symbol followed by one of the same section at
    // the same address ends where that one ends, so no run is scanned twice.
    QList<quint64> ends(order.size());
    for (qsizetype k = order.size() - 1; k >= 0; --k) {
        const Symbol &s = symbols.at(order.at(k));
        const qsizetype input = inputOfSymbol.at(order.at(k));
        const InputSection &in = file.inputs.at(input);
        quint64 end = in.addr + in.size;
        if (k + 1 < order.size() && inputOfSymbol.at(order.at(k + 1)) == input) {
            const quint64 nextAddr = symbols.at(order.at(k + 1)).addr;
            end = nextAddr > s.addr ? nextAddr : ends.at(k + 1);
        }
        ends[k] = end;
    }

    if (inOrder) {
        for (qsizetype k = 0; k < symbols.size(); ++k) {
            Symbol &s = symbols[k];
            s.size = ends.at(k) > s.addr ? ends.at(k) - s.addr : 0;
        }
        return;
    }
    QList<Symbol> sorted;
    sorted.reserve(symbols.size());
    for (qsizetype k = 0; k < order.size(); ++k) {
        Symbol s = std::move(symbols[order.at(k)]);
        s.size = ends.at(k) > s.addr ? ends.at(k) - s.addr : 0;
        sorted.append(std::move(s));
    }
    symbols = std::move(sorted);
}

} // namespace

void parseGnu(const QByteArray &data, File &file)
{
    file.kind = 0;
    file.tool = QStringLiteral("GNU ld");
    GnuParser parser(file);
    forEachLine(data, [&parser](QByteArrayView line) { parser.line(line); });
    parser.estimateSymbolSizes();
}

} // namespace LinkerMap::detail
