// The receive path of the serial monitor at speed.
//
// 1. Splitter, value parser and plot samples over generated short lines, fed
//    in 256-byte chunks as a port delivers them: MB/s, as a ratio to the
//    200,000 bytes/s of 2 Mbaud (goal: at least 10), beside a bare split of
//    the same bytes at line breaks (the floor), measured in the same run.
// 2. End to end: the bytes written as fast as a pseudo-terminal takes them,
//    into a monitor window with its port open; the rate it keeps up with,
//    and a check that every byte and every value arrived (exit status 1
//    if not).
//
//   serial_rx [megabytes] [pty-kilobytes]

#include "PtyPair.h"
#include "RxLineSplitter.h"
#include "SerialMonitorTester.h"
#include "SerialPlotDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr double kWireBytesPerSecond = 200000; // 2 Mbaud, 10 bits a byte
constexpr qsizetype kChunk = 256;

// Lines as firmware prints them, with the number of values in each.
QByteArray makeStream(qsizetype bytes, qint64 *values, qint64 *lines)
{
    QByteArray out;
    out.reserve(bytes + 64);
    *values = 0;
    *lines = 0;
    for (int i = 0; out.size() < bytes; ++i) {
        switch (i % 4) {
        case 0:
            out += "temp: " + QByteArray::number(20 + i % 10) + "." + QByteArray::number(i % 10) + ", hum: "
                + QByteArray::number(40 + i % 37) + "\r\n";
            *values += 2;
            break;
        case 1:
            out += QByteArray::number(i % 1024) + " " + QByteArray::number(-(i % 77)) + " 1e-3\n";
            *values += 3;
            break;
        case 2:
            out += "adc1=" + QByteArray::number(i % 4096) + "\n";
            *values += 1;
            break;
        default:
            out += "tick\n";
            break;
        }
        ++*lines;
    }
    return out;
}

double megabytesPerSecond(qsizetype bytes, qint64 ns)
{
    return double(bytes) / 1e6 / (double(qMax<qint64>(ns, 1)) / 1e9);
}

bool measureSplitAndPlot(qsizetype bytes)
{
    qint64 values = 0;
    qint64 lines = 0;
    const QByteArray stream = makeStream(bytes, &values, &lines);

    // The floor: finding the line breaks and nothing else.
    QElapsedTimer clock;
    clock.start();
    qint64 breaks = 0;
    for (const char *p = stream.constData(), *end = p + stream.size(); p < end; ++p)
        breaks += *p == '\n';
    const qint64 floorNs = qMax<qint64>(clock.nsecsElapsed(), 1);

    SerialPlotDialog plot{FileAsker()};
    SerialPlotDialogTester t(plot);
    RxLineSplitter splitter;
    splitter.idleFlushMs = 100;
    splitter.maxLineLen = 4096;
    qint64 ms = 0;
    qint64 seen = 0;
    clock.restart();
    for (qsizetype at = 0; at < stream.size(); at += kChunk) {
        for (const RxLine &line : splitter.feed(++ms, stream.mid(at, kChunk))) {
            plot.addLine(line.timeMs, line.data);
            ++seen;
        }
    }
    const qint64 ns = clock.nsecsElapsed();

    const double rate = megabytesPerSecond(stream.size(), ns);
    std::printf("splitter + parser + plot: %.1f MB over %lld lines in %.0f ms: %.1f MB/s = %.1f x the 200,000 "
                "bytes/s of 2 Mbaud (goal >= 10); a bare split at line breaks: %.0f MB/s\n",
                double(stream.size()) / 1e6, static_cast<long long>(lines), double(ns) / 1e6, rate,
                rate * 1e6 / kWireBytesPerSecond, megabytesPerSecond(stream.size(), floorNs));
    if (seen != lines || breaks != lines || t.sampleCount() != values) {
        std::printf("LOST: %lld of %lld lines, %lld of %lld values\n", static_cast<long long>(seen),
                    static_cast<long long>(lines), static_cast<long long>(t.sampleCount()),
                    static_cast<long long>(values));
        return false;
    }
    return true;
}

bool measureEndToEnd(qsizetype bytes)
{
    PtyPair pty;
    if (!pty.ok()) {
        std::printf("end to end: skipped, no pseudo-terminal\n");
        return true;
    }
    qint64 values = 0;
    qint64 lines = 0;
    const QByteArray stream = makeStream(bytes, &values, &lines);

    SerialMonitorDialog::Environment env;
    PortEntry entry;
    entry.name = pty.slaveName;
    env.ports = [entry] { return QList<PortEntry>{entry}; };
    auto *monitor = new SerialMonitorDialog(QString(), env);
    SerialMonitorTester t(monitor);
    monitor->show();
    t.baudCombo()->setCurrentText(QStringLiteral("2000000"));
    t.openBtn()->click();
    if (!t.isOpen()) {
        std::printf("end to end: the monitor did not open %s\n", qPrintable(pty.slaveName));
        delete monitor;
        return false;
    }

    std::atomic<bool> written{false};
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QThread> device(QThread::create([&] {
        for (qsizetype at = 0; at < stream.size(); at += 4096)
            pty.send(stream.mid(at, 4096));
        written = true;
    }));
    device->start();
    const qint64 deadline = 120000;
    while (!(written && t.rxBytes() == stream.size() && t.plot().sampleCount() == values)
           && clock.elapsed() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 ns = clock.nsecsElapsed();
    device->wait();

    const double rate = megabytesPerSecond(stream.size(), ns);
    std::printf("pty into the monitor: %.1f MB, %lld lines in %.0f ms: %.2f MB/s = %.1f x 2 Mbaud; received %lld of "
                "%lld bytes, %lld of %lld values\n",
                double(stream.size()) / 1e6, static_cast<long long>(lines), double(ns) / 1e6, rate,
                rate * 1e6 / kWireBytesPerSecond, static_cast<long long>(t.rxBytes()),
                static_cast<long long>(stream.size()), static_cast<long long>(t.plot().sampleCount()),
                static_cast<long long>(values));
    const bool complete = t.rxBytes() == stream.size() && t.plot().sampleCount() == values;
    delete monitor;
    return complete;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 10.0;
    const double ptyKilobytes = argc > 2 ? std::atof(argv[2]) : 4000.0;
    if (!(megabytes > 0) || !(ptyKilobytes > 0)) {
        std::fprintf(stderr, "usage: serial_rx [megabytes] [pty-kilobytes]\n");
        return 64;
    }
    bool ok = measureSplitAndPlot(qsizetype(megabytes * 1e6));
    ok = measureEndToEnd(qsizetype(ptyKilobytes * 1e3)) && ok;
    return ok ? 0 : 1;
}
