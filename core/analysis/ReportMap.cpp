// The pages of a linker map: overview with sizes, region usage and the
// largest input sections; output sections; sizes by library and by object
// file; input sections; symbols; discarded sections.

#include "ReportPages.h"
#include "ReportRows.h"

#include "Util.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <limits>
#include <numeric>

namespace BinaryReport::detail {
namespace {

// Address, size, the section or output it lies in, name and file: the rows
// of the input-section and symbol pages.
void listRow(RowWriter &w, quint64 addr, quint64 size, QUtf8StringView where, QUtf8StringView name,
             QUtf8StringView object)
{
    // room must succeed before the first write, and a refused row is already counted there. Beyond
    // the three names a row takes at most 106 characters (18 + 3 + 20 + 2 + 20 + 1 + 40 + 1 + 1),
    // plus up to 3 that blanks may overshoot. That fits in kRowSlack's 112, so a wider column here
    // needs a larger slack.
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

// A region of length 0 has no ratio, so it gets an empty text and the division below is never by
// zero.
QString usageBar(quint64 used, quint64 length)
{
    if (length == 0)
        return QString();
    const double pct = double(used) * 100.0 / double(length);
    // Each of the 20 cells stands for 5 percent, rounded to the nearest: 300 of 1000 bytes is 30
    // percent and fills 6 cells. The cap keeps 20 - cells from going negative for an overfull
    // region, whose percentage is still printed as it is, such as 120.0%.
    const int cells = int(qMin(20.0, pct * 20.0 / 100.0 + 0.5));
    return QStringLiteral("[%1%2] %3%")
        .arg(QString(cells, QLatin1Char('#')), QString(20 - cells, QLatin1Char('.')), QString::number(pct, 'f', 1));
}

QString sectionPage(const LinkerMap::File &map)
{
    QString text;
    pad(text, u"Name", -24);
    // The titles use the same widths and signs as the rows below, addresses to the left and
    // numbers to the right; change them in pairs.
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
        // The load address is shown only where it differs from the run address; otherwise the
        // column is filled with blanks so the sizes stay in place.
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

// Kind 2 is bss, 1 is data and any other value counts as text. The conditional yields the field
// itself, not a copy, so += changes size.
void addKind(SizeInfo &size, quint8 kind, quint64 bytes)
{
    (kind == 2 ? size.bss : kind == 1 ? size.data : size.text) += bytes;
}

// Builds both tables from one sum per object, then adds the same remainder row to each, so that
// each adds up to totals as long as the input sections do not exceed them.
QString perFilePage(const LinkerMap::File &map, const SizeInfo &totals)
{
    // Summed per object name first, the sections of one object mostly one
    // after another; an object's library follows from its name.
    QHash<QByteArrayView, SizeInfo> perObject;
    QUtf8StringView lastObject;
    SizeInfo *last = nullptr;
    SizeInfo sum;
    for (const LinkerMap::InputSection &in : map.inputs) {
        // Compares address and length, not the characters, so a run of sections that share one
        // stored name skips the hash. An equal name stored elsewhere only costs a lookup and still
        // reaches the same entry, as the hash compares the bytes.
        if (!last || in.object.data() != lastObject.data() || in.object.size() != lastObject.size()) {
            // The key is a view of the map's bytes, so map must outlive perObject. Inserting can
            // move the hash's entries, which is why last is replaced at every lookup and never
            // kept across one.
            last = &perObject[QByteArrayView(in.object.data(), in.object.size())];
            lastObject = in.object;
        }
        addKind(*last, in.kind, in.size);
        addKind(sum, in.kind, in.size);
    }
    // Ordered maps give sizeRows its name order for equal totals; the order of perObject is
    // arbitrary.
    QMap<QString, SizeInfo> libraries;
    QMap<QString, SizeInfo> objects;
    const QString project = QCoreApplication::translate("BinaryReport", "(file .o của project)");
    for (auto it = perObject.cbegin(); it != perObject.cend(); ++it) {
        // Names that differ only in bytes that are not UTF-8 are one text.
        const QString object = QString::fromUtf8(it.key());
        objects[object].add(it.value());
        const QString library = LinkerMap::libraryOf(object);
        // An object that belongs to no library goes into the one row for the project's own files.
        libraries[library.isEmpty() ? project : library].add(it.value());
    }
    // What no input section explains: alignment padding, heap and stack
    // reservations, data the linker made itself.
    auto rest = [](quint64 total, quint64 part) { return part < total ? total - part : 0; };
    // Text of 1000 with 940 explained leaves 60. Where the parts exceed the total, rest gives 0,
    // as the unsigned subtraction would wrap to a huge number.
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
    // The title's columns follow listRow's widths: 10 + 3 for the address, 10 + 2 for the size,
    // then 20 + 1 and 40 + 1. symbolPage relies on the same layout.
    RowWriter w(QCoreApplication::translate(
                    "BinaryReport",
                    "Địa chỉ      Kích thước  Đầu ra               Section                                  File\n"),
                map.inputs.size(), limit);
    // The loop does not stop at a full page: every remaining call to listRow adds to the count in
    // the closing note.
    for (const LinkerMap::InputSection &in : map.inputs)
        listRow(w, in.addr, in.size, in.output, in.name, in.object);
    return w.finish();
}

QString symbolPage(const LinkerMap::File &map, qsizetype limit)
{
    QString title;
    // This note belongs to GNU ld maps only: their symbol sizes are estimates reaching to the next
    // symbol in the same input section.
    if (map.kind == 0)
        title = QCoreApplication::translate(
            "BinaryReport",
            "GNU ld không ghi kích thước symbol: cột Kích thước là ước lượng, tính tới symbol kế tiếp trong cùng "
            "input section.\nSymbol static không có trong map; xem chúng ở trang Input section.\n\n");
    title += QCoreApplication::translate(
        "BinaryReport",
        "Địa chỉ      Kích thước  Section              Symbol                                   File\n");
    // The writer starts at the end of the title, so the note and the column titles count towards
    // the limit as well.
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
        // partial_sort is not stable, so the index decides between equal sizes. Sizes 8, 32, 32
        // with a count of 2 always give the indexes 1, 2.
        return sa != sb ? sa > sb : a < b;
    };
    // Without this a list shorter than count would put the middle iterator past the end.
    count = qMin(count, order.size());
    // Only the first count positions end up sorted, which is cheaper than a full sort when a few
    // entries of a long list are wanted.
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
    // The flag decides, not the value, so an entry point at address 0 is still printed.
    if (map.hasEntry)
        text += QStringLiteral("Entry point : %1\n").arg(util::hex32(map.entry));
    text += QCoreApplication::translate("BinaryReport", "\nKÍCH THƯỚC (như lệnh size)\n") + kSizeHeader
            + sizeRow(totals, info.fileName());
    text += QCoreApplication::translate(
                "BinaryReport", "  -> flash dùng ≈ text + data = %1 byte, RAM dùng ≈ data + bss = %2 byte\n")
                .arg(QString::number(totals.text + totals.data), QString::number(totals.data + totals.bss));

    // Usage needs the regions' lengths; a map that lists no regions gets a sentence saying so
    // instead of an empty table.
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

    // A map with fewer than 20 input sections lists all it has, and one without any gets no
    // heading either.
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

// The total is summed over all discarded sections before any row is written, because it is part of
// the title the writer starts with.
QString mapDiscarded(const LinkerMap::File &map)
{
    const QList<qsizetype> sorted = largestFirst(map.discarded, map.discarded.size());
    quint64 total = 0;
    for (const LinkerMap::Discarded &d : map.discarded)
        total += d.size;
    // With the largest possible limit the writer never becomes full, so every discarded section
    // gets a row.
    RowWriter w(QCoreApplication::translate("BinaryReport",
                                            "Linker đã loại %1 section không dùng, tổng %2 byte.\n\nKích thước  "
                                            "Section                                  File\n")
                    .arg(QString::number(sorted.size()), QString::number(total)),
                sorted.size(), std::numeric_limits<qsizetype>::max());
    for (qsizetype i : sorted) {
        const LinkerMap::Discarded &d = map.discarded.at(i);
        // Leaving the loop here is right only because the limit is unbounded. With a finite one
        // the rows after the break would be missing from the writer's count, so it would have to
        // go on as the other pages do.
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
    // The initialisers follow the field order text, data, bss. The totals are taken once, so the
    // summary, the overview and the per-file page show the same figures.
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
    // This page and the symbol page each get the whole limit, not a share of it; keeping the sum
    // of all pages within bounds is the task of fitToLimit.
    result.pages.append({QCoreApplication::translate("BinaryReport", "Input section"), inputPage(map, limit)});
    result.pages.append({QCoreApplication::translate("BinaryReport", "Symbol"), symbolPage(map, limit)});
    if (!map.discarded.isEmpty())
        result.pages.append({QCoreApplication::translate("BinaryReport", "Đã loại bỏ"), mapDiscarded(map)});
}

} // namespace BinaryReport::detail
