/*
 * Finds the external programmer, builds its connect arguments, runs it as a child process and
 * turns its printed output into progress, log lines, result lines and an error text. In run(),
 * bytes go from the process into a LineBuffer, which cuts them into lines, and from there line by
 * line into an OutputHandler, which sorts them and keeps the last error. The process ending, not a
 * line of output, closes a run; crash state and exit code then decide success. No state outlives a
 * call, so whatever a caller wants to keep must come back through the out and error pointers.
 */
#include "StLinkRunner.h"

#include "FlashBackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace StLinkRunner {

namespace {

// All in milliseconds. The list timeout bounds a whole listing, whereas run() limits just the
// start: an erase or a write may take as long as it needs and ends early by the cancel flag.
constexpr int kStartTimeoutMs = 10000;
constexpr int kListTimeoutMs = 20000;
constexpr int kPollMs = 100;
constexpr int kKillWaitMs = 3000;

QString cannotRunText(const QString &cliPath, const QString &reason)
{
    return QCoreApplication::translate("StLinkSession", "Không chạy được %1: %2").arg(cliPath, reason);
}

// Folders of dir matching the wildcard, by name, last first (newest version first).
QStringList foldersNewestFirst(const QString &dir, const QString &wildcard)
{
    // A folder that does not exist gives an empty list, so callers can pass guessed paths without
    // testing them first.
    QStringList folders;
    const QDir d(dir);
    const QStringList names = d.entryList({wildcard}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
    for (const QString &name : names)
        folders.append(d.filePath(name));
    return folders;
}

// The programmer's own processes never get an open standard input, so one
// that waits for a key press sees end-of-file instead of hanging the worker.
void prepare(QProcess &process, const QString &cliPath, const QStringList &arguments)
{
    process.setProgram(cliPath);
    process.setArguments(arguments);
    // Errors and results may come on either channel; merged, one readAll() gets both and the line
    // handling sees a single stream.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
}

// The index of the first '\r' or '\n' of bytes from `from` on, or -1.
qsizetype firstTerminator(const QByteArray &bytes, qsizetype from)
{
    const char *data = bytes.constData();
    for (qsizetype i = from; i < bytes.size(); ++i) {
        if (data[i] == '\r' || data[i] == '\n')
            return i;
    }
    return -1;
}

} // namespace

// Builds the list without touching the candidate files; findProgrammer() tests them in this order.
// Empty or unset variables are skipped, since they would otherwise yield paths starting at the
// root folder.
QStringList programmerCandidates(const QString &explicitPath, const QProcessEnvironment &env,
                                 const QString &ideRoot)
{
    const QString cli = QString::fromLatin1(kCliName);
    QStringList candidates;
    if (!explicitPath.isEmpty())
        candidates.append(explicitPath);
    const QString fromEnv = env.value(QStringLiteral("STM32_PROGRAMMER_CLI"));
    if (!fromEnv.isEmpty())
        candidates.append(fromEnv);
    for (const char *var : {"ProgramFiles", "ProgramFiles(x86)"}) {
        const QString folder = env.value(QString::fromLatin1(var));
        if (!folder.isEmpty())
            candidates.append(folder + QLatin1String("/STMicroelectronics/STM32Cube/STM32CubeProgrammer/bin/") + cli);
    }
    if (!ideRoot.isEmpty()) {
        for (const QString &ide : foldersNewestFirst(ideRoot, QStringLiteral("STM32CubeIDE*"))) {
            const QString plugins = ide + QLatin1String("/STM32CubeIDE/plugins");
            for (const QString &plugin : foldersNewestFirst(plugins, QStringLiteral("*cubeprogrammer*")))
                candidates.append(plugin + QLatin1String("/tools/bin/") + cli);
        }
    }
    return candidates;
}

// An explicit path that is no file does not stop the search: the later candidates and then the
// executable search path are still tried. An empty result means nothing was found, and then *error
// is set if given.
QString findProgrammer(const QString &explicitPath, QString *error)
{
#ifdef Q_OS_WIN
    const QString ideRoot = QStringLiteral("C:/ST");
#else
    // A drive-letter folder would be relative to the working folder here.
    const QString ideRoot;
#endif
    const QStringList candidates =
        programmerCandidates(explicitPath, QProcessEnvironment::systemEnvironment(), ideRoot);
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return QDir::toNativeSeparators(candidate);
    }
    const QString onPath = QStandardPaths::findExecutable(QString::fromLatin1(kCliName));
    if (!onPath.isEmpty())
        return QDir::toNativeSeparators(onPath);
    if (error) {
        *error = QCoreApplication::translate(
                     "StLinkSession",
                     "Không tìm thấy %1. Cài STM32CubeProgrammer (miễn phí), hoặc chỉ đường dẫn bằng --programmer "
                     "<path> / biến môi trường STM32_PROGRAMMER_CLI.")
                     .arg(QString::fromLatin1(kCliName));
    }
    return QString();
}

