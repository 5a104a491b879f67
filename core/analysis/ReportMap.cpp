// The pages of a linker map: overview with sizes, region usage and the
// largest input sections; output sections; sizes by library and by object
// file; input sections; symbols; discarded sections.

#include "ReportPages.h"

#include "HugePages.h"
#include "Util.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

namespace BinaryReport::detail {
namespace {

const char16_t kHexDigits[] = u"0123456789ABCDEF";

// Four characters of UTF-16 from four ASCII bytes, as one 64-bit store puts
// them in memory.
quint64 widenFour(quint32 bytes)
{
    quint64 v = bytes;
    v = (v | (v << 16)) & 0x0000FFFF0000FFFFu;
    v = (v | (v << 8)) & 0x00FF00FF00FF00FFu;
    return v;
}

// Writes the rows of a long page straight into its text: the input-section,
// symbol and discarded pages can hold hundreds of thousands of rows. The
// text is reserved once for rows of a usual length and grows, rarely, for
// longer ones; each row first makes room for its longest form (a name's
// text never takes more characters than its UTF-8 bytes), so it is filled
// in place, names from their bytes.
class RowWriter
{
public:
    // Numbers, blanks and padding of a row besides its names.
    static constexpr qsizetype kRowSlack = 112;
    static constexpr qsizetype kUsualRow = 128;

    // Rows that would take the page past limit characters are left out and
    // counted, since each repeats names (its output section, its object)
    // that a crafted map can make long for many rows.
    RowWriter(const QString &title, qsizetype rows, qsizetype limit)
        : page(title)
        , at(title.size())
        , limit(limit)
    {
        page.reserve(qMin(at + rows * kUsualRow, limit));
        HugePages::prefer(page.data(), page.capacity() * qsizetype(sizeof(QChar)));
    }

    // False once the page is full: this row and the ones after it are left
    // out.
    bool room(qsizetype nameBytes)
    {
        if (full) {
            ++leftOut;
            return false;
        }
        const qsizetype need = at + nameBytes + kRowSlack;
        if (need > page.size()) {
            const qsizetype capacity = page.capacity();
            page.resize(qMax(need, at + 65536)); // beyond the capacity, it doubles
            if (page.capacity() != capacity)
                HugePages::prefer(page.data(), page.capacity() * qsizetype(sizeof(QChar)));
        }
        p = reinterpret_cast<char16_t *>(page.data()) + at;
        return true;
    }
    void endRow()
    {
        *p++ = u'\n';
        const qsizetype end = p - reinterpret_cast<const char16_t *>(page.constData());
        if (end > limit) {
            full = true;
            ++leftOut;
        } else {
            at = end;
        }
    }
    QString finish()
    {
        page.resize(at);
        if (leftOut != 0)
            page += linesLeftOut(leftOut);
        return std::move(page);
    }

