#include "MapReader.h"

#include "MapReaderParts.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <queue>
#include <vector>

namespace {

const QByteArrayView kGnuMarker("Linker script and memory map");
const QByteArrayView kArmMarker("Memory Map of the image");

// Whether data holds marker, for a marker that is rare in a map: every GNU
// map is searched to its end for armlink's. Candidates for its first byte
// are found at memory speed; should they come thick, a search that skips
// ahead takes over.
bool containsMarker(QByteArrayView data, QByteArrayView marker)
{
    const char *p = data.data();
    const char *const last = data.data() + data.size() - marker.size();
    for (qsizetype misses = 0; p <= last; ++p, ++misses) {
        p = static_cast<const char *>(std::memchr(p, marker.front(), size_t(last - p + 1)));
        if (!p)
            return false;
        if (std::memcmp(p, marker.data(), size_t(marker.size())) == 0)
            return true;
        if (misses > 64 && misses * 256 > p - data.data())
            return data.sliced(p - data.data() + 1).contains(marker);
    }
    return false;
}

bool isAscii(QByteArrayView text)
{
    for (char c : text) {
        if (uchar(c) >= 0x80)
            return false;
    }
    return true;
}

// The value of each hexadecimal digit in either case, -1 for other bytes.
constexpr std::array<signed char, 256> kHexDigits = [] {
    std::array<signed char, 256> digits{};
    for (int c = 0; c < 256; ++c)
        digits[size_t(c)] = static_cast<signed char>(c >= '0' && c <= '9'   ? c - '0'
                                                     : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                            : -1);
    return digits;
}();

// Lines are scanned eight bytes at a time, the first in memory lowest.
quint64 eightBytes(const char *p)
{
    return qFromLittleEndian<quint64>(p);
}

constexpr quint64 kEachByte = 0x0101010101010101;
constexpr quint64 kEightBlanks = kEachByte * ' ';

const char *skipBlanks(const char *p, const char *end)
{
    for (; end - p >= 8; p += 8) {
        const quint64 other = eightBytes(p) ^ kEightBlanks; // zero bytes where blanks are
        if (other)
            return p + qCountTrailingZeroBits(other) / 8;
    }
    while (p < end && *p == ' ')
        ++p;
    return p;
}

const char *nextBlank(const char *p, const char *end)
{
    for (; end - p >= 8; p += 8) {
        const quint64 x = eightBytes(p) ^ kEightBlanks;
        const quint64 blanks = (x - kEachByte) & ~x & (kEachByte << 7); // the lowest marks the first blank
        if (blanks)
            return p + qCountTrailingZeroBits(blanks) / 8;
    }
    while (p < end && *p != ' ')
        ++p;
    return p;
}

} // namespace

namespace LinkerMap::detail {

bool parseHex(QByteArrayView text, quint64 &out)
{
    if (text.size() < 3 || text[0] != '0' || text[1] != 'x')
        return false;
    quint64 v = 0;
    for (qsizetype i = 2; i < text.size(); ++i) {
        const int d = kHexDigits[uchar(text[i])];
        if (d < 0 || (v >> 60))
            return false; // not a digit, or more than 64 bits
        v = (v << 4) | quint64(d);
    }
    out = v;
    return true;
}

bool isDebugSection(QByteArrayView name)
{
    static const char *const prefixes[] = {".debug", ".comment", ".stab", ".line", ".ARM.attributes",
                                           ".riscv.attributes", ".xtensa.info", ".xt.", ".gnu.attributes",
                                           ".gnu_debug"};
    for (const char *prefix : prefixes) {
        if (name.startsWith(prefix))
            return true;
    }
    return false;
}

bool isNoBits(QByteArrayView name)
{
    static const char *const parts[] = {"bss", "noinit", "heap", "stack", "reserved"};
    // Case folding beyond ASCII (the long s folds to s) needs the text.
    if (!isAscii(name)) {
        const QString text = QString::fromUtf8(name);
        return std::any_of(std::begin(parts), std::end(parts), [&text](const char *part) {
            return text.contains(QLatin1String(part), Qt::CaseInsensitive);
        });
    }
    for (const char *part : parts) {
        const qsizetype n = qsizetype(std::strlen(part));
        for (qsizetype i = 0; i + n <= name.size(); ++i) {
            if (qstrnicmp(name.data() + i, n, part, n) == 0)
                return true;
        }
    }
    return false;
}

// The regions cut the address space into ranges at their first addresses
// and just past their last ones; each range belongs to the first region in
// list order that covers it. One sweep in address order finds the owners,
// keeping the regions that cover the current point by list index.
void RegionLookup::build(const QList<Region> &regions)
{
    struct Span {
        quint64 first;
        quint64 last; // inclusive, so a region may end at the top of the address space
        qsizetype index;
    };
    QList<Span> spans;
    QList<quint64> points;
    for (qsizetype i = 0; i < regions.size(); ++i) {
        const Region &r = regions.at(i);
        if (r.length == 0)
            continue;
        const quint64 last = r.length - 1 > ~r.origin ? ~quint64(0) : r.origin + (r.length - 1);
        spans.append({r.origin, last, i});
        points.append(r.origin);
        if (last != ~quint64(0))
            points.append(last + 1);
    }
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.first < b.first; });
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());

    const auto laterInList = [](const Span &a, const Span &b) { return a.index > b.index; };
    std::priority_queue<Span, std::vector<Span>, decltype(laterInList)> covering(laterInList);
    starts.clear();
    owners.clear();
    qsizetype next = 0;
    for (quint64 point : points) {
        for (; next < spans.size() && spans.at(next).first <= point; ++next)
            covering.push(spans.at(next));
        while (!covering.empty() && covering.top().last < point)
            covering.pop();
        const qsizetype owner = covering.empty() ? -1 : covering.top().index;
        if (owners.isEmpty() || owners.constLast() != owner) {
            starts.append(point);
            owners.append(owner);
        }
    }
    regionCount = regions.size();
}

