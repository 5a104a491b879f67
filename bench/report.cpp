// The whole report of a generated ELF file with many symbols and of a large
// GNU ld map, made by report_runner as a process (start, read, analyse,
// write the whole text), against the binutils that read the same file as
// processes writing their output: readelf -Ws plus objdump -h for the ELF,
// wc -l for the map. Every output goes to /dev/null. The runs interleave,
// and each figure is the median of the rounds; the peak memory of each
// process (its largest resident size) is printed beside the ratio.
//
//   report [--symbols N] [--map-mb M] [--rounds R]   (defaults 100000, 50, 5)
//
// Prints the times, the ratios and the memory; asserts nothing about them.

#include "ElfBuilder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

QByteArray elfWithSymbols(int count)
{
    elfbuild::Builder b;
    elfbuild::Sec text = elfbuild::section(".text", 1, 0x6, 0x08000000, QByteArray(count * 16, '\xBF'));
    elfbuild::Sec data = elfbuild::section(".data", 1, 0x3, 0x20000000, QByteArray(1024, '\0'));
    elfbuild::Sec bss = elfbuild::section(".bss", 8, 0x3, 0x20000400);
    bss.size = 4096;
    b.sections = {text, data, bss};
    QList<elfbuild::Sym> symbols;
    symbols.reserve(count);
    for (int i = 0; i < count; ++i) {
        elfbuild::Sym s = elfbuild::symbol(QByteArray("module_function_") + QByteArray::number(i),
                                           0x08000001 + quint64(i) * 16, 16);
        symbols.append(s);
    }
    const int symtab = b.addSymbols(symbols);
    b.sections[symtab - 1].info = 1; // every symbol after the null one is global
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

bool writeFile(const QString &path, const QByteArray &bytes, qint64 *size)
{
    QFile f(path);
    *size = bytes.size();
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// One run of a program: its wall time and its peak resident memory (0
// where the system does not tell).
struct Run {
    double seconds = -1;
    qint64 peakBytes = 0;
};

Run runProgram(const QString &program, const QStringList &args)
{
    Run run;
#ifdef Q_OS_UNIX
    QList<QByteArray> words{QFile::encodeName(program)};
    for (const QString &a : args)
        words.append(QFile::encodeName(a));
    QList<char *> argv;
    for (QByteArray &w : words)
        argv.append(w.data());
    argv.append(nullptr);
    // fork rather than posix_spawn: a child that shares this process's memory
    // until it starts the program would report this process's peak as its own.
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::dup2(null, 1) < 0)
            ::_exit(127);
        ::execv(argv.first(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    run.seconds = t.nsecsElapsed() / 1e9;
    run.peakBytes = qint64(usage.ru_maxrss) * 1024; // kilobytes on Linux
#else
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return run;
    run.seconds = t.nsecsElapsed() / 1e9;
#endif
    return run;
}

// A program and its arguments; every part of a side runs once per round.
struct Command {
    QString program;
    QStringList args;
};

struct Side {
    QList<double> seconds; // per round, the sum over its commands
    qint64 peakBytes = 0; // the largest of any of its runs
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

// Runs report against peers, interleaved, rounds times; false when a
// program is missing or fails.
bool compare(const Command &report, const QList<Command> &peers, int rounds, Side &ours, Side &theirs)
{
    for (int round = 0; round < rounds; ++round) {
        const Run r = runProgram(report.program, report.args);
        if (r.seconds < 0) {
            std::fprintf(stderr, "report: %s failed\n", qPrintable(report.program));
            return false;
        }
        ours.seconds.append(r.seconds);
        ours.peakBytes = qMax(ours.peakBytes, r.peakBytes);
        double sum = 0;
        for (const Command &peer : peers) {
            const Run p = runProgram(peer.program, peer.args);
            if (p.seconds < 0) {
                std::fprintf(stderr, "report: %s failed\n", qPrintable(peer.program));
                return false;
            }
            sum += p.seconds;
            theirs.peakBytes = qMax(theirs.peakBytes, p.peakBytes);
        }
        theirs.seconds.append(sum);
    }
    return true;
}

QString tool(const char *name)
{
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (found.isEmpty())
        std::fprintf(stderr, "report: %s not found\n", name);
    return found;
}

double megabytes(qint64 bytes)
{
    return bytes / 1048576.0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int symbols = 100000;
    int mapMb = 50;
    int rounds = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--symbols"))
            symbols = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--map-mb"))
            mapMb = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--rounds"))
            rounds = args.at(i + 1).toInt();
    }
    if (symbols <= 0 || mapMb <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: report [--symbols N] [--map-mb M] [--rounds R]\n");
        return 64;
    }
    const QString runner = QStringLiteral(KORVANE_REPORT_RUNNER);
    const QString readelf = tool("readelf");
    const QString objdump = tool("objdump");
    const QString wc = tool("wc");
    if (readelf.isEmpty() || objdump.isEmpty() || wc.isEmpty())
        return 1;

    QTemporaryDir dir;
    const QString elf = dir.filePath(QStringLiteral("bench.elf"));
    const QString map = dir.filePath(QStringLiteral("bench.map"));
    // The bytes are dropped once written, so that the programs forked below
    // start from a small process.
    qint64 elfSize = 0;
    qint64 mapSize = 0;
    if (!writeFile(elf, elfWithSymbols(symbols), &elfSize) || !writeFile(map, mapOfSize(qint64(mapMb) * 1048576), &mapSize))
        return 1;
#ifdef __GLIBC__
    malloc_trim(0);
#endif

    Side ours;
    Side theirs;
    if (!compare({runner, {elf}}, {{readelf, {QStringLiteral("-Ws"), elf}}, {objdump, {QStringLiteral("-h"), elf}}},
                 rounds, ours, theirs))
        return 1;
    const double elfOurs = median(ours.seconds);
    const double elfTheirs = median(theirs.seconds);
    std::printf("ELF, %d symbols (%.1f MB): report_runner %.3f s, peak %.1f MB; readelf -Ws + objdump -h %.3f s, "
                "peak %.1f MB; ratio %.2f (goal at most 1.0)\n",
                symbols, megabytes(elfSize), elfOurs, megabytes(ours.peakBytes), elfTheirs,
                megabytes(theirs.peakBytes), elfOurs / elfTheirs);

    Side mapOurs;
    Side mapTheirs;
    if (!compare({runner, {map}}, {{wc, {QStringLiteral("-l"), map}}}, rounds, mapOurs, mapTheirs))
        return 1;
    const double ratio = median(mapOurs.seconds) / median(mapTheirs.seconds);
    std::printf("GNU ld map, %d MB: report_runner %.3f s, peak %.1f MB (%.1f x the file, goal at most 6); wc -l "
                "%.3f s; ratio %.1f (goal at most 20)\n",
                mapMb, median(mapOurs.seconds), megabytes(mapOurs.peakBytes),
                double(mapOurs.peakBytes) / double(mapSize), median(mapTheirs.seconds), ratio);
    return 0;
}
