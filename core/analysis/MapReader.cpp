/*
 * Recognises a linker map by its marker text, passes the bytes to the GNU ld or armlink parser,
 * and then puts the input sections in address order for both. The detail helpers do low-level work
 * for the parsers: reading hex numbers, splitting lines on blanks, judging sections by name and
 * finding the region that holds an address.
 */
#include "MapReader.h"

#include "MapReaderParts.h"

#include <algorithm>

namespace {

const QByteArray &gnuMarker()
{
    static const QByteArray marker("Linker script and memory map");
    return marker;
}

const QByteArray &armMarker()
{
    static const QByteArray marker("Memory Map of the image");
    return marker;
}

unsigned code(char c)
{
    return uchar(c);
}

unsigned code(QChar c)
{
    return c.unicode();
}

// Needs a lowercase 0x and at least one digit, and writes out only on success. Each digit shifts v
// by four bits, so 0x1F goes 1, then 16 + 15 = 31.
template <typename View>
bool parseHexDigits(View text, quint64 &out)
{
    if (text.size() < 3 || code(text[0]) != '0' || code(text[1]) != 'x')
        return false;
    quint64 v = 0;
    for (qsizetype i = 2; i < text.size(); ++i) {
        const unsigned c = code(text[i]);
        int d = 0;
        if (c >= '0' && c <= '9')
            d = int(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = int(c - 'a') + 10;
        else if (c >= 'A' && c <= 'F')
            d = int(c - 'A') + 10;
        else
            return false;
        if (v >> 60)
            return false; // more than 64 bits
        v = (v << 4) | quint64(d);
    }
    out = v;
    return true;
}

} // namespace

namespace LinkerMap::detail {

bool parseHex(QByteArrayView text, quint64 &out)
{
    return parseHexDigits(text, out);
}

bool parseHex(QStringView text, quint64 &out)
{
    return parseHexDigits(text, out);
}

bool isDebugSection(const QString &name)
{
    static const char *const prefixes[] = {".debug", ".comment", ".stab", ".line", ".ARM.attributes",
                                           ".riscv.attributes", ".xtensa.info", ".xt.", ".gnu.attributes",
                                           ".gnu_debug"};
    for (const char *prefix : prefixes) {
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

// Matches anywhere in the name and in any case, so .sbss and ARM_LIB_STACK both count.
bool isNoBits(const QString &name)
{
    static const char *const parts[] = {"bss", "noinit", "heap", "stack", "reserved"};
    for (const char *part : parts) {
        if (name.contains(QLatin1String(part), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

qsizetype regionOf(const QList<Region> &regions, quint64 address)
{
    for (qsizetype i = 0; i < regions.size(); ++i) {
        const Region &r = regions.at(i);
        // Subtracting avoids the overflow that origin + length could have near the top of the
        // range. With origin 0x20000000 and length 0x1000, 0x20000FFF is inside and 0x20001000 is
        // not.
        if (r.origin <= address && address - r.origin < r.length)
            return i;
    }
    return -1;
}

// The tokens are views into line, so they must not be used after its bytes are gone. Only blanks
// separate; a tab stays inside its token.
void splitTokens(QByteArrayView line, Tokens &tokens)
{
    tokens.clear();
    const char *p = line.data();
    const char *const end = p + line.size();
    while (p < end) {
        while (p < end && *p == ' ')
            ++p;
        const char *start = p;
        while (p < end && *p != ' ')
            ++p;
        if (p > start)
            tokens.append(QByteArrayView(start, p - start));
    }
}

QByteArray joinTokens(const Tokens &tokens, qsizetype from)
{
    QByteArray joined;
    for (qsizetype i = from; i < tokens.size(); ++i) {
        if (i > from)
            joined += ' ';
        joined += tokens[i];
    }
    return joined;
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
    return data.contains(gnuMarker()) || data.contains(armMarker());
}

bool LinkerMap::parse(const QByteArray &data, File &file)
{
    // Reset before the marker test, so a false return also leaves an empty record.
    file = File();
    const bool arm = data.contains(armMarker());
    if (!arm && !data.contains(gnuMarker()))
        return false;

    if (arm)
        detail::parseArm(data, file);
    else
        detail::parseGnu(data, file);

    // Maps list their inputs mostly in address order already.
    const auto byAddress = [](const InputSection &a, const InputSection &b) { return a.addr < b.addr; };
    // Has to follow the parsers, because GnuParser refers to inputs by index while it sizes
    // symbols. Sections at one address keep their map order.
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
