// The pages of a linker map: overview with sizes, region usage and the
// largest input sections; output sections; sizes by library and by object
// file; input sections; symbols; discarded sections.

#include "ReportPages.h"

#include "Util.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <numeric>

namespace BinaryReport::detail {
namespace {

// Digits of value in base 10 or 16 (upper case) at the end of buffer;
// gives where they start.
char *digitsOf(quint64 value, int base, char *end)
{
    static const char kDigits[] = "0123456789ABCDEF";
    do {
        *--end = kDigits[value % unsigned(base)];
        value /= unsigned(base);
    } while (value != 0);
    return end;
}

// Writes the rows of the input-section and symbol pages straight into a
// page sized for them: those pages can hold hundreds of thousands of rows.
class RowWriter
{
public:
    explicit RowWriter(QChar *at)
        : p(at)
    {
    }

    static qsizetype hex32Length(quint64 value)
    {
        char buffer[16];
        return 2 + qMax<qsizetype>(8, buffer + 16 - digitsOf(value, 16, buffer + 16));
    }
    static qsizetype decimalLength(quint64 value)
    {
        char buffer[20];
        return buffer + 20 - digitsOf(value, 10, buffer + 20);
    }

    void hex32(quint64 value)
    {
        char buffer[16];
        const char *from = digitsOf(value, 16, buffer + 16);
        latin1("0x", 2);
        blanksOr('0', 8 - (buffer + 16 - from));
        latin1(from, buffer + 16 - from);
    }
    void decimal(quint64 value, int width)
    {
        char buffer[20];
        const char *from = digitsOf(value, 10, buffer + 20);
        blanksOr(' ', width - (buffer + 20 - from));
        latin1(from, buffer + 20 - from);
    }
    void text(const QString &s, int width = 0)
    {
        std::copy(s.cbegin(), s.cend(), p);
        p += s.size();
        blanksOr(' ', -width - s.size());
    }
    void latin1(const char *s, qsizetype n)
    {
        for (qsizetype i = 0; i < n; ++i)
            *p++ = QLatin1Char(s[i]);
    }
    void blanksOr(char c, qsizetype n)
    {
        for (; n > 0; --n)
            *p++ = QLatin1Char(c);
    }

    QChar *p;
};

qsizetype listRowLength(quint64 addr, quint64 size, const QString &where, const QString &name, const QString &object)
{
    return RowWriter::hex32Length(addr) + 3 + qMax<qsizetype>(10, RowWriter::decimalLength(size)) + 2
           + qMax<qsizetype>(20, where.size()) + 1 + qMax<qsizetype>(40, name.size()) + 1 + object.size() + 1;
}

void listRow(RowWriter &w, quint64 addr, quint64 size, const QString &where, const QString &name,
             const QString &object)
{
    w.hex32(addr);
    w.latin1("   ", 3);
    w.decimal(size, 10);
    w.latin1("  ", 2);
    w.text(where, -20);
    w.latin1(" ", 1);
    w.text(name, -40);
    w.latin1(" ", 1);
    w.text(object);
    w.latin1("\n", 1);
}

// A page of rows, one per item, after title; the rows past limit
// characters are left out and counted, since each repeats names (its output
// section, its object) that a crafted map can make long for many rows.
template <typename T, typename Row>
QString listPage(const QString &title, const QList<T> &items, Row row, qsizetype limit)
{
    qsizetype length = title.size();
    qsizetype rows = 0;
    for (const T &item : items) {
        const qsizetype n = row(item, nullptr);
        if (length + n > limit)
            break;
        length += n;
        ++rows;
    }
    const QString end = rows < items.size() ? linesLeftOut(quint64(items.size() - rows)) : QString();
    QString text;
    text.reserve(length + end.size());
    preferHugePages(text.data(), length * qsizetype(sizeof(QChar)));
    text.append(title);
    text.resize(length);
    RowWriter w(text.data() + title.size());
    for (qsizetype i = 0; i < rows; ++i)
        row(items.at(i), &w);
    Q_ASSERT(w.p == text.constData() + length);
    text.append(end);
    return text;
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
        pad(text, s.name, -24);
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
    // Summed per object first; an object's library follows from its name.
    QHash<QString, SizeInfo> perObject;
    SizeInfo sum;
    for (const LinkerMap::InputSection &in : map.inputs) {
        addKind(perObject[in.object], in.kind, in.size);
        addKind(sum, in.kind, in.size);
    }
    QMap<QString, SizeInfo> libraries;
    QMap<QString, SizeInfo> objects;
    const QString project = QCoreApplication::translate("BinaryReport", "(file .o của project)");
    for (auto it = perObject.cbegin(); it != perObject.cend(); ++it) {
        objects.insert(it.key(), it.value());
        const QString library = LinkerMap::libraryOf(it.key());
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
    const QString title = QCoreApplication::translate(
        "BinaryReport",
        "Địa chỉ      Kích thước  Đầu ra               Section                                  File\n");
    return listPage(title, map.inputs, [](const LinkerMap::InputSection &in, RowWriter *w) -> qsizetype {
        if (w)
            listRow(*w, in.addr, in.size, in.output, in.name, in.object);
        return listRowLength(in.addr, in.size, in.output, in.name, in.object);
    }, limit);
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
    QString text = listPage(title, map.symbols, [](const LinkerMap::Symbol &s, RowWriter *w) -> qsizetype {
        if (w)
            listRow(*w, s.addr, s.size, s.section, s.name, s.object);
        return listRowLength(s.addr, s.size, s.section, s.name, s.object);
    }, limit);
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
            pad(text, r.name, -24);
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
            pad(text, in.name, -40);
            text += QLatin1Char(' ') + in.object + QLatin1Char('\n');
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
    QString text = QCoreApplication::translate("BinaryReport",
                                               "Linker đã loại %1 section không dùng, tổng %2 byte.\n\nKích thước  "
                                               "Section                                  File\n")
                       .arg(QString::number(sorted.size()), QString::number(total));
    for (qsizetype i : sorted) {
        const LinkerMap::Discarded &d = map.discarded.at(i);
        pad(text, d.size, 10);
        text += QLatin1String("  ");
        pad(text, d.name, -40);
        text += QLatin1Char(' ') + d.object + QLatin1Char('\n');
    }
    return text;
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