    // "0x" and at least eight upper-case digits.
    void hex32(quint64 value)
    {
        const int digits = qMax(8, (67 - int(qCountLeadingZeroBits(value | 1))) / 4);
        *p++ = u'0';
        *p++ = u'x';
        for (int i = digits - 1; i >= 0; --i, value >>= 4)
            p[i] = kHexDigits[value & 15];
        p += digits;
    }
    // Right-aligned in width characters.
    void decimal(quint64 value, int width)
    {
        int digits = 1;
        for (quint64 v = value; v >= 10; v /= 10)
            ++digits;
        blanks(width - digits);
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            p[i] = char16_t(u'0' + value % 10);
        p += digits;
    }
    // Left-aligned in width characters. ASCII bytes are characters as they
    // stand, eight at a time; a name with any other byte is decoded again
    // as a whole.
    void name(QUtf8StringView text, int width = 0)
    {
        const char *s = text.data();
        const qsizetype n = text.size();
        quint64 any = 0;
        qsizetype i = 0;
        for (; i + 8 <= n; i += 8) {
            const quint64 eight = qFromLittleEndian<quint64>(s + i);
            any |= eight;
            qToLittleEndian(widenFour(quint32(eight)), p + i);
            qToLittleEndian(widenFour(quint32(eight >> 32)), p + i + 4);
        }
        for (; i < n; ++i) {
            any |= uchar(s[i]);
            p[i] = uchar(s[i]);
        }
        qsizetype written = n;
        if (any & 0x8080808080808080u) {
            const QString decoded = text.toString();
            std::copy(decoded.utf16(), decoded.utf16() + decoded.size(), p);
            written = decoded.size();
        }
        p += written;
        blanks(width - written);
    }
    // Four at a time: up to three more blanks may follow, which the rest of
    // the row, the next row or the page's final size covers (a row's room
    // holds them).
    void blanks(qsizetype n)
    {
        const quint64 four = 0x0020002000200020u;
        if (n <= 0)
            return;
        for (qsizetype i = 0; i < n; i += 4)
            std::memcpy(p + i, &four, sizeof four);
        p += n;
    }

private:
    QString page;
    qsizetype at; // the end of the rows written
    const qsizetype limit;
    bool full = false;
    quint64 leftOut = 0;
    char16_t *p = nullptr;
};

// Address, size, the section or output it lies in, name and file: the rows
// of the input-section and symbol pages.
void listRow(RowWriter &w, quint64 addr, quint64 size, QUtf8StringView where, QUtf8StringView name,
             QUtf8StringView object)
{
    if (!w.room(where.size() + name.size() + object.size()))
        return;
    w.hex32(addr);
    w.blanks(3);
    w.decimal(size, 10);
    w.blanks(2);
    w.name(where, 20);
    w.blanks(1);
    w.name(name, 40);
    w.blanks(1);
    w.name(object);
    w.endRow();
}

QString usageBar(quint64 used, quint64 length)
{
    if (length == 0)
        return QString();
    const double pct = double(used) * 100.0 / double(length);
    const int cells = int(qMin(20.0, pct * 20.0 / 100.0 + 0.5));
    return QStringLiteral("[%1%2] %3%")
        .arg(QString(cells, QLatin1Char('#')), QString(20 - cells, QLatin1Char('.')), QString::number(pct, 'f', 1));
}

QString sectionPage(const LinkerMap::File &map)
{
    QString text;
    pad(text, u"Name", -24);
    for (const char16_t *title : {u"VMA", u"LMA"}) {
        text += QLatin1Char(' ');
        pad(text, QStringView(title), -10);
    }
    for (const char16_t *title : {u"Size", u"text", u"data", u"bss"}) {
        text += QLatin1Char(' ');
        pad(text, QStringView(title), 10);
    }
    text += QLatin1Char('\n');
    for (const LinkerMap::OutputSection &s : map.sections) {
        pad(text, s.name.toString(), -24);
        text += QLatin1Char(' ');
        pad(text, util::hex32(s.addr), -10);
        text += QLatin1Char(' ');
        pad(text, s.lmaDiffers ? util::hex32(s.lma) : QString(), -10);
        for (quint64 v : {s.size, s.text, s.data, s.bss}) {
            text += QLatin1Char(' ');
            pad(text, v, 10);
        }
        text += QLatin1Char('\n');
    }
    if (map.hidden != 0)
        text += QCoreApplication::translate("BinaryReport", "\n(ẩn %1 section debug, rỗng hoặc chỉ giữ chỗ)\n")
                    .arg(map.hidden);
    return text;
}

void addKind(SizeInfo &size, quint8 kind, quint64 bytes)
{
    (kind == 2 ? size.bss : kind == 1 ? size.data : size.text) += bytes;
}

QString perFilePage(const LinkerMap::File &map, const SizeInfo &totals)
{
    // Summed per object name first, the sections of one object mostly one
    // after another; an object's library follows from its name.
    QHash<QByteArrayView, SizeInfo> perObject;
    QUtf8StringView lastObject;
    SizeInfo *last = nullptr;
    SizeInfo sum;
    for (const LinkerMap::InputSection &in : map.inputs) {
        if (!last || in.object.data() != lastObject.data() || in.object.size() != lastObject.size()) {
            last = &perObject[QByteArrayView(in.object.data(), in.object.size())];
            lastObject = in.object;
        }
        addKind(*last, in.kind, in.size);
        addKind(sum, in.kind, in.size);
    }
    QMap<QString, SizeInfo> libraries;
    QMap<QString, SizeInfo> objects;
    const QString project = QCoreApplication::translate("BinaryReport", "(file .o của project)");
    for (auto it = perObject.cbegin(); it != perObject.cend(); ++it) {
        // Names that differ only in bytes that are not UTF-8 are one text.
        const QString object = QString::fromUtf8(it.key());
        objects[object].add(it.value());
        const QString library = LinkerMap::libraryOf(object);
        libraries[library.isEmpty() ? project : library].add(it.value());
    }
    // What no input section explains: alignment padding, heap and stack
    // reservations, data the linker made itself.
    auto rest = [](quint64 total, quint64 part) { return part < total ? total - part : 0; };
    const SizeInfo remainder{rest(totals.text, sum.text), rest(totals.data, sum.data), rest(totals.bss, sum.bss)};
    if (remainder.text || remainder.data || remainder.bss) {
        const QString linker = QCoreApplication::translate("BinaryReport", "(linker cấp: byte đệm, heap, stack)");
        libraries[linker] = remainder;
        objects[linker] = remainder;
    }
    const QString totalsRow = sizeRow(totals, QStringLiteral("(TOTALS)"));
    return QCoreApplication::translate("BinaryReport", "THEO THƯ VIỆN\n") + kSizeHeader + sizeRows(libraries)
           + totalsRow + QCoreApplication::translate("BinaryReport", "\nTHEO FILE OBJECT\n") + kSizeHeader
           + sizeRows(objects) + totalsRow;
}

QString inputPage(const LinkerMap::File &map, qsizetype limit)
{
    RowWriter w(QCoreApplication::translate(
                    "BinaryReport",
                    "Địa chỉ      Kích thước  Đầu ra               Section                                  File\n"),
                map.inputs.size(), limit);
    for (const LinkerMap::InputSection &in : map.inputs)
        listRow(w, in.addr, in.size, in.output, in.name, in.object);
    return w.finish();
}

QString symbolPage(const LinkerMap::File &map, qsizetype limit)
{
    QString title;
    if (map.kind == 0)
        title = QCoreApplication::translate(
            "BinaryReport",
            "GNU ld không ghi kích thước symbol: cột Kích thước là ước lượng, tính tới symbol kế tiếp trong cùng "
            "input section.\nSymbol static không có trong map; xem chúng ở trang Input section.\n\n");
    title += QCoreApplication::translate(
        "BinaryReport",
        "Địa chỉ      Kích thước  Section              Symbol                                   File\n");
    RowWriter w(title, map.symbols.size(), limit);
    for (const LinkerMap::Symbol &s : map.symbols)
        listRow(w, s.addr, s.size, s.section, s.name, s.object);
    QString text = w.finish();
    if (map.symbols.isEmpty())
        text += QCoreApplication::translate("BinaryReport", "  (không có symbol)\n");
    return text;
}

// The first count entries of list by size, largest first, equal sizes in
// list order; sorted through indexes, so no entry is copied.
template <typename T>
QList<qsizetype> largestFirst(const QList<T> &list, qsizetype count)
{
    QList<qsizetype> order(list.size());
    std::iota(order.begin(), order.end(), 0);
    const auto before = [&list](qsizetype a, qsizetype b) {
        const quint64 sa = list.at(a).size;
        const quint64 sb = list.at(b).size;
        return sa != sb ? sa > sb : a < b;
    };
    count = qMin(count, order.size());
    std::partial_sort(order.begin(), order.begin() + count, order.end(), before);
    order.resize(count);
    return order;
}

} // namespace

QString mapOverview(const QString &path, const LinkerMap::File &map, const SizeInfo &totals)
{
    const QFileInfo info(path);
    QString text = QStringLiteral("File        : %1\n").arg(info.absoluteFilePath());
    text += QStringLiteral("Linker      : %1\n").arg(map.tool);
    if (!map.output.isEmpty())
        text += QStringLiteral("Output      : %1\n").arg(map.output);
    if (map.hasEntry)
        text += QStringLiteral("Entry point : %1\n").arg(util::hex32(map.entry));
    text += QCoreApplication::translate("BinaryReport", "\nKÍCH THƯỚC (như lệnh size)\n") + kSizeHeader
            + sizeRow(totals, info.fileName());
    text += QCoreApplication::translate(
                "BinaryReport", "  -> flash dùng ≈ text + data = %1 byte, RAM dùng ≈ data + bss = %2 byte\n")
                .arg(QString::number(totals.text + totals.data), QString::number(totals.data + totals.bss));

    if (!map.regions.isEmpty()) {
        QString name;
        pad(name, QCoreApplication::translate("BinaryReport", "Tên"), -24);
        text += QCoreApplication::translate(
                    "BinaryReport", "\nVÙNG NHỚ\n  %1 Bắt đầu      Dung lượng    Đã dùng       Tỉ lệ\n")
                    .arg(name);
        for (const LinkerMap::Region &r : map.regions) {
            text += QLatin1String("  ");
            pad(text, r.name.toString(), -24);
            text += QLatin1Char(' ') + util::hex32(r.origin) + QLatin1String("   ");
            pad(text, r.length, 12);
            text += QLatin1Char(' ');
            pad(text, r.used, 12);
            text += QLatin1String("  ") + usageBar(r.used, r.length) + QLatin1Char('\n');
        }
    } else {
        text += QCoreApplication::translate(
            "BinaryReport", "\nFile map không ghi giới hạn vùng nhớ, nên không tính được tỉ lệ đã dùng.\n");
    }

    const QList<qsizetype> largest = largestFirst(map.inputs, 20);
    if (!largest.isEmpty()) {
        text += QCoreApplication::translate(
            "BinaryReport",
            "\nINPUT SECTION LỚN NHẤT\n  Kích thước  Địa chỉ      Section                                  File\n");
        for (qsizetype i : largest) {
            const LinkerMap::InputSection &in = map.inputs.at(i);
            text += QLatin1String("  ");
            pad(text, in.size, 10);
            text += QLatin1String("  ") + util::hex32(in.addr) + QLatin1String("   ");
            pad(text, in.name.toString(), -40);
            text += QLatin1Char(' ') + in.object.toString() + QLatin1Char('\n');
        }
    }
    return text;
}

QString mapDiscarded(const LinkerMap::File &map)
{
    const QList<qsizetype> sorted = largestFirst(map.discarded, map.discarded.size());
    quint64 total = 0;
    for (const LinkerMap::Discarded &d : map.discarded)
        total += d.size;
    RowWriter w(QCoreApplication::translate("BinaryReport",
                                            "Linker đã loại %1 section không dùng, tổng %2 byte.\n\nKích thước  "
                                            "Section                                  File\n")
                    .arg(QString::number(sorted.size()), QString::number(total)),
                sorted.size(), std::numeric_limits<qsizetype>::max());
    for (qsizetype i : sorted) {
        const LinkerMap::Discarded &d = map.discarded.at(i);
        if (!w.room(d.name.size() + d.object.size()))
            break;
        w.decimal(d.size, 10);
        w.blanks(2);
        w.name(d.name, 40);
        w.blanks(1);
        w.name(d.object);
        w.endRow();
    }
    return w.finish();
}

void mapReport(const QString &path, const LinkerMap::File &map, qsizetype limit, Result &result)
{
    const SizeInfo totals{map.text(), map.data(), map.bss()};
    result.kind = Result::Kind::Map;
    result.format = map.kind == 1 ? QStringLiteral("Linker map (armlink)") : QStringLiteral("Linker map (GNU ld)");
    result.summary = QStringLiteral("%1 section, %2 symbol, text %3 / data %4 / bss %5 byte")
                         .arg(QString::number(map.sections.size()), QString::number(map.symbols.size()),
                              QString::number(totals.text), QString::number(totals.data),
                              QString::number(totals.bss));
    result.pages.append({QCoreApplication::translate("BinaryReport", "Tổng quan"), mapOverview(path, map, totals)});
    result.pages.append({QCoreApplication::translate("BinaryReport", "Section"), sectionPage(map)});
    result.pages.append({QCoreApplication::translate("BinaryReport", "Theo file"), perFilePage(map, totals)});
    result.pages.append({QCoreApplication::translate("BinaryReport", "Input section"), inputPage(map, limit)});
    result.pages.append({QCoreApplication::translate("BinaryReport", "Symbol"), symbolPage(map, limit)});
    if (!map.discarded.isEmpty())
        result.pages.append({QCoreApplication::translate("BinaryReport", "Đã loại bỏ"), mapDiscarded(map)});
}

} // namespace BinaryReport::detail
