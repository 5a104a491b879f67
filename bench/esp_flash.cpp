// Writes a typical firmware image (code-like, about half compressible) to
// the simulated ESP32 on a pseudo-terminal, with the wire modelled at the
// flash baud (8N1) and a 1 ms turnaround before each answer: once with the
// program (engine_runner: connect, loadbin, flash) and once with esptool-js
// under Node, on the same simulator, in the same run. Both send the ROM
// loader blocks of 1 KiB (esptool-js is held to the size esptool uses
// without its stub). Prints the program's
// time as a ratio to esptool-js's (goal: at most 1.0) and the program's
// effective throughput, image bytes per second, as a ratio to the raw wire
// rate (goal: at least 1.5, which only compression reaches).
//
//     esp_flash [--kib N] [--rounds R] [--flash-baud B]

#include "EspRomLoader.h"
#include "PtyShimProtocol.h"
#include "SimProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// Builds one pseudo-random image, stores it in a temporary directory and hands the same file to
// both flashing tools in every round. Each tool function starts its own simulator, times the tool,
// stops the simulator and only then compares the dumped flash with the image. A failure comes back
// as an empty optional and ends the benchmark with exit code 1, so the medians cover only runs
// that wrote the right bytes. The tools take turns on the same socket paths, so two runs must not
// overlap.
constexpr int kTurnaroundUs = 1000;
// A start bit, eight data bits and a stop bit: at 921600 baud the raw wire carries 92160 bytes per
// second.
constexpr int kBitsPerByte = 10;
// Both tools write here and flashHolds reads the dump from this offset, so the three must agree.
constexpr quint32 kAddress = 0x10000;
// The program's FLASH_DEFL_DATA block, which esptool-js must match.
constexpr int kRomBlockSize = EspRomLoader::kDeflBlockSize;

struct Run
{
    // Taken from just before the tool's process is started, so its start-up counts too.
    double totalMs = 0;
    double writeMs = 0; // from the compressed write's start to its MD5 check
};

// Like compiled code: literal bytes, and every so often a run copied from
// the recent past (repeated instruction patterns, tables, strings).
QByteArray firmware(int size)
{
    // The generator is a xorshift with a fixed seed, so a given size yields the same bytes in each
    // run of the benchmark. The seed must not be zero, since xorshift would then return zero
    // forever.
    QByteArray b;
    b.reserve(size);
    quint64 x = 0x9E3779B97F4A7C15ull;
    const auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    while (b.size() < size) {
        const quint64 r = next();
        // About 9% of the steps copy 4 to 31 earlier bytes. The size check keeps the modulus below
        // above zero and gives the copy something to draw on.
        if (r % 100 < 9 && b.size() > 64) {
            const int length = 4 + int((r >> 8) % 28);
            // Starts 1 to 4096 bytes before the end. The start may be closer than the length, so
            // the copy goes byte by byte and rereads what it has just appended: starting at the
            // last byte with length 4 repeats that byte four times.
            const int from = int(b.size()) - 1 - int((r >> 16) % qMin<qsizetype>(b.size() - 1, 4096));
            for (int i = 0; i < length; ++i)
                b.append(b.at(from + i));
        } else {
            b.append(char(r >> 24));
            if ((r >> 40) % 4 == 0)
                b.append(char(r >> 32));
        }
    }
    // A copy in the last step can overshoot the size by up to 30 bytes.
    b.truncate(size);
    return b;
}

// Sorts its own copy. An even count gives the upper of the two middle values (index 2 of 4), and
// an empty list gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

QStringList simArgs(const QString &dir, const QString &flashOut)
{
    return {QStringLiteral("--lines-socket"), dir + QStringLiteral("/lines.sock"), QStringLiteral("--lines-stream"),
            dir + QStringLiteral("/lines.stream"), QStringLiteral("--flash-out"), flashOut, QStringLiteral("--wire"),
            QStringLiteral("--turnaround-us"), QString::number(kTurnaroundUs)};
}

bool flashHolds(const QString &flashOut, const QByteArray &image, const char *who)
{
    // Call it after the simulator has stopped. A dump that ends too early makes mid() return fewer
    // bytes, which counts as a mismatch.
    QFile f(flashOut);
    if (f.open(QIODevice::ReadOnly) && f.readAll().mid(kAddress, image.size()) == image)
        return true;
    std::fprintf(stderr, "esp_flash: after %s the simulated flash does not hold the image\n", who);
    return false;
}