qsizetype RegionLookup::find(quint64 address) const
{
    const auto after = std::upper_bound(starts.cbegin(), starts.cend(), address);
    return after == starts.cbegin() ? -1 : owners.at(after - starts.cbegin() - 1);
}

void splitTokens(QByteArrayView line, Tokens &tokens)
{
    tokens.clear();
    const char *p = line.data();
    const char *const end = p + line.size();
    while ((p = skipBlanks(p, end)) != end) {
        const char *start = p;
        p = nextBlank(p, end);
        tokens.append(QByteArrayView(start, p - start));
    }
}

QUtf8StringView keepBuilt(File &file, QByteArray name)
{
    file.builtNames.append(std::move(name));
    return textOf(file.builtNames.constLast());
}

QUtf8StringView joinTokens(File &file, const Tokens &tokens, qsizetype from)
{
    if (from >= tokens.size())
        return QUtf8StringView();
    bool oneBlankApart = true;
    for (qsizetype i = from + 1; i < tokens.size() && oneBlankApart; ++i)
        oneBlankApart = tokens[i].data() == tokens[i - 1].data() + tokens[i - 1].size() + 1;
    if (oneBlankApart) {
        const char *begin = tokens[from].data();
        return QUtf8StringView(begin, tokens.last().data() + tokens.last().size() - begin);
    }
    QByteArray joined;
    for (qsizetype i = from; i < tokens.size(); ++i) {
        if (i > from)
            joined += ' ';
        joined += tokens[i];
    }
    return keepBuilt(file, std::move(joined));
}

QUtf8StringView shortObject(File &file, QByteArrayView path)
{
    // Backslashes turned into slashes, and white space beyond ASCII trimmed
    // from the ends, make a new name.
    if (path.contains('\\') || (!path.isEmpty() && (uchar(path.front()) >= 0x80 || uchar(path.back()) >= 0x80)))
        return keepBuilt(file, LinkerMap::shortObject(QString::fromUtf8(path)).toUtf8());
    QByteArrayView t = path.trimmed();
    const qsizetype paren = t.indexOf('(');
    if (paren > 0 && t.endsWith(')'))
        return textOf(t.sliced(t.first(paren).lastIndexOf('/') + 1));
    if (t.startsWith("./"))
        t = t.sliced(2);
    if (t.startsWith('/') || t.contains(':'))
        return textOf(t.sliced(t.lastIndexOf('/') + 1));
    return textOf(t);
}

} // namespace LinkerMap::detail

quint64 LinkerMap::File::text() const
{
    quint64 sum = 0;
    for (const OutputSection &s : sections)
        sum += s.text;
    return sum;
}

quint64 LinkerMap::File::data() const
{
    quint64 sum = 0;
    for (const OutputSection &s : sections)
        sum += s.data;
    return sum;
}

quint64 LinkerMap::File::bss() const
{
    quint64 sum = 0;
    for (const OutputSection &s : sections)
        sum += s.bss;
    return sum;
}

bool LinkerMap::isMap(const QByteArray &data)
{
    return containsMarker(data, kGnuMarker) || containsMarker(data, kArmMarker);
}

bool LinkerMap::parse(const QByteArray &data, File &file)
{
    file = File();
    const bool arm = containsMarker(data, kArmMarker);
    if (!arm && !containsMarker(data, kGnuMarker))
        return false;

    file.bytes = data;
    if (arm)
        detail::parseArm(data, file);
    else
        detail::parseGnu(data, file);

    // Maps list their inputs mostly in address order already.
    const auto byAddress = [](const InputSection &a, const InputSection &b) { return a.addr < b.addr; };
    if (!std::is_sorted(file.inputs.cbegin(), file.inputs.cend(), byAddress))
        std::stable_sort(file.inputs.begin(), file.inputs.end(), byAddress);
    return true;
}

QString LinkerMap::libraryOf(const QString &object)
{
    const qsizetype paren = object.indexOf(QLatin1Char('('));
    return paren > 0 ? object.left(paren) : QString();
}

QString LinkerMap::shortObject(const QString &path)
{
    QString t = path.trimmed();
    t.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype paren = t.indexOf(QLatin1Char('('));
    if (paren > 0 && t.endsWith(QLatin1Char(')'))) {
        // Searches back from the parenthesis, so a slash inside the member name is not taken:
        // /usr/lib/libc.a(memcpy.o) gives libc.a(memcpy.o).
        const qsizetype slash = t.lastIndexOf(QLatin1Char('/'), paren - 1);
        return slash < 0 ? t : t.mid(slash + 1);
    }
    if (t.startsWith(QLatin1String("./")))
        t.remove(0, 2);
    // A colon marks a drive path: C:\obj\main.o gives main.o. Without a slash lastIndexOf returns
    // -1 and the whole text stays.
    if (t.startsWith(QLatin1Char('/')) || t.contains(QLatin1Char(':')))
        return t.mid(t.lastIndexOf(QLatin1Char('/')) + 1);
    return t;
}