// Speed 4000, mode "UR" and reset "hw" give: -c port=SWD freq=4000 mode=UR reset=HWrst. Mode and
// reset are compared in lower case, and a value not recognised here adds no argument, which leaves
// the choice to the programmer.
QStringList connectArgs(const StLinkOptions &options)
{
    QStringList args{QStringLiteral("-c"), QStringLiteral("port=SWD")};
    if (options.freqKHz > 0)
        args.append(QStringLiteral("freq=%1").arg(options.freqKHz));
    const QString mode = options.mode.toLower();
    if (mode == QLatin1String("ur"))
        args.append(QStringLiteral("mode=UR"));
    else if (mode == QLatin1String("hotplug"))
        args.append(QStringLiteral("mode=HOTPLUG"));
    if (options.reset.toLower() == QLatin1String("hw"))
        args.append(QStringLiteral("reset=HWrst"));
    if (!options.serial.isEmpty())
        args.append(QLatin1String("sn=") + options.serial);
    return args;
}

// Later colons stay in the value: "a : b:c" gives "a" and "b:c". Without a colon, or with one in
// first place, the result is false and both outputs stay untouched.
bool keyValue(const QString &line, QString *key, QString *value)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (line.isEmpty() || colon <= 0)
        return false;
    *key = line.left(colon).trimmed();
    *value = line.mid(colon + 1).trimmed();
    return true;
}

int progressPercent(const QString &line)
{
    // Nothing but non-alphanumeric characters may stand before the number, and a blank must
    // precede it: "[==== ] 45%" gives 45, while "Loaded 45%" gives -1 and is treated as ordinary
    // text.
    static const QRegularExpression re(QStringLiteral("^[^A-Za-z0-9]*\\s(\\d{1,3})%$"));
    const QRegularExpressionMatch m = re.match(line);
    if (!m.hasMatch())
        return -1;
    bool ok = false;
    const int percent = m.captured(1).toInt(&ok);
    return ok ? percent : -1;
}

QList<StLinkProbeInfo> parseProbeList(const QString &output)
{
    // Splitting at either character turns CR LF into an extra empty line, which keyValue()
    // rejects.
    static const QRegularExpression lineEnds(QStringLiteral("[\\r\\n]"));
    QList<StLinkProbeInfo> probes;
    const QStringList lines = output.split(lineEnds);
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        // Tested before keyValue() because the heading may itself contain a colon. It opens a new
        // entry that the key lines below it fill; key lines ahead of the first heading belong to
        // no probe and are skipped.
        if (line.startsWith(QLatin1String("ST-Link Probe"), Qt::CaseInsensitive)) {
            probes.append(StLinkProbeInfo());
            continue;
        }
        QString key;
        QString value;
        if (probes.isEmpty() || !keyValue(line, &key, &value))
            continue;
        StLinkProbeInfo &probe = probes.last();
        if (key.compare(QLatin1String("ST-LINK SN"), Qt::CaseInsensitive) == 0)
            probe.serial = value;
        else if (key.compare(QLatin1String("ST-LINK FW"), Qt::CaseInsensitive) == 0)
            probe.firmware = value;
        else if (key.compare(QLatin1String("Board Name"), Qt::CaseInsensitive) == 0)
            probe.board = value;
    }
    return probes;
}

bool listProbes(const QString &cliPath, QList<StLinkProbeInfo> &out, QString *error)
{
    // Cleared first, so a failed listing leaves an empty list and not the probes of an earlier
    // call.
    out.clear();
    QProcess process;
    prepare(process, cliPath, {QStringLiteral("-l"), QStringLiteral("st-link")});
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(kStartTimeoutMs) || !process.waitForFinished(kListTimeoutMs)) {
        // Taken before kill(), since the forced end would replace the start or timeout reason with
        // a crash text.
        const QString reason = process.errorString();
        process.kill();
        process.waitForFinished(kKillWaitMs);
        if (error)
            *error = cannotRunText(cliPath, reason);
        return false;
    }
    // The exit code says nothing about the list (no probe may count as a
    // failure), but a programmer that crashed has not listed them all.
    if (process.exitStatus() == QProcess::CrashExit) {
        if (error)
            *error = QCoreApplication::translate("StLinkSession", "STM32_Programmer_CLI bị dừng đột ngột");
        return false;
    }
    out = parseProbeList(QString::fromLocal8Bit(process.readAll()));
    return true;
}

// While dropping, bytes are thrown away up to the terminator, but the terminator itself is kept so
// that takeLine() can end the held line. With maxLine 4, "abcdef" is held as "abcd"; then "gh\nxy"
// arrives, the buffer becomes "abcd\nxy" and the next line is "abcd".
void LineBuffer::append(const QByteArray &bytes)
{
    if (!dropping) {
        buffer += bytes;
        return;
    }
    // The held line is full: what comes up to its end is dropped.
    const qsizetype end = firstTerminator(bytes, 0);
    if (end < 0)
        return;
    dropping = false;
    buffer.append(bytes.constData() + end, bytes.size() - end);
}

