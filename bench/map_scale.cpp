// The report of linker maps at one size and at four times it, each the best
// of a few runs: a GNU ld map with many memory regions (each with an output
// section) and an armlink map of long "Removing" lines with many
// parentheses, half of them well-formed. A report that reads in one pass
// takes about 4 times as long at 4 times the size; one that scans the
// region list for every section, or backtracks over a line's parentheses,
// takes about 16 times.
//
//   map_scale [--regions N] [--removing-kb K]    (defaults 32000 and 4096)
//
// Prints the times and the ratios; asserts nothing about them.

#include "BinaryReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

constexpr int kRuns = 3;

int option(const QStringList &args, const QString &name, int fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

QByteArray hex(quint64 value)
{
    return "0x" + QByteArray::number(value, 16).rightJustified(8, '0');
}

// count regions of 256 bytes one after another, a section in each.
QByteArray mapWithRegions(int count)
{
    QByteArray regions = "Memory Configuration\n\nName             Origin             Length             Attributes\n";
    QByteArray sections = "Linker script and memory map\n\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray origin = hex(0x20000000 + quint64(i) * 0x100);
        regions += "R" + QByteArray::number(i) + "  " + origin + "         0x00000100         xrw\n";
        sections += ".s" + QByteArray::number(i) + "  " + origin + "       0x10\n";
    }
    return regions + "*default*        0x00000000         0xffffffff\n\n" + sections;
}

// bytes of "Removing" lines of lineLength bytes each; every second one
// lacks its closing stop.
QByteArray mapWithRemovingLines(qsizetype bytes, qsizetype lineLength)
{
    const QByteArray head = "    Removing lib.a(";
    const QByteArray tail = "), (12 bytes).\n";
    const QByteArray section = QByteArray("(a)").repeated((lineLength - head.size() - tail.size()) / 3);
    QByteArray map = "Memory Map of the image\n\n";
    map.reserve(bytes + lineLength);
    for (int i = 0; map.size() < bytes; ++i) {
        map += head + section + tail;
        if (i % 2)
            map.remove(map.size() - 2, 1);
    }
    return map;
}

// The best time of the report of bytes written as path, in seconds.
double reportSeconds(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return -1;
    file.close();
    double best = 1e9;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        const BinaryReport::Result r = BinaryReport::analyze(path, 0);
        best = qMin(best, t.nsecsElapsed() / 1e9);
        if (!r.error.isEmpty()) {
            std::fprintf(stderr, "map_scale: %s\n", qPrintable(r.error));
            return -1;
        }
    }
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int regions = option(app.arguments(), QStringLiteral("--regions"), 32000);
    const int removingKb = option(app.arguments(), QStringLiteral("--removing-kb"), 4096);
    if (regions <= 0 || removingKb <= 0) {
        std::fprintf(stderr, "usage: map_scale [--regions N] [--removing-kb K]\n");
        return 64;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scale.map"));

    const QByteArray small = mapWithRegions(regions);
    const QByteArray large = mapWithRegions(4 * regions);
    const double tSmall = reportSeconds(path, small);
    const double tLarge = reportSeconds(path, large);
    if (tSmall < 0 || tLarge < 0)
        return 1;
    std::printf("GNU ld map, regions and sections: %d (%.1f MB) %.3f s, %d (%.1f MB) %.3f s; ratio %.1f "
                "(linear about 4)\n",
                regions, small.size() / 1e6, tSmall, 4 * regions, large.size() / 1e6, tLarge, tLarge / tSmall);

    const qsizetype bytes = qsizetype(removingKb) * 1024;
    const double tShort = reportSeconds(path, mapWithRemovingLines(bytes, 1024));
    const double tLong = reportSeconds(path, mapWithRemovingLines(bytes, 4096));
    if (tShort < 0 || tLong < 0)
        return 1;
    const double perShort = tShort / (double(bytes) / 1024);
    const double perLong = tLong / (double(bytes) / 4096);
    std::printf("armlink map, %d KiB of \"Removing\" lines: 1 KB lines %.2f us each, 4 KB lines %.2f us each; "
                "ratio %.1f (linear about 4)\n",
                removingKb, perShort * 1e6, perLong * 1e6, perLong / perShort);
    return 0;
}
