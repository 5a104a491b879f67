// The serial monitor over a long session: a device on a pseudo-terminal
// sends at the 200,000 bytes/s of 2 Mbaud into a monitor window whose port
// is open and whose plotter is shown. Printed at the start and after every
// period: the process's resident memory (RSS) and the window's longest wait
// (the longest time its event loop did not come round); at the end the
// growth over the memory after the first period, the baseline measured in
// the same run, and whether every byte and every value arrived.
//
//   serial_session numbers [seconds] [period-seconds] [hex]
//       lines of three named values (hex: the log shows the bytes as hex);
//       goal at ten minutes: the end within 30 MB of minute 1
//   serial_session names [seconds] [period-seconds]
//       a new name on every line; goal over 30 s: no wait over 100 ms, less
//       than 200 MB growth since the start, at most the plotter's cap of
//       series
//
// Exit status 1 when a byte or a value is missing or there are more series
// than the cap; times and memory are figures, not checks.

#include "PtyPair.h"
#include "SerialMonitorTester.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace {

constexpr double kWireBytesPerSecond = 200000; // 2 Mbaud, 10 bits a byte
constexpr qsizetype kSlice = 400;              // a write every 2 ms at the wire's rate
constexpr int kTickMs = 5;
constexpr qint64 kDrainMs = 120000; // for the window to take the rest after the device stops

enum class Kind { Numbers, Names };

// Resident memory in MB, or -1 where it cannot be read.
double residentMegabytes()
{
#ifdef Q_OS_LINUX
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return -1;
    return double(fields.at(1).toLongLong()) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
#else
    return -1;
#endif
}

// The device: lines written at the wire's rate for a given time, on a
// thread of their own.
class Device
{
public:
    Device(const PtyPair &pty, Kind kind, double seconds)
        : pty(pty)
        , kind(kind)
        , seconds(seconds)
    {
    }

    void run()
    {
        QElapsedTimer clock;
        clock.start();
        QByteArray chunk;
        while (clock.nsecsElapsed() < qint64(seconds * 1e9)) {
            const qint64 due = qint64(double(clock.nsecsElapsed()) * kWireBytesPerSecond / 1e9);
            if (sent >= due) {
                QThread::usleep(500);
                continue;
            }
            chunk.clear();
            while (chunk.size() < kSlice && sent + chunk.size() < due)
                chunk += nextLine();
            if (!pty.send(chunk))
                break;
            sent += chunk.size();
        }
        done = true;
    }

    std::atomic<qint64> sent{0};
    std::atomic<qint64> values{0};
    std::atomic<bool> done{false};

private:
    QByteArray nextLine()
    {
        const qint64 i = lines++;
        if (kind == Kind::Names) {
            ++values;
            const QByteArray v = QByteArray::number(i % 1000);
            return "n" + QByteArray::number(i) + "_" + v + ": " + v + "\n";
        }
        values += 3;
        return "temp: " + QByteArray::number(20 + i % 100 / 10.0, 'f', 1) + ", hum: " + QByteArray::number(40 + i % 37)
            + ", adc: " + QByteArray::number(i % 4096) + "\r\n";
    }

    const PtyPair &pty;
    const Kind kind;
    const double seconds;
    qint64 lines = 0;
};

struct Options {
    Kind kind = Kind::Numbers;
    double seconds = 600;
    double period = 60;
    bool hex = false;
};