// The program: engine_runner on the pty shim; the write phase is timed by
// its log lines as they come.
std::optional<Run> runProgram(const QString &dir, const QString &imageFile, const QByteArray &image, int flashBaud)
{
    const QString flashOut = dir + QStringLiteral("/program-flash.bin");
    SimProcess sim(QStringLiteral("esp_sim"), simArgs(dir, flashOut));
    QString error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "esp_flash: %s\n", qPrintable(error));
        return std::nullopt;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KORVANE_PTYSHIM_PRELOAD));
    env.insert(QStringLiteral(KORVANE_PTYSHIM_SOCKET_ENV), dir + QStringLiteral("/lines.sock"));
    QProcess runner;
    runner.setProcessEnvironment(env);
    // Errors go straight to the console, leaving only the runner's own output lines on the pipe
    // parsed below.
    runner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    runner.start(QStringLiteral(KORVANE_BIN_DIR "/engine_runner"),
                 {QStringLiteral("connect esp32 %1 115200 --flash-baud %2").arg(sim.pty()).arg(flashBaud),
                  QStringLiteral("loadbin 0x%1 %2").arg(kAddress, 0, 16).arg(imageFile),
                  QStringLiteral("flash --erase auto --no-verify")});
    double writeStart = -1;
    double writeEnd = -1;
    QByteArray partial;
    // The second condition drains output still buffered after the runner has exited; without it
    // the last log lines could be lost. Silence of 60 s ends the wait.
    while (runner.state() != QProcess::NotRunning || runner.bytesAvailable() > 0) {
        if (runner.bytesAvailable() == 0 && !runner.waitForReadyRead(60000))
            break;
        partial += runner.readAllStandardOutput();
        // Read once per chunk, so lines that arrive together share one time. An unfinished line
        // stays in partial until its newline comes.
        const double now = double(clock.nsecsElapsed()) / 1e6;
        qsizetype nl = 0;
        while ((nl = partial.indexOf('\n')) >= 0) {
            const QByteArray line = partial.left(nl);
            partial.remove(0, nl + 1);
            // Only the first match sets the start. Later lines that match this too fall through to
            // the test for the end, whose prefix also begins with "Gh".
            if (line.startsWith("logMessage\t1\tGh") && line.contains(" byte (") && writeStart < 0)
                writeStart = now;
            else if (line.startsWith("logMessage\t1\tGhi xong"))
                writeEnd = now;
        }
    }
    runner.waitForFinished();
    Run run;
    // Read before the simulator is stopped, so its shutdown is not counted.
    run.totalMs = double(clock.nsecsElapsed()) / 1e6;
    // Meaningless if either mark is still -1; the check below then discards the run.
    run.writeMs = writeEnd - writeStart;
    sim.stop();
    if (runner.exitCode() != 0 || writeStart < 0 || writeEnd < 0) {
        std::fprintf(stderr, "esp_flash: engine_runner failed (%d)\n", runner.exitCode());
        return std::nullopt;
    }
    if (!flashHolds(flashOut, image, "the program"))
        return std::nullopt;
    return run;
}

