// The full report of a generated ELF file with many symbols and of a large
// GNU ld map, each timed against the binutils that read the same file:
// readelf -Ws plus objdump -h for the ELF, one pass of wc -l for the map.
//
//   report [--symbols N] [--map-mb M]    (defaults 100000 and 50)
//
// Prints the times and the ratios; asserts nothing about them.

#include "BinaryReport.h"
#include "ElfBuilder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Shared by reportSeconds and toolSeconds, so both sides take their best time from the same number
// of tries.
constexpr int kRounds = 5;

QByteArray elfWithSymbols(int count)
{
    elfbuild::Builder b;
    // Sixteen bytes for each symbol, so the functions created below fill .text without gaps or
    // overlaps.
    elfbuild::Sec text = elfbuild::section(".text", 1, 0x6, 0x08000000, QByteArray(count * 16, '\xBF'));
    elfbuild::Sec data = elfbuild::section(".data", 1, 0x3, 0x20000000, QByteArray(1024, '\0'));
    elfbuild::Sec bss = elfbuild::section(".bss", 8, 0x3, 0x20000400);
    // .bss has no bytes in the file, so its size is set by hand. It starts at 0x20000400, right
    // behind the 1024 bytes of .data.
    bss.size = 4096;
    b.sections = {text, data, bss};
    QList<elfbuild::Sym> symbols;
    symbols.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The odd address is the ARM convention for Thumb functions. Symbol 2 has the value
        // 0x08000021 and covers 0x08000020 to 0x0800002F.
        elfbuild::Sym s = elfbuild::symbol(QByteArray("module_function_") + QByteArray::number(i),
                                           0x08000001 + quint64(i) * 16, 16);
        symbols.append(s);
    }
    b.addSymbols(symbols);
    b.segments = {elfbuild::segment(1, 5, 0x08000000, 0x08000000, quint64(text.data.size()),
                                    quint64(text.data.size()))};
    return b.build();
}

// Builds the map in memory until it has at least the requested size; the last entry and the
// closing lines take it slightly beyond.
QByteArray mapOfSize(qint64 bytes)
{
    QByteArray map = "Archive member included to satisfy reference by file (symbol)\n\n"
                     "Memory Configuration\n\n"
                     "Name             Origin             Length             Attributes\n"
                     "FLASH            0x08000000         0x10000000         xr\n"
                     "RAM              0x20000000         0x00100000         xrw\n"
                     "*default*        0x00000000         0xffffffff\n\n"
                     "Linker script and memory map\n\n";
    // The extra 4096 bytes hold that overshoot, so the array need not be reallocated while it
    // grows.
    map.reserve(bytes + 4096);
    map += ".text           0x08000000  0x8000000\n";
    quint32 addr = 0x08000000;
    // Each entry takes 0x40 bytes of address space. The .text length above, 0x8000000, has room
    // for 2097152 of them.
    for (int i = 0; map.size() < bytes; ++i, addr += 0x40) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray a = "0x" + QByteArray::number(addr, 16).rightJustified(8, '0');
        // Every tenth section comes from a library member, the others from 997 object files whose
        // names recur: functions 3 and 1997 both belong to module_3.o. The report thus has many
        // sections to gather under one file.
        const QByteArray object = i % 10 == 0 ? "/usr/lib/gcc/arm-none-eabi/12.2.1/thumb/libc_nano.a(lib_a-f"
                                                    + QByteArray::number(i % 700) + ".o)"
                                              : "build/obj/module_" + QByteArray::number(i % 997) + ".o";
        // The long section name stands alone and its address follows on the next line, as GNU ld
        // wraps it. Two symbols follow, one at the start of the section and one 0x20 bytes in, at
        // its middle.
        map += " .text.function_" + n + "\n                " + a + "       0x40 " + object + "\n";
        map += "                " + a + "                function_" + n + "\n";
        map += "                0x" + QByteArray::number(addr + 0x20, 16).rightJustified(8, '0')
               + "                function_" + n + "_tail\n";
    }
    map += ".data           0x20000000      0x100 load address 0x0a000000\n"
           ".bss            0x20000100      0x400\n";
    return map;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The best of a few runs of an external tool, its output thrown away.
double toolSeconds(const QString &tool, const QStringList &args)
{
    // A tool that is not installed gives -1, which main takes as a failure and not as a time.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return -1;
    double best = 1e9;
    for (int i = 0; i < kRounds; ++i) {
        QProcess p;
        // With the null device the tool never waits for the bench to empty a pipe. The measured
        // time still includes starting the process.
        p.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start(program, args);
        p.waitForFinished(-1);
        best = qMin(best, t.nsecsElapsed() / 1e9);
    }
    return best;
}

// Runs the analysis inside this process, so unlike toolSeconds it times no process start. Despite
// its name, pages receives the number of characters on all pages, and it stays unchanged when the
// analysis fails.
double reportSeconds(const QString &path, qsizetype *pages)
{
    double best = 1e9;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer t;
        t.start();
        const BinaryReport::Result r = BinaryReport::analyze(path, 0x08000000);
        // The time is taken before the error check and the counting, so neither adds to it.
        best = qMin(best, t.nsecsElapsed() / 1e9);
        if (!r.error.isEmpty()) {
            std::fprintf(stderr, "report: %s\n", qPrintable(r.error));
            return -1;
        }
        qsizetype chars = 0;
        for (const BinaryReport::Page &p : r.pages)
            chars += p.text.size();
        *pages = chars;
    }
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int symbols = 100000;
    int mapMb = 50;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--symbols"))
            symbols = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--map-mb"))
            mapMb = args.at(i + 1).toInt();
    }
    if (symbols <= 0 || mapMb <= 0) {
        std::fprintf(stderr, "usage: report [--symbols N] [--map-mb M]\n");
        return 64;
    }
    QTemporaryDir dir;
    const QString elf = dir.filePath(QStringLiteral("bench.elf"));
    const QString map = dir.filePath(QStringLiteral("bench.map"));
    if (!writeFile(elf, elfWithSymbols(symbols)) || !writeFile(map, mapOfSize(qint64(mapMb) * 1048576)))
        return 1;

    qsizetype chars = 0;
    const double elfReport = reportSeconds(elf, &chars);
    const double readelf = toolSeconds(QStringLiteral("readelf"), {QStringLiteral("-Ws"), elf});
    const double objdump = toolSeconds(QStringLiteral("objdump"), {QStringLiteral("-h"), elf});
    // A missing tool or a failed report ends the bench before a ratio is computed from -1.
    if (elfReport < 0 || readelf < 0 || objdump < 0)
        return 1;
    // The report is set against the sum of both tools: 0.15 s against 0.10 s and 0.02 s gives a
    // ratio of 1.25.
    std::printf("ELF, %d symbols: report %.3f s (%lld characters of pages), readelf -Ws %.3f s + objdump -h %.3f s; "
                "ratio %.2f (goal at most 1.0)\n",
                symbols, elfReport, qint64(chars), readelf, objdump, elfReport / (readelf + objdump));

    // Overwrites the character count of the ELF report, which has already been printed.
    const double mapReport = reportSeconds(map, &chars);
    const double wc = toolSeconds(QStringLiteral("wc"), {QStringLiteral("-l"), map});
    if (mapReport < 0 || wc < 0)
        return 1;
    std::printf("GNU ld map, %d MB: report %.3f s (%lld characters of pages), wc -l %.3f s; ratio %.1f (goal at "
                "most 20)\n",
                mapMb, mapReport, qint64(chars), wc, mapReport / wc);
    return 0;
}
