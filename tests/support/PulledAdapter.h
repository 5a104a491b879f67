#pragma once

// A flash that loses its adapter mid-write, as the pty tests stage it: the
// simulator is killed a moment after the line that starts the write, and
// the run is checked for what a vanished adapter must leave behind.

#include "EngineRunner.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <functional>

struct PulledAdapterRun
{
    RunnerResult result;
    qint64 pullToEndMs = -1; // from the kill to the end of the flash line
};

using LineRunner = std::function<RunnerResult(const QStringList &lines,
                                              const std::function<void(const QString &line)> &onLine)>;

inline QString lineStarting(const QStringList &lines, const QString &word)
{
    for (const QString &line : lines) {
        if (line.startsWith(word))
            return line;
    }
    return QString();
}

// Runs the lines (one of them a "flash", then "info" and a "verify"); pull
// kills the simulator 300 ms after the level-1 text that starts the write.
inline PulledAdapterRun runPullingTheAdapter(const LineRunner &runner, const QStringList &lines,
                                             const QString &writeStart, const std::function<void()> &pull)
{
    const QString flashEnds = QStringLiteral("commandFinished\t%1\t").arg(lineStarting(lines, QStringLiteral("flash")));
    QElapsedTimer clock;
    clock.start();
    qint64 pulledAt = -1;
    qint64 endedAt = -1;
    PulledAdapterRun run;
    run.result = runner(lines, [&](const QString &line) {
        if (pulledAt < 0 && line.startsWith(QStringLiteral("logMessage\t1\t") + writeStart)) {
            QThread::msleep(300); // a few blocks go first
            pulledAt = clock.elapsed();
            pull();
        } else if (line.startsWith(flashEnds)) {
            endedAt = clock.elapsed();
        }
    });
    if (pulledAt >= 0 && endedAt >= 0)
        run.pullToEndMs = endedAt - pulledAt;
    return run;
}

// What the run shows wrong, empty when nothing: the flash must end with 3
// within 5 s of the pull (not a timing test: a time-out takes longer),
// before its write was done, with one error matching failure (a loaded
// machine may pull before the first block); the connection reported gone
// before the flash line ends; then "info" ending with 2 and the verify with
// 4, each with its not-connected text.
inline QString pulledAdapterFault(const PulledAdapterRun &run, const QStringList &lines, const QString &failure,
                                  qint64 writeTotal)
{
    const RunnerResult &r = run.result;
    const auto finished = [](const QString &line, int result) {
        return QStringLiteral("commandFinished\t%1\t%2").arg(line).arg(result);
    };
    const QString flashEnd = finished(lineStarting(lines, QStringLiteral("flash")), 3);
    if (run.pullToEndMs < 0 || run.pullToEndMs >= 5000)
        return QStringLiteral("the flash ended %1 ms after the pull:\n%2").arg(run.pullToEndMs).arg(r.all());
    if (!r.lines.contains(flashEnd) || !r.lines.contains(finished(QStringLiteral("info"), 2))
        || !r.lines.contains(finished(lineStarting(lines, QStringLiteral("verify")), 4)))
        return QStringLiteral("results:\n") + r.all();

    const QRegularExpression step(QStringLiteral("^progressChanged\t(\\d+)\t%1\tGhi$").arg(writeTotal));
    qint64 written = 0;
    for (const QString &line : r.lines) {
        const QRegularExpressionMatch m = step.match(line);
        if (m.hasMatch())
            written = qMax(written, m.captured(1).toLongLong());
    }
    if (written == writeTotal)
        return QStringLiteral("the write had ended before the pull");

    const QStringList errors = r.texts(3);
    const QStringList expected = {QStringLiteral("Chưa kết nối"),
                                  QStringLiteral("Chưa kết nối chip (dùng lệnh: connect <port> [baud] hoặc connect stlink)")};
    if (errors.size() != 3 || !QRegularExpression(failure).match(errors.first()).hasMatch() || errors.mid(1) != expected)
        return QStringLiteral("errors:\n") + errors.join(QLatin1Char('\n'));

    const qsizetype failed = r.lines.indexOf(QStringLiteral("logMessage\t3\t") + errors.first());
    const qsizetype gone = r.lines.indexOf(QStringLiteral("connectionChanged\t0\t\t\t0x00000000\t0"), failed);
    if (gone < 0 || gone > r.lines.indexOf(flashEnd))
        return QStringLiteral("no disconnection with the failure:\n") + r.all();
    return QString();
}
