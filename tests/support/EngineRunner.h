#pragma once

// Runs the test-only engine_runner as a child process and keeps what it
// printed: one line per engine signal, tab-separated.

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

struct RunnerResult
{
    int exitCode = -1; // -1: crashed or did not end in time
    QStringList lines;

    // The texts of the log lines of one level, in order.
    QStringList texts(int level) const
    {
        QStringList out;
        const QString prefix = QStringLiteral("logMessage\t%1\t").arg(level);
        for (const QString &line : lines) {
            if (line.startsWith(prefix))
                out << line.mid(prefix.size());
        }
        return out;
    }
    QString all() const { return lines.join(QLatin1Char('\n')); }
};

// Standard input is the null device; what the runner writes to standard
// error shows in the test's own output. onLine, when given, sees each line
// as it arrives, for a test that acts while the runner works. childSetup,
// where given, runs in the child before the runner starts (Unix only), e.g.
// to lower a limit.
inline RunnerResult runEngineRunner(const QStringList &args, const QProcessEnvironment &env,
                                    const QString &workDir = QString(), int timeoutMs = 120000,
                                    const std::function<void(const QString &line)> &onLine = {},
                                    const std::function<void()> &childSetup = {})
{
    QProcess process;
#ifdef Q_OS_UNIX
    if (childSetup)
        process.setChildProcessModifier(childSetup);
#else
    Q_UNUSED(childSetup);
#endif
    process.setProcessEnvironment(env);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral(KORVANE_BIN_DIR "/engine_runner"), args);
    RunnerResult result;
    QDeadlineTimer deadline(timeoutMs);
    QByteArray partial;
    const auto take = [&] {
        partial += process.readAllStandardOutput();
        qsizetype nl = 0;
        while ((nl = partial.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(partial.left(nl));
            partial.remove(0, nl + 1);
            if (line.isEmpty())
                continue;
            result.lines << line;
            if (onLine)
                onLine(line);
        }
    };
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000)));
        take();
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    take();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}