std::optional<Run> runEsptoolJs(const QString &node, const QString &dir, const QString &imageFile,
                                const QByteArray &image, int flashBaud)
{
    const QString flashOut = dir + QStringLiteral("/esptool-flash.bin");
    SimProcess sim(QStringLiteral("esp_sim"), simArgs(dir, flashOut));
    QString error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "esp_flash: %s\n", qPrintable(error));
        return std::nullopt;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    p.start(node, {QStringLiteral(KORVANE_SOURCE_DIR "/tests/sim/esptool_flash.mjs"), QStringLiteral("--modules"),
                   QStringLiteral(KORVANE_NPM_DIR "/node_modules"), QStringLiteral("--pty"), sim.pty(),
                   QStringLiteral("--lines"), dir + QStringLiteral("/lines.stream"), QStringLiteral("--baud"),
                   QStringLiteral("115200"), QStringLiteral("--flash-baud"), QString::number(flashBaud),
                   QStringLiteral("--file"), QStringLiteral("0x%1=%2").arg(kAddress, 0, 16).arg(imageFile)});
    p.waitForFinished(300000);
    Run run;
    run.totalMs = double(clock.nsecsElapsed()) / 1e6;
    sim.stop();
    // The script's result is the last line of its output. Trimming first keeps a final newline
    // from leaving an empty last element.
    const QList<QByteArray> out = p.readAllStandardOutput().trimmed().split('\n');
    const QJsonObject result = QJsonDocument::fromJson(out.last()).object();
    // Output that is not a JSON object parses to an empty one, where "verified" reads as 0, so it
    // fails here as well.
    if (p.exitCode() != 0 || result.value(QStringLiteral("verified")).toInt() != 1) {
        std::fprintf(stderr, "esp_flash: esptool-js failed: %s\n", out.last().constData());
        return std::nullopt;
    }
    // Measured by the script itself, whereas the program's write time comes from the arrival of
    // its log lines.
    run.writeMs = result.value(QStringLiteral("writeMs")).toDouble();
    // Equal work: the same blocks on both sides.
    if (result.value(QStringLiteral("blockSize")).toInt() != kRomBlockSize) {
        std::fprintf(stderr, "esp_flash: esptool-js sent blocks of %d bytes, not %d\n",
                     result.value(QStringLiteral("blockSize")).toInt(), kRomBlockSize);
        return std::nullopt;
    }
    if (!flashHolds(flashOut, image, "esptool-js"))
        return std::nullopt;
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int kib = 1024;
    int rounds = 3;
    int flashBaud = 921600;
    const QStringList args = app.arguments();
    // Options are read in pairs: an unknown name is skipped with its value, and a last argument
    // without a value is ignored. Text that is not a number becomes 0 and ends in the usage
    // message.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--kib"))
            kib = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--rounds"))
            rounds = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--flash-baud"))
            flashBaud = args.at(i + 1).toInt();
    }
    if (kib <= 0 || rounds <= 0 || flashBaud <= 0) {
        std::fprintf(stderr, "usage: esp_flash [--kib N] [--rounds R] [--flash-baud B]\n");
        return 64;
    }

    QTemporaryDir dir;
    const QByteArray image = firmware(kib * 1024);
    const QString imageFile = dir.filePath(QStringLiteral("firmware.bin"));
    QFile f(imageFile);
    if (!f.open(QIODevice::WriteOnly) || f.write(image) != image.size())
        return 1;
    // Closing flushes the file, so the tools, which are separate processes, see all of it.
    f.close();
    // qCompress puts a 4-byte length before the zlib stream, which is not part of the compressed
    // data. The figure is only printed.
    const double compressed = double(qCompress(image, 9).size() - 4) / double(image.size());

    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    // Without Node or the package the program is still measured, and only the comparison is
    // dropped.
    const bool esptool = !node.isEmpty() && QFile::exists(QStringLiteral(KORVANE_NPM_DIR "/node_modules/esptool-js/package.json"));
    QList<double> programTotal, programWrite, esptoolTotal, esptoolWrite;
    for (int round = 0; round < rounds; ++round) {
        const std::optional<Run> p = runProgram(dir.path(), imageFile, image, flashBaud);
        if (!p)
            return 1;
        programTotal << p->totalMs;
        programWrite << p->writeMs;
        if (!esptool)
            continue;
        const std::optional<Run> e = runEsptoolJs(node, dir.path(), imageFile, image, flashBaud);
        if (!e)
            return 1;
        esptoolTotal << e->totalMs;
        esptoolWrite << e->writeMs;
    }

    const double wireBytesPerS = double(flashBaud) / kBitsPerByte;
    // For example, 1 MiB written in 6000 ms is about 174763 bytes per second, or 1.90 times the
    // 92160 of the wire at 921600 baud.
    const double throughput = double(image.size()) / (median(programWrite) / 1000.0);
    std::printf("image %d KiB, zlib level 9 keeps %.0f%%; wire %d baud 8N1, %d us turnaround; %d-byte blocks; "
                "median of %d\n",
                kib, compressed * 100, flashBaud, kTurnaroundUs, kRomBlockSize, rounds);
    std::printf("program:    whole run %8.0f ms, write + MD5 %8.0f ms\n", median(programTotal), median(programWrite));
    if (esptool) {
        std::printf("esptool-js: whole run %8.0f ms, write + MD5 %8.0f ms\n", median(esptoolTotal),
                    median(esptoolWrite));
        // Ratios of the medians, not medians of the per-round ratios.
        std::printf("time ratio, program / esptool-js: whole run %.2f, write %.2f (goal <= 1.0)\n",
                    median(programTotal) / median(esptoolTotal), median(programWrite) / median(esptoolWrite));
        std::printf("esptool-js throughput / wire rate: %.2f\n",
                    double(image.size()) / (median(esptoolWrite) / 1000.0) / wireBytesPerS);
    } else {
        std::printf("esptool-js is not installed (ctest's esptooljs_install puts it into the build tree): "
                    "no comparison\n");
    }
    // Missing a goal does not change the exit code; the goals are only printed beside the figures.
    std::printf("program throughput / wire rate: %.2f (goal >= 1.5)\n", throughput / wireBytesPerS);
    return 0;
}