// Call until it returns false: that last call compacts the buffer and applies the length limit. CR
// LF yields the line and then an empty one, which OutputHandler ignores.
bool LineBuffer::takeLine(QByteArray &line)
{
    const qsizetype end = firstTerminator(buffer, start + scanned);
    if (end >= 0) {
        // The limit is needed here too, as a long line may arrive together with its terminator and
        // so never be truncated below.
        line = buffer.mid(start, qMin(end - start, maxLine));
        start = end + 1;
        scanned = 0;
        return true;
    }
    // Keep only the unfinished tail once everything before it is handled,
    // and no more of it than one line may hold.
    buffer.remove(0, start);
    start = 0;
    if (buffer.size() >= maxLine) {
        buffer.truncate(maxLine);
        dropping = true;
    }
    // The next search begins behind these bytes, so a line arriving in many small pieces is not
    // searched again from its start.
    scanned = buffer.size();
    return false;
}

// For the end of the stream, when no terminator will follow. It also resets the buffer for reuse.
QByteArray LineBuffer::takeRest()
{
    QByteArray rest = buffer.mid(start, maxLine);
    buffer.clear();
    start = 0;
    scanned = 0;
    dropping = false;
    return rest;
}

void OutputHandler::log(int level, const QString &line) const
{
    if (report.log)
        report.log(level, line);
}

void OutputHandler::handle(const QByteArray &bytes)
{
    const QString line = QString::fromLocal8Bit(bytes).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1String("----"))
        || line.startsWith(QLatin1String("STM32CubeProgrammer v")))
        return;

    // Progress is sorted out before anything else, so bar lines reach neither the result lines nor
    // the log.
    const int percent = progressPercent(line);
    if (percent >= 0) {
        // A bar redrawn at the same percentage is reported once. Multiplying before dividing keeps
        // integer precision: base 0, span 20480 and 45 percent give 9216. An empty label switches
        // progress off for the run.
        if (percent != lastPercent && !report.label.isEmpty() && report.progress)
            report.progress(report.base + report.span * percent / 100, report.total, report.label);
        lastPercent = percent;
        return;
    }

    if (out)
        out->append(line);
    if (line.startsWith(QLatin1String("Error"), Qt::CaseInsensitive)) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // A later Error line replaces an earlier one. The prefix is cut off because callers put
        // their own text in front; if nothing follows the colon, the text is empty and run() falls
        // back to the exit code.
        errorText = colon >= 0 ? line.mid(colon + 1).trimmed() : line;
        // Logged under trace alone, since the text already reaches the caller through keptError().
        if (report.trace)
            log(0, line);
    } else if (line.startsWith(QLatin1String("Warning"), Qt::CaseInsensitive)) {
        log(2, line);
    } else if (report.trace) {
        log(0, line);
    }
}

bool run(const QString &cliPath, const QStringList &arguments, const RunReport &report,
         const std::atomic<bool> *cancelFlag, QString *error, QStringList *out)
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };

    if (report.trace && report.log)
        report.log(0, QStringLiteral("$ %1 %2").arg(QFileInfo(cliPath).fileName(), arguments.join(QLatin1Char(' '))));

    QProcess process;
    prepare(process, cliPath, arguments);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(kStartTimeoutMs))
        return fail(cannotRunText(cliPath, process.errorString()));

    LineBuffer buffer;
    OutputHandler handler(report, out);
    QByteArray line;
    for (;;) {
        // Looked at once per round, so a cancel takes effect after about one poll interval at the
        // latest.
        if (cancelFlag && cancelFlag->load()) {
            process.kill();
            process.waitForFinished(kKillWaitMs);
            return fail(FlashBackend::cancelledText());
        }
        // The result is not needed: data, a timeout and the end of the process are told apart by
        // readAll() and the state below.
        process.waitForReadyRead(kPollMs);
        buffer.append(process.readAll());
        while (buffer.takeLine(line))
            handler.handle(line);
        if (process.state() == QProcess::NotRunning)
            break;
    }
    // Picks up output that came in between the last read and the state check.
    buffer.append(process.readAll());
    while (buffer.takeLine(line))
        handler.handle(line);
    // The last line may lack a line end, and it can be the one holding the error.
    const QByteArray rest = buffer.takeRest();
    if (!rest.isEmpty())
        handler.handle(rest);

    // Tested before the exit code, which has no meaning after a crash.
    if (process.exitStatus() == QProcess::CrashExit)
        return fail(QCoreApplication::translate("StLinkSession", "STM32_Programmer_CLI bị dừng đột ngột"));
    if (process.exitCode() == 0)
        return true;
    if (!handler.keptError().isEmpty())
        return fail(handler.keptError());
    return fail(QCoreApplication::translate("StLinkSession", "STM32_Programmer_CLI thoát với mã %1")
                    .arg(process.exitCode()));
}

} // namespace StLinkRunner
