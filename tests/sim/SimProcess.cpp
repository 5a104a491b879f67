/*
 * Runs a simulator as a child process and gathers its standard output into one growing list of
 * lines. start() reads until a "pty " line gives the slave path; waitForEvent() and events() then
 * look for "event " lines in the same list, with readLines() adding new ones. Only the waits move
 * the matched cursor, so listing events uses none of them up.
 */
#include "SimProcess.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>

#include <csignal>

SimProcess::SimProcess(const QStringList &arguments) : args(arguments)
{
}

SimProcess::SimProcess(const QString &programName, const QStringList &arguments) : name(programName), args(arguments)
{
}

SimProcess::~SimProcess()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
    }
}

QString SimProcess::program(const QString &name)
{
#ifdef KORVANE_BIN_DIR
    return QStringLiteral(KORVANE_BIN_DIR "/") + name;
#else
    return name;
#endif
}

bool SimProcess::start(QString *error)
{
    // The simulator serves the pty; it must not run through the shim itself.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LD_PRELOAD"));
    env.remove(QStringLiteral("KORVANE_PTYSHIM_SOCKET"));
    process.setProcessEnvironment(env);
    // Standard error goes straight to the parent's own, so only standard output is parsed for
    // lines.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program(name), args);
    // One 10 s budget covers all the reads; a failed read ends the wait early.
    QDeadlineTimer deadline(10000);
    while (slave.isEmpty() && !deadline.hasExpired()) {
        if (!readLines(int(deadline.remainingTime())))
            break;
        for (const QString &line : std::as_const(lines)) {
            if (line.startsWith(QLatin1String("pty ")))
                slave = line.mid(4);
        }
    }
    if (slave.isEmpty() && error)
        *error = QStringLiteral("%1 did not start: %2").arg(name, process.errorString());
    return !slave.isEmpty();
}

bool SimProcess::readLines(int timeoutMs)
{
    // A host that runs an event loop may have buffered the output already;
    // waiting would then wait for more.
    if (process.bytesAvailable() == 0 && !process.waitForReadyRead(qMax(timeoutMs, 1)))
        return false;
    partial += process.readAllStandardOutput();
    // An unfinished line stays in partial: "event a\nev" adds "event a" and keeps "ev" for the
    // next read.
    int nl = 0;
    while ((nl = partial.indexOf('\n')) >= 0) {
        lines << QString::fromUtf8(partial.left(nl));
        partial.remove(0, nl + 1);
    }
    return true;
}

bool SimProcess::waitForEvent(const QString &text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        for (int i = matched; i < lines.size(); ++i) {
            if (lines.at(i).startsWith(QLatin1String("event ")) && lines.at(i).contains(text)) {
                // Events before the match are passed over too, so waits must follow the order of
                // the output.
                matched = i + 1;
                return true;
            }
        }
        if (deadline.hasExpired() || !readLines(int(deadline.remainingTime())))
            return false;
    }
}

QStringList SimProcess::events()
{
    // Drains until about 1 ms passes without new output.
    while (readLines(0)) {
    }
    QStringList out;
    for (const QString &line : std::as_const(lines)) {
        if (line.startsWith(QLatin1String("event ")))
            out << line.mid(6);
    }
    return out;
}

bool SimProcess::stop()
{
    // A simulator that has already ended by itself counts as a failed stop, whatever its exit
    // code.
    if (process.state() == QProcess::NotRunning)
        return false;
#ifdef Q_OS_UNIX
    ::kill(pid_t(process.processId()), SIGTERM);
#else
    process.terminate();
#endif
    if (!process.waitForFinished(10000))
        return false;
    partial += process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void SimProcess::kill()
{
    process.kill();
    process.waitForFinished(10000);
}