bool parse(const QStringList &args, Options *o)
{
    if (args.isEmpty() || args.size() > 4)
        return false;
    if (args.at(0) == QLatin1String("names")) {
        o->kind = Kind::Names;
        o->seconds = 30;
        o->period = 5;
    } else if (args.at(0) != QLatin1String("numbers")) {
        return false;
    }
    bool ok = true;
    if (args.size() > 1)
        o->seconds = args.at(1).toDouble(&ok);
    if (ok && args.size() > 2)
        o->period = args.at(2).toDouble(&ok);
    if (args.size() > 3)
        o->hex = o->kind == Kind::Numbers && args.at(3) == QLatin1String("hex");
    return ok && o->seconds > 0 && o->period > 0 && (args.size() < 4 || o->hex);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Options o;
    if (!parse(app.arguments().mid(1), &o)) {
        std::fprintf(stderr, "usage: serial_session numbers [seconds] [period-seconds] [hex]\n"
                             "       serial_session names [seconds] [period-seconds]\n");
        return 64;
    }
    // The windows keep their settings in a store of this run's own.
    QTemporaryDir settingsDir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());

    PtyPair pty;
    if (!pty.ok()) {
        std::printf("serial session: skipped, no pseudo-terminal\n");
        return 0;
    }
    SerialMonitorDialog::Environment env;
    PortEntry entry;
    entry.name = pty.slaveName;
    env.ports = [entry] { return QList<PortEntry>{entry}; };
    auto monitor = std::make_unique<SerialMonitorDialog>(QString(), env);
    SerialMonitorTester t(monitor.get());
    monitor->show();
    t.hexCheck()->setChecked(o.hex);
    t.baudCombo()->setCurrentText(QStringLiteral("2000000"));
    t.openBtn()->click();
    if (!t.isOpen()) {
        std::printf("serial session: the monitor did not open %s\n", qPrintable(pty.slaveName));
        return 1;
    }
    t.plotBtn()->click();
    QCoreApplication::processEvents();

    const char *what = o.kind == Kind::Names ? "a new name on every line" : "three named values a line";
    std::printf("serial session: %s%s at %.0f bytes/s for %.0f s, plotter shown\n", what, o.hex ? ", hex view" : "",
                kWireBytesPerSecond, o.seconds);
    const double start = residentMegabytes();
    std::printf("     0 s: RSS %7.1f MB\n", start);
    std::fflush(stdout);

    Device device(pty, o.kind, o.seconds);
    std::unique_ptr<QThread> thread(QThread::create([&device] { device.run(); }));
    QElapsedTimer clock;
    clock.start();
    thread->start();

    qint64 longestWait = 0;
    qint64 lastTick = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(kTickMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestWait = qMax(longestWait, now - lastTick - kTickMs);
        lastTick = now;
    });
    ticker.start();

    const qint64 periodMs = qMax<qint64>(1, qint64(o.period * 1000));
    double baseline = -1;
    qint64 nextReport = periodMs;
    const auto expectedValues = [&] {
        const qint64 values = device.values;
        return o.kind == Kind::Names ? qMin<qint64>(values, SerialPlotDialog::kMaxSeries) : values;
    };
    const auto complete = [&] {
        return device.done && t.rxBytes() == device.sent && t.plot().sampleCount() == expectedValues();
    };
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (now >= nextReport && !device.done) {
            const double rss = residentMegabytes();
            if (baseline < 0)
                baseline = rss;
            std::printf("%6.0f s: RSS %7.1f MB, longest wait so far %lld ms, received %.1f MB, %lld series\n",
                        double(nextReport) / 1000.0, rss, static_cast<long long>(longestWait),
                        double(t.rxBytes()) / 1e6, static_cast<long long>(t.plot().plot()->seriesList().size()));
            std::fflush(stdout);
            nextReport += periodMs;
        }
        if (complete() || (device.done && now > qint64(o.seconds * 1000) + kDrainMs))
            loop.quit();
    });
    poll.start();
    loop.exec();
    thread->wait();
    const double elapsed = double(clock.elapsed()) / 1000.0;
    const double end = residentMegabytes();
    if (baseline < 0)
        baseline = end;

    const qint64 sent = device.sent;
    const qint64 series = t.plot().plot()->seriesList().size();
    std::printf("   end (%.1f s): RSS %7.1f MB, longest wait %lld ms\n", elapsed, end,
                static_cast<long long>(longestWait));
    std::printf("memory: %+.1f MB since the first period (%.0f s), %+.1f MB since the start\n", end - baseline,
                o.period, end - start);
    std::printf("sent %lld bytes = %.2f x the wire's rate over %.0f s; received %lld bytes, %lld of %lld values, "
                "%lld series (cap %d)\n",
                static_cast<long long>(sent), double(sent) / o.seconds / kWireBytesPerSecond, o.seconds,
                static_cast<long long>(t.rxBytes()), static_cast<long long>(t.plot().sampleCount()),
                static_cast<long long>(expectedValues()), static_cast<long long>(series),
                SerialPlotDialog::kMaxSeries);
    const bool whole = t.rxBytes() == sent && t.plot().sampleCount() == expectedValues()
        && series <= SerialPlotDialog::kMaxSeries;
    if (!whole)
        std::printf("LOST or over the cap\n");
    return whole ? 0 : 1;
}
