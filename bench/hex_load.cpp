// Loads a generated HEX file of a 32 MiB image with Firmware::load and prints
// the time as a ratio to objcopy -I ihex -O binary on the same file, the best
// of a few runs of each. Goal: at most 1.0.
//
//   hex_load [--runs N] [--mib N]

#include "IntelHex.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <limits>

namespace {

int option(const QStringList &args, const QString &name, int fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

// Firmware-like content: one image from the start of flash, crossing many
// 64 KiB boundaries, with an entry address.
MemoryImage makeImage(qsizetype bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator random(0x4B56);
    random.fillRange(reinterpret_cast<quint32 *>(data.data()), bytes / 4);
    MemoryImage image;
    image.addData(0x08000000, data);
    image.entry = 0x08000131;
    return image;
}

template<typename Run>
qint64 bestOf(int runs, Run run)
{
    qint64 best = std::numeric_limits<qint64>::max();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!run())
            return -1;
        best = qMin(best, timer.nsecsElapsed());
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = qMax(1, option(args, QStringLiteral("--runs"), 5));
    const int mib = qMax(1, option(args, QStringLiteral("--mib"), 32));

    const QString objcopy = QStandardPaths::findExecutable(QStringLiteral("objcopy"));
    if (objcopy.isEmpty()) {
        std::fprintf(stderr, "hex_load: objcopy (binutils) is not on the search path\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString hexPath = dir.filePath(QStringLiteral("image.hex"));
    const QString binPath = dir.filePath(QStringLiteral("image.bin"));
    const MemoryImage source = makeImage(qsizetype(mib) << 20);
    {
        QFile file(hexPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(IntelHex::write(source, 16)) <= 0) {
            std::fprintf(stderr, "hex_load: cannot write %s\n", qPrintable(hexPath));
            return 2;
        }
    }

    QString err;
    MemoryImage loaded;
    const qint64 ours = bestOf(runs, [&] { return Firmware::load(hexPath, std::nullopt, loaded, &err); });
    if (ours < 0 || loaded.segments != source.segments || loaded.entry != source.entry) {
        std::fprintf(stderr, "hex_load: load failed or gave other bytes: %s\n", qPrintable(err));
        return 1;
    }
    const qint64 theirs = bestOf(runs, [&] {
        QProcess process;
        process.start(objcopy, {QStringLiteral("-I"), QStringLiteral("ihex"), QStringLiteral("-O"),
                                QStringLiteral("binary"), hexPath, binPath});
        return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    });
    if (theirs <= 0) {
        std::fprintf(stderr, "hex_load: objcopy failed\n");
        return 2;
    }

    std::printf("hex_load: %d MiB image, %.1f MB HEX file, best of %d\n", mib, QFileInfo(hexPath).size() / 1e6, runs);
    std::printf("  Firmware::load          %8.1f ms\n", ours / 1e6);
    std::printf("  objcopy -I ihex -O bin  %8.1f ms\n", theirs / 1e6);
    std::printf("  ratio %.3f (goal: at most 1.0)\n", double(ours) / double(theirs));
    return 0;
}
