#pragma once

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// What "connect stlink" fills in for the ST-LINK back-end.
struct StLinkOptions {
    QString programmer;  // path given by the user; empty = search
    QString serial;      // probe serial number; empty = the programmer's choice
    int freqKHz = 0;     // SWD clock; 0 or less = the programmer's default
    QString mode = QStringLiteral("normal"); // normal, ur, hotplug
    QString reset = QStringLiteral("sw");    // sw, hw
};

// One attached probe as the programmer lists it.
struct StLinkProbeInfo {
    QString serial;
    QString firmware;
    QString board;
};

// Running the external STM32_Programmer_CLI: finding it, composing its
// arguments, following its output and judging how it ended. The ST-LINK
// back-end is built on these; each run owns its own process.
namespace StLinkRunner {

#ifdef Q_OS_WIN
inline constexpr char kCliName[] = "STM32_Programmer_CLI.exe";
#else
inline constexpr char kCliName[] = "STM32_Programmer_CLI";
#endif

// Where the programmer may be, in search order: the explicit path, the
// STM32_PROGRAMMER_CLI variable, the two Program Files folders, and the
// programmer plug-ins of the IDEs installed under ideRoot (empty: none).
QStringList programmerCandidates(const QString &explicitPath, const QProcessEnvironment &env,
                                 const QString &ideRoot);

// The first candidate that is a file, else the executable search path.
QString findProgrammer(const QString &explicitPath, QString *error = nullptr);

QStringList connectArgs(const StLinkOptions &options);

// "key : value" split at the first colon, both parts trimmed.
bool keyValue(const QString &line, QString *key, QString *value);

// The percentage of a progress-bar line, or -1.
int progressPercent(const QString &line);

// The probes of a "-l st-link" listing, in printed order.
QList<StLinkProbeInfo> parseProbeList(const QString &output);

bool listProbes(const QString &cliPath, QList<StLinkProbeInfo> &out, QString *error = nullptr);

// Cuts output bytes into lines at the first '\r' or '\n'; bytes after the
// last terminator wait for more. Each byte is looked at once, however the
// output is cut into pieces. A line longer than maxLine keeps its first
// maxLine bytes and the rest of it is dropped as it arrives, so a programmer
// that prints without line ends cannot make the buffer grow without bound.
class LineBuffer
{
public:
    static constexpr qsizetype kMaxLine = 64 * 1024;

    explicit LineBuffer(qsizetype maxLine = kMaxLine)
        : maxLine(qMax<qsizetype>(1, maxLine))
    {
    }
    void append(const QByteArray &bytes);
    bool takeLine(QByteArray &line);
    QByteArray takeRest();
    // The bytes held for lines not yet taken.
    qsizetype held() const { return buffer.size() - start; }

private:
    QByteArray buffer;
    qsizetype start = 0;   // the first byte not yet handed out
    qsizetype scanned = 0; // bytes from start on known to hold no terminator
    bool dropping = false; // the line at start reached maxLine: drop until its end
    qsizetype maxLine;
};

// How one run reports: the back-end's callbacks and trace switch, and the
// progress window of this run (done = base + span * percent / 100).
struct RunReport {
    std::function<void(int level, const QString &text)> log;
    std::function<void(qint64 done, qint64 total, const QString &label)> progress;
    bool trace = false;
    QString label;
    qint64 base = 0;
    qint64 span = 0;
    qint64 total = 0;
};

// Handles the programmer's output line by line: progress, result lines,
// Error and Warning lines.
class OutputHandler
{
public:
    OutputHandler(const RunReport &report, QStringList *out)
        : report(report), out(out)
    {
    }

    void handle(const QByteArray &bytes);
    const QString &keptError() const { return errorText; }

private:
    void log(int level, const QString &text) const;

    const RunReport &report;
    QStringList *out;
    int lastPercent = -1;
    QString errorText;
};

// Runs the programmer with the full argument list until it ends or the
// cancel flag is seen (then it is killed). True for a normal exit with code
// 0; otherwise *error holds the reason and it is false.
bool run(const QString &cliPath, const QStringList &arguments, const RunReport &report,
         const std::atomic<bool> *cancelFlag, QString *error, QStringList *out = nullptr);

} // namespace StLinkRunner
