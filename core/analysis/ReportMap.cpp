// The pages of a linker map: overview with sizes, region usage and the
// largest input sections; output sections; sizes by library and by object
// file; input sections; symbols; discarded sections.

#include "ReportPages.h"

#include "Util.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

namespace BinaryReport::detail {
namespace {

// util::hex32 without its three temporary strings; the pages print one or
// two per row of lists that can run to hundreds of thousands of rows.
void appendHex32(QString &out, quint64 value)
{
    static const char kDigits[] = "0123456789ABCDEF";
    char digits[16];
    int n = 0;
    do {
        digits[n++] = kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    out += QLatin1String("0x");
    for (int i = n; i < 8; ++i)
        out += QLatin1Char('0');
    while (n > 0)
        out += QLatin1Char(digits[--n]);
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

// One row of the input-section and symbol pages.
void listRow(QString &out, quint64 addr, quint64 size, const QString &where, const QString &name,
             const QString &object)
{
    appendHex32(out, addr);
    out += QLatin1String("   ");
    pad(out, size, 10);
    out += QLatin1String("  ");
    pad(out, where, -20);
    out += QLatin1Char(' ');
    pad(out, name, -40);
    out += QLatin1Char(' ');
    out += object;
    out += QLatin1Char('\n');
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
    QMap<QString, SizeInfo> libraries;
    QMap<QString, SizeInfo> objects;
    SizeInfo sum;
    const QString project = QCoreApplication::translate("BinaryReport", "(file .o của project)");
    for (const LinkerMap::InputSection &in : map.inputs) {
        addKind(objects[in.object], in.kind, in.size);
        const QString library = LinkerMap::libraryOf(in.object);
        addKind(libraries[library.isEmpty() ? project : library], in.kind, in.size);
        addKind(sum, in.kind, in.size);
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

QString inputPage(const LinkerMap::File &map)
{
    QString text = QCoreApplication::translate(
        "BinaryReport",
        "Địa chỉ      Kích thước  Đầu ra               Section                                  File\n");
    text.reserve(text.size() + map.inputs.size() * 100);
    for (const LinkerMap::InputSection &in : map.inputs)
        listRow(text, in.addr, in.size, in.output, in.name, in.object);
    return text;
}

QString symbolPage(const LinkerMap::File &map)
{
    QString text;
    if (map.kind == 0)
        text = QCoreApplication::translate(
            "BinaryReport",
            "GNU ld không ghi kích thước symbol: cột Kích thước là ước lượng, tính tới symbol kế tiếp trong cùng "
            "input section.\nSymbol static không có trong map; xem chúng ở trang Input section.\n\n");
    text += QCoreApplication::translate(
        "BinaryReport",
        "Địa chỉ      Kích thước  Section              Symbol                                   File\n");
    text.reserve(text.size() + map.symbols.size() * 100);
    for (const LinkerMap::Symbol &s : map.symbols)
        listRow(text, s.addr, s.size, s.section, s.name, s.object);
    if (map.symbols.isEmpty())
        text += QCoreApplication::translate("BinaryReport", "  (không có symbol)\n");
    return text;
}

template <typename T>
QList<T> bySizeDescending(const QList<T> &list)
{
    QList<T> sorted = list;
    std::stable_sort(sorted.begin(), sorted.end(), [](const T &a, const T &b) { return a.size > b.size; });
    return sorted;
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

    const QList<LinkerMap::InputSection> largest = bySizeDescending(map.inputs).mid(0, 20);
    if (!largest.isEmpty()) {
        text += QCoreApplication::translate(
            "BinaryReport",
            "\nINPUT SECTION LỚN NHẤT\n  Kích thước  Địa chỉ      Section                                  File\n");
        for (const LinkerMap::InputSection &in : largest) {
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
    const QList<LinkerMap::Discarded> sorted = bySizeDescending(map.discarded);
    quint64 total = 0;
    for (const LinkerMap::Discarded &d : sorted)
        total += d.size;
    QString text = QCoreApplication::translate("BinaryReport",
                                               "Linker đã loại %1 section không dùng, tổng %2 byte.\n\nKích thước  "
                                               "Section                                  File\n")
                       .arg(QString::number(sorted.size()), QString::number(total));
    for (const LinkerMap::Discarded &d : sorted) {
        pad(text, d.size, 10);
        text += QLatin1String("  ");
        pad(text, d.name, -40);
        text += QLatin1Char(' ') + d.object + QLatin1Char('\n');
    }
    return text;
}

void mapReport(const QString &path, const LinkerMap::File &map, Result &result)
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
    result.pages.append({QCoreApplication::translate("BinaryReport", "Input section"), inputPage(map)});
    result.pages.append({QCoreApplication::translate("BinaryReport", "Symbol"), symbolPage(map)});
    if (!map.discarded.isEmpty())
        result.pages.append({QCoreApplication::translate("BinaryReport", "Đã loại bỏ"), mapDiscarded(map)});
}

} // namespace BinaryReport::detail
