#pragma once

// Runs the test-only engine_runner as a child process and keeps what it
// printed: one line per engine signal, tab-separated.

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
// error shows in the test's own output. childSetup, where given, runs in
// the child before the runner starts (Unix only), e.g. to lower a limit.
inline RunnerResult runEngineRunner(const QStringList &args, const QProcessEnvironment &env,
                                    const QString &workDir = QString(), int timeoutMs = 120000,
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
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return result;
}
