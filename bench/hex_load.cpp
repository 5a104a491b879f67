// Loads a generated HEX file of a 32 MiB image with Firmware::load and prints
// the time as a ratio to objcopy -I ihex -O binary on the same file, the best
// of a few runs of each. The file is written twice: records in ascending
// address order, as linkers write them, and in descending order, where every
// record lands just before the bytes already read. Goal: at most 1.0 in both.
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

// The same records as IntelHex::write gives, last address first, each after
// the type 04 record of its upper half whenever that half changes.
QByteArray descendingHex(const MemoryImage &image)
{
    QByteArray out;
    out.reserve(qsizetype(image.totalBytes() * 2 + image.totalBytes() / 16 * 13 + 64));
    std::optional<quint16> upperWritten;
    for (auto it = image.segments.cend(); it != image.segments.cbegin();) {
        --it;
        const qint64 size = it.value().size();
        qint64 offset = size - (size % 16 == 0 ? 16 : size % 16);
        for (; offset >= 0; offset -= 16) {
            const quint64 address = quint64(it.key()) + quint64(offset);
            const quint16 upper = quint16(address >> 16);
            if (upperWritten != upper) {
                const char half[2] = {char(upper >> 8), char(upper)};
                out += IntelHex::record(0x04, 0, QByteArray(half, 2));
                upperWritten = upper;
            }
            out += IntelHex::record(0x00, quint16(address), it.value().mid(offset, 16));
        }
    }
    if (image.entry) {
        const quint32 e = *image.entry;
        const char start[4] = {char(e >> 24), char(e >> 16), char(e >> 8), char(e)};
        out += IntelHex::record(0x05, 0, QByteArray(start, 4));
    }
    out += IntelHex::record(0x01, 0, QByteArray());
    return out;
}

// A loader that takes seconds per run varies little between runs; it is run
// again only while the runs so far took less than this.
constexpr qint64 kRepeatBudgetNs = Q_INT64_C(10000000000);

struct Best {
    qint64 ns = -1;
    int runs = 0;
};

template<typename Run>
Best bestOf(int runs, Run run)
{
    Best best{std::numeric_limits<qint64>::max(), 0};
    qint64 spent = 0;
    while (best.runs < runs && (best.runs == 0 || spent < kRepeatBudgetNs)) {
        QElapsedTimer timer;
        timer.start();
        if (!run())
            return Best();
        const qint64 ns = timer.nsecsElapsed();
        best.ns = qMin(best.ns, ns);
        spent += ns;
        ++best.runs;
    }
    return best;
}

struct Timing {
    Best ours;
    Best theirs;
};

// Both loaders on one file; empty timings when either fails or the bytes
// read differ from the source.
std::optional<Timing> measure(const QString &objcopy, const QString &hexPath, const QString &binPath,
                              const MemoryImage &source, int runs)
{
    QString err;
    MemoryImage loaded;
    Timing t;
    t.ours = bestOf(runs, [&] { return Firmware::load(hexPath, std::nullopt, loaded, &err); });
    if (t.ours.ns < 0 || loaded.segments != source.segments || loaded.entry != source.entry) {
        std::fprintf(stderr, "hex_load: load of %s failed or gave other bytes: %s\n", qPrintable(hexPath),
                     qPrintable(err));
        return std::nullopt;
    }
    t.theirs = bestOf(runs, [&] {
        QProcess process;
        process.start(objcopy, {QStringLiteral("-I"), QStringLiteral("ihex"), QStringLiteral("-O"),
                                QStringLiteral("binary"), hexPath, binPath});
        return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    });
    if (t.theirs.ns <= 0) {
        std::fprintf(stderr, "hex_load: objcopy failed on %s\n", qPrintable(hexPath));
        return std::nullopt;
    }
    return t;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        return true;
    std::fprintf(stderr, "hex_load: cannot write %s\n", qPrintable(path));
    return false;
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
    const QString binPath = dir.filePath(QStringLiteral("image.bin"));
    const MemoryImage source = makeImage(qsizetype(mib) << 20);

    struct Order {
        const char *name;
        QString path;
        QByteArray text;
    };
    const Order orders[] = {
        {"ascending", dir.filePath(QStringLiteral("ascending.hex")), IntelHex::write(source, 16)},
        {"descending", dir.filePath(QStringLiteral("descending.hex")), descendingHex(source)},
    };
    std::printf("hex_load: %d MiB image, %.1f MB HEX file, best of up to %d runs\n", mib,
                orders[0].text.size() / 1e6, runs);
    for (const Order &order : orders) {
        if (!writeFile(order.path, order.text))
            return 2;
        const std::optional<Timing> t = measure(objcopy, order.path, binPath, source, runs);
        if (!t)
            return 1;
        std::printf("  %s records\n", order.name);
        std::printf("    Firmware::load          %8.1f ms (best of %d)\n", t->ours.ns / 1e6, t->ours.runs);
        std::printf("    objcopy -I ihex -O bin  %8.1f ms (best of %d)\n", t->theirs.ns / 1e6, t->theirs.runs);
        std::printf("    ratio %.3f (goal: at most 1.0)\n", double(t->ours.ns) / double(t->theirs.ns));
        QFile::remove(order.path);
    }
    return 0;
}
