// Stand-in for the vendor's STM32_Programmer_CLI, for tests only.
//
// It accepts exactly the argument forms the ST-LINK back-end sends and
// refuses anything else with an Error line and exit code 1:
//   -l st-link
//   -c port=SWD [freq=<kHz>] [mode=UR|HOTPLUG] [reset=HWrst] [sn=<serial>] <operation>
// where <operation> is nothing (connect), -e all, -e <index>..., -d <file.hex>
// [--skipErase], one or more -u 0xXXXXXXXX <length> <file>, -g 0xXXXXXXXX,
// -rst, -hardRst or -rdu. The simulated chip lives in the folder named by
// KORVANE_STANDIN_HOME (see SimChip.h). A scenario for an operation (chip.json
// "scenario": {"<op>": "<name>"}, "*" for all; ops: connect, erase, download,
// upload, go, reset, rdu, list) bends the run:
//   no-probe, no-target, serial-missing  connect failures
//   no-device-id, bad-device-id          a connect without a usable Device ID
//   exit3        exit code 3 without an Error line
//   error-exit0  Error lines, but the operation succeeds with exit code 0
//   two-errors   two Error lines, then exit code 1
//   error-no-colon  an Error line without a colon, then exit code 1
//   no-eol       a last Error line without a line end, then exit code 1
//   crash        killed by a signal after some output
//   hang         never ends until killed
//   warning      a Warning line, then the operation as usual
//   prompt       waits until standard input is readable or closed (it never
//                reads it), then the operation as usual
//   short-read   uploads write half of the asked bytes, exit code 0
//   long-line    8 MiB on one line, written in small pieces, then its line
//                end, an Error line and exit code 1
//   long-error-line  an Error line of 8 MiB without a line end, exit code 1
// Part of the output goes to standard error, the progress bar is redrawn
// with carriage returns, and some lines end in CR LF.

#include "HexRecords.h"
#include "SimChip.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace {

// Flushes after each write so that a reader on a pipe sees unfinished lines at once, which the
// progress bar, the prompt and the hang scenario rely on.
void emitBytes(FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Callers pass "\r\n" for a CR LF line, or "" to leave the line open.
void say(const QString &text, const char *end = "\n")
{
    emitBytes(stdout, text.toUtf8() + end);
}

void sayOnStderr(const QString &text)
{
    // Standard output goes out first, so the two streams keep the order of the calls when both
    // lead to the same place.
    std::fflush(stdout);
    emitBytes(stderr, text.toUtf8() + '\n');
}

// Hands the exit code back so that callers can print and return in one statement. Code 2 marks a
// missing or unreadable state folder setup; refused arguments and failed operations use 1.
int error(const QString &reason, int code = 1)
{
    say(QStringLiteral("Error: ") + reason);
    return code;
}

// Redraws one line by starting each step with a carriage return. The line end comes after the last
// step, so a reader that splits at line feeds receives the whole bar as a single line.
void progressBar()
{
    say(QString(), "");
    for (int percent : {0, 20, 40, 60, 80, 100, 100}) {
        // The bar is 25 cells wide, one for 4 percent: 40 percent gives 10 blocks and 15 spaces.
        // The block character takes three bytes in UTF-8, so a read from the pipe may end inside
        // one.
        const QString bar = QLatin1Char('[') + QString(percent / 4, QChar(0x2588))
                            + QString(25 - percent / 4, QLatin1Char(' ')) + QLatin1Char(']');
        say(QStringLiteral("\r  %1 %2%").arg(bar).arg(percent), "");
        // Spreads the steps over time, at least 14 ms for the seven of them.
        usleep(2000);
    }
    say(QString(), "\r\n");
}

// Appends, so earlier runs stay in the file. If it cannot be opened, the run goes on without a
// record.
void record(const QString &home, const QStringList &args)
{
    QFile file(QDir(home).filePath(QStringLiteral("runs.jsonl")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QJsonObject run;
    run.insert(QStringLiteral("pid"), qint64(getpid()));
    run.insert(QStringLiteral("args"), QJsonArray::fromStringList(args));
    // The compact form contains no line breaks, which keeps one object on one line as
    // ProgrammerStandin::field() expects.
    file.write(QJsonDocument(run).toJson(QJsonDocument::Compact) + '\n');
}

void banner()
{
    say(QStringLiteral("      -------------------------------------------------------------------"));
    say(QStringLiteral("                        STM32CubeProgrammer v0.0.0-standin"));
    say(QStringLiteral("      -------------------------------------------------------------------"));
    say(QString());
}

// One line of size bytes of "x" after prefix, written a little at a time the
// way a stuck progress display would, without its line end.
void longLine(const QByteArray &prefix, qsizetype size)
{
    emitBytes(stdout, prefix);
    const QByteArray piece(4096, 'x');
    // left() shortens the last piece: a size of 5000 is written as 4096 and 904 bytes.
    for (qsizetype left = size; left > 0; left -= piece.size())
        emitBytes(stdout, piece.left(left));
}

// 8,388,608 bytes, which longLine() writes in 2048 pieces.
constexpr qsizetype kLongLineBytes = 8 << 20;

[[noreturn]] void hang()
{
    // pause() returns once a signal handler has run, so it is called again.
    for (;;)
        pause();
}

[[noreturn]] void crash()
{
    // SIGKILL cannot be caught and ends the process without flushing stdio buffers, so pending
    // output has to leave now.
    std::fflush(stdout);
    ::kill(getpid(), SIGKILL);
    // kill() is not declared as non-returning; hang() keeps the promise made by [[noreturn]].
    hang();
}

void waitForStdin()
{
    say(QStringLiteral("Press Enter to continue..."));
    // poll() reports that input is ready without taking it. A closed pipe also ends the wait,
    // because a hang-up is reported even though POLLIN alone is requested.
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    // The timeout of -1 waits without limit; a negative result, as after an interrupting signal,
    // starts the wait again.
    while (poll(&fd, 1, -1) < 0) {
    }
}

// Scenarios that end the run before the operation; -1 lets it go on.
int scenarioBeforeOperation(const QString &scenario)
{
    if (scenario == QLatin1String("exit3")) {
        say(QStringLiteral("Operation aborted"));
        return 3;
    }
    // Two separate Error lines, for checking which of them a reader takes as the reason.
    if (scenario == QLatin1String("two-errors")) {
        say(QStringLiteral("Error: first reason"));
        return error(QStringLiteral("second reason"));
    }
    if (scenario == QLatin1String("error-no-colon")) {
        say(QStringLiteral("ERROR flash loader did not answer"));
        return 1;
    }
    if (scenario == QLatin1String("no-eol")) {
        say(QStringLiteral("Error: last line without an end"), "");
        return 1;
    }
    if (scenario == QLatin1String("long-line")) {
        longLine(QByteArray(), kLongLineBytes);
        say(QString(), "\r\n");
        return error(QStringLiteral("after a long line"));
    }
    if (scenario == QLatin1String("long-error-line")) {
        // The prefix makes the endless text part of the Error line itself, whereas "long-line"
        // reports its error on a line of its own.
        longLine("Error: ", kLongLineBytes);
        return 1;
    }
    if (scenario == QLatin1String("crash")) {
        // Gives the reader some ordinary output before the process dies.
        say(QStringLiteral("Memory access at 0x00000000"));
        crash();
    }
    if (scenario == QLatin1String("hang")) {
        say(QStringLiteral("  0%"));
        hang();
    }
    // From here on a scenario only adds output or a wait, and the run then goes on to the
    // operation.
    if (scenario == QLatin1String("warning"))
        say(QStringLiteral("Warning: Option bytes are not the factory defaults"));
    if (scenario == QLatin1String("prompt"))
        waitForStdin();
    // The exit code is still that of the operation, so output and exit code contradict each other
    // when it succeeds.
    if (scenario == QLatin1String("error-exit0"))
        say(QStringLiteral("Error: spurious report from the flash loader"));
    // Zero could not serve here, since the caller ends the run on values from 0 up. Names handled
    // elsewhere, such as "short-read", also end up here.
    return -1;
}

// Values of the optional connection words without their prefixes; an empty string means that the
// word was not given.
struct Connection {
    QString freq;
    QString mode;
    QString reset;
    QString serial;
};

// -c port=SWD, then each optional word in the order the back-end sends them.
bool parseConnection(const QStringList &args, qsizetype &i, Connection &c)
{
    // The size is tested first because at() needs an existing index.
    if (args.size() < 2 || args.at(0) != QLatin1String("-c") || args.at(1) != QLatin1String("port=SWD"))
        return false;
    // On success i is left at the first word that is not part of the connection, where the
    // operation starts. A word out of order is not consumed: after mode=UR, freq=4000 remains and
    // operationOf() refuses it.
    i = 2;
    // The first digit cannot be 0, so freq=0 and freq=0400 do not match.
    static const QRegularExpression freq(QStringLiteral("^freq=([1-9][0-9]*)$"));
    if (i < args.size()) {
        const QRegularExpressionMatch m = freq.match(args.at(i));
        if (m.hasMatch()) {
            c.freq = m.captured(1);
            ++i;
        }
    }
    // mid(5) cuts off "mode=", leaving UR or HOTPLUG for connectTarget() to compare.
    if (i < args.size() && (args.at(i) == QLatin1String("mode=UR") || args.at(i) == QLatin1String("mode=HOTPLUG")))
        c.mode = args.at(i++).mid(5);
    if (i < args.size() && args.at(i) == QLatin1String("reset=HWrst"))
        c.reset = args.at(i++).mid(6);
    // A bare "sn=" is not taken as an empty serial number; it stays behind and makes the arguments
    // unsupported.
    if (i < args.size() && args.at(i).startsWith(QLatin1String("sn=")) && args.at(i).size() > 3)
        c.serial = args.at(i++).mid(3);
    return true;
}

// Wants exactly eight upper-case digits: 0x08000000 passes, 0x8000000 and 0x0800000a do not.
bool isAddress(const QString &word)
{
    static const QRegularExpression re(QStringLiteral("^0x[0-9A-F]{8}$"));
    return re.match(word).hasMatch();
}

// Refuses 0 and leading zeros, so an upload asks for at least one byte.
bool isCount(const QString &word)
{
    static const QRegularExpression re(QStringLiteral("^[1-9][0-9]*$"));
    return re.match(word).hasMatch();
}

// Differs from isCount() in accepting 0, because erase units are numbered from 0.
bool isIndex(const QString &word)
{
    static const QRegularExpression re(QStringLiteral("^(0|[1-9][0-9]*)$"));
    return re.match(word).hasMatch();
}

// The name returned is both the scenario key and the value run() branches on. An empty result
// means that the words are not accepted.
QString operationOf(const QStringList &op)
{
    if (op.isEmpty())
        return QStringLiteral("connect");
    const QString &w = op.first();
    // A lone "-e" skips this branch and is refused at the end of the function.
    if (w == QLatin1String("-e") && op.size() >= 2) {
        // "all" has to stand alone; in "-e all 3" it is tested as an index and refused.
        if (op.size() == 2 && op.at(1) == QLatin1String("all"))
            return QStringLiteral("erase");
        for (qsizetype i = 1; i < op.size(); ++i) {
            if (!isIndex(op.at(i)))
                return QString();
        }
        return QStringLiteral("erase");
    }
    if (w == QLatin1String("-d")) {
        // The file name is not checked here; download() reports one it cannot open.
        if (op.size() == 2 || (op.size() == 3 && op.at(2) == QLatin1String("--skipErase")))
            return QStringLiteral("download");
        return QString();
    }
    if (w == QLatin1String("-u")) {
        // Each region takes four words, so two regions make eight. The count cannot be zero, as
        // the first word is already known to be -u.
        if (op.size() % 4 != 0)
            return QString();
        for (qsizetype i = 0; i < op.size(); i += 4) {
            if (op.at(i) != QLatin1String("-u") || !isAddress(op.at(i + 1)) || !isCount(op.at(i + 2)))
                return QString();
        }
        return QStringLiteral("upload");
    }
    if (w == QLatin1String("-g"))
        return op.size() == 2 && isAddress(op.at(1)) ? QStringLiteral("go") : QString();
    if (op.size() == 1 && (w == QLatin1String("-rst") || w == QLatin1String("-hardRst")))
        return QStringLiteral("reset");
    if (op.size() == 1 && w == QLatin1String("-rdu"))
        return QStringLiteral("rdu");
    return QString();
}

// Works without a connection and therefore looks up its own scenario. Of the names, "hang" and
// "crash" have an effect here; no probe at all is still exit code 0.
int listProbes(const SimChip &chip)
{
    const QString scenario = chip.scenario(QStringLiteral("list"));
    banner();
    say(QStringLiteral("===== ST-Link Interface ====="));
    say(QString());
    if (scenario == QLatin1String("hang"))
        hang();
    if (chip.probes.isEmpty()) {
        say(QStringLiteral("No ST-Link detected!"));
        return 0;
    }
    say(QStringLiteral("-------- Connected ST-LINK Probes List --------"));
    for (int i = 0; i < chip.probes.size(); ++i) {
        const SimProbe &p = chip.probes.at(i);
        say(QString());
        say(QStringLiteral("ST-Link Probe %1 :").arg(i), "\r\n");
        say(QStringLiteral("   ST-LINK SN  : %1").arg(p.serial), "\r\n");
        say(QStringLiteral("   ST-LINK FW  : %1").arg(p.firmware), "\r\n");
        say(QStringLiteral("   Access Port Number  : 2"), "\r\n");
        if (!p.board.isNull())
            say(QStringLiteral("   Board Name  : %1").arg(p.board), "\r\n");
        // Dies inside the loop, so the output stops after the first probe and the closing line is
        // missing.
        if (scenario == QLatin1String("crash"))
            crash();
    }
    say(QStringLiteral("-----------------------------------------------"));
    return 0;
}

// Checks probe, serial number and target in that order, printing what is known in between. With
// "no-target" the probe lines have therefore already appeared before the error. Returns 0 when the
// run may go on.
int connectTarget(const SimChip &chip, const Connection &c, const QString &scenario)
{
    banner();
    if (chip.probes.isEmpty() || scenario == QLatin1String("no-probe"))
        return error(QStringLiteral("No debug probe detected."));
    // Without a requested serial number the first probe in the list is used.
    const SimProbe *probe = &chip.probes.first();
    if (!c.serial.isEmpty()) {
        // Cleared before the search so that a serial number without a match ends in the error
        // below.
        probe = nullptr;
        for (const SimProbe &p : chip.probes) {
            if (p.serial == c.serial)
                probe = &p;
        }
    }
    if (!probe || scenario == QLatin1String("serial-missing"))
        return error(QStringLiteral("No ST-LINK with serial number %1 is connected").arg(c.serial));

    say(QStringLiteral("ST-LINK SN  : %1").arg(probe->serial));
    say(QStringLiteral("ST-LINK FW  : %1").arg(probe->firmware));
    say(QStringLiteral("Board       : %1").arg(probe->board.isEmpty() ? QStringLiteral("--") : probe->board));
    // Goes to standard error, so a reader of standard output alone misses the voltage.
    sayOnStderr(QStringLiteral("Voltage     : %1").arg(chip.voltage));
    say(QStringLiteral("SWD freq    : %1 KHz").arg(c.freq.isEmpty() ? QStringLiteral("4000") : c.freq));
    say(QStringLiteral("Connect mode: %1")
            .arg(c.mode == QLatin1String("UR")        ? QStringLiteral("Under Reset")
                 : c.mode == QLatin1String("HOTPLUG") ? QStringLiteral("Hot Plug")
                                                      : QStringLiteral("Normal")));
    say(QStringLiteral("Reset mode  : %1")
            .arg(c.reset.isEmpty() ? QStringLiteral("Software reset") : QStringLiteral("Hardware reset")));
    if (scenario == QLatin1String("no-target"))
        return error(QStringLiteral("No STM32 target found! If your product embeds Debug Authentication, "
                                    "please perform a discovery"));
    // Both device id scenarios leave the connection successful: one prints a value that is not a
    // number, the other drops the line.
    if (scenario == QLatin1String("bad-device-id"))
        say(QStringLiteral("Device ID   : unknown"));
    else if (scenario != QLatin1String("no-device-id"))
        say(QStringLiteral("Device ID   : 0x%1").arg(chip.pid, 0, 16));
    say(QStringLiteral("Revision ID : Rev Z"));
    say(QStringLiteral("Device name : %1").arg(chip.name));
    if (chip.hasSizeLine)
        say(QStringLiteral("Flash size  : %1").arg(chip.sizeText));
    say(QStringLiteral("Device type : MCU"));
    say(QStringLiteral("Device CPU  : %1").arg(chip.cpu));
    say(QStringLiteral("BL Version  : 0x--"));
    say(QString());
    return 0;
}

int erase(SimChip &chip, const QStringList &op)
{
    if (chip.readProtected)
        return error(QStringLiteral("Flash memory is read-out protected"));
    // operationOf() has made sure that a second word exists.
    if (op.at(1) == QLatin1String("all")) {
        say(QStringLiteral("Mass erase ... "));
        chip.massErase();
        progressBar();
        say(QStringLiteral("Mass erase successfully achieved"), "\r\n");
        return 0;
    }
    // Indexes are collected and checked before the first erase, so one bad index leaves the flash
    // unchanged. A chip with 12 units accepts 0 to 11.
    QList<int> indexes;
    for (qsizetype i = 1; i < op.size(); ++i) {
        const int index = op.at(i).toInt();
        if (index >= chip.units.size())
            return error(QStringLiteral("sector %1 does not exist").arg(index));
        indexes.append(index);
    }
    say(QStringLiteral("Erasing memory corresponding to sectors %1").arg(op.mid(1).join(QLatin1Char(' '))));
    for (int index : indexes)
        chip.eraseUnit(index);
    progressBar();
    say(QStringLiteral("erasing sector(s) done"), "\r\n");
    return 0;
}

// Parsing, protection and address range are checked before the flash is touched, so a refused file
// changes nothing.
int download(SimChip &chip, const QStringList &op)
{
    QFile file(op.at(1));
    if (!file.open(QIODevice::ReadOnly))
        return error(QStringLiteral("Cannot open the file %1").arg(op.at(1)));
    QMap<quint32, QByteArray> records;
    QString why;
    if (!HexRecords::parse(file.readAll(), records, &why))
        return error(QStringLiteral("file format not supported: %1").arg(why));
    if (chip.readProtected)
        return error(QStringLiteral("Flash memory is read-out protected"));
    // With the range of each record confirmed here, the program() calls below cannot fail and
    // their result is not looked at.
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        if (!chip.contains(it.key(), quint64(it.value().size())))
            return error(QStringLiteral("data at 0x%1 lies outside the flash memory").arg(it.key(), 8, 16, QLatin1Char('0')));
    }
    say(QStringLiteral("Memory Programming ..."));
    say(QStringLiteral("Opening and parsing file: %1").arg(QFileInfo(op.at(1)).fileName()));
    // Two words mean that --skipErase is absent. With it, the new data can only clear bits in what
    // the flash already holds.
    if (op.size() == 2) {
        // Neighbouring records often share a unit, so each index is kept once. Erasing is finished
        // before programming starts; done record by record, it would wipe data just written to the
        // same unit.
        QList<int> touched;
        for (auto it = records.cbegin(); it != records.cend(); ++it) {
            for (int index : chip.unitsTouched(it.key(), quint32(it.value().size()))) {
                if (!touched.contains(index))
                    touched.append(index);
            }
        }
        say(QStringLiteral("Erasing memory corresponding to the file"));
        for (int index : touched)
            chip.eraseUnit(index);
    }
    say(QStringLiteral("Download in Progress:"));
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        chip.program(it.key(), it.value());
    progressBar();
    say(QStringLiteral("File download complete"), "\r\n");
    return 0;
}

// Handles the regions one after another, so files written for earlier regions remain when a later
// one fails.
int upload(const SimChip &chip, const QStringList &op, bool shortRead)
{
    if (chip.readProtected)
        return error(QStringLiteral("Data read failed: read-out protection is active"));
    for (qsizetype i = 0; i < op.size(); i += 4) {
        // mid(2) drops the 0x: "0x08000000" is converted from "08000000".
        const quint32 address = op.at(i + 1).mid(2).toUInt(nullptr, 16);
        const quint32 length = op.at(i + 2).toUInt();
        QByteArray data;
        if (!chip.readMemory(address, length, data))
            return error(QStringLiteral("failed to read memory at %1").arg(op.at(i + 1)));
        // 1024 bytes become 512 and 5 become 2, while the Size line below still states the length
        // asked for.
        if (shortRead)
            data.truncate(data.size() / 2);
        say(QStringLiteral("Reading 32-bit memory content"));
        say(QStringLiteral("  Size          : %1 Bytes").arg(length));
        say(QStringLiteral("  Address:      : %1").arg(op.at(i + 1)));
        progressBar();
        QFile file(op.at(i + 3));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
            return error(QStringLiteral("cannot write the file %1").arg(op.at(i + 3)));
        say(QStringLiteral("Data read successfully"));
    }
    return 0;
}

// Records the arguments, loads the chip, connects, applies the scenario and then runs the
// operation. A step that ends the run early returns before the save, so the chip files keep their
// contents.
int run(const QStringList &args)
{
    const QString home = qEnvironmentVariable("KORVANE_STANDIN_HOME");
    if (home.isEmpty())
        return error(QStringLiteral("KORVANE_STANDIN_HOME is not set"), 2);
    // Comes before loading and argument checks, so that refused, crashing and hanging runs are
    // recorded too.
    record(home, args);

    SimChip chip;
    QString why;
    if (!chip.load(home, &why))
        return error(why, 2);

    if (args == QStringList{QStringLiteral("-l"), QStringLiteral("st-link")})
        return listProbes(chip);

    qsizetype i = 0;
    Connection connection;
    // Both a bad connection part and a bad operation end up as an empty name and share one error
    // message.
    const QString operation = parseConnection(args, i, connection) ? operationOf(args.mid(i)) : QString();
    if (operation.isEmpty())
        return error(QStringLiteral("unsupported arguments: %1").arg(args.join(QLatin1Char(' '))));
    const QStringList op = args.mid(i);
    const QString scenario = chip.scenario(operation);

    // Comes before the general scenarios, so a connect failure is reported first and those
    // scenarios print after the connection details.
    if (int code = connectTarget(chip, connection, scenario); code != 0)
        return code;
    if (int code = scenarioBeforeOperation(scenario); code >= 0)
        return code;

    // "connect" matches no branch below and ends with this 0.
    int code = 0;
    if (operation == QLatin1String("erase")) {
        code = erase(chip, op);
    } else if (operation == QLatin1String("download")) {
        code = download(chip, op);
    } else if (operation == QLatin1String("upload")) {
        code = upload(chip, op, scenario == QLatin1String("short-read"));
    } else if (operation == QLatin1String("go")) {
        say(QStringLiteral("RUNNING Program ... "));
        say(QStringLiteral("  Address:      : %1").arg(op.at(1)));
        say(QStringLiteral("Start operation achieved successfully"));
    } else if (operation == QLatin1String("reset")) {
        say(op.first() == QLatin1String("-rst") ? QStringLiteral("MCU Reset") : QStringLiteral("Hardware reset ..."));
        say(QStringLiteral("Software reset is performed"));
    } else if (operation == QLatin1String("rdu")) {
        // Lifting the protection also erases the whole flash; both changes reach the disk through
        // the save below.
        say(QStringLiteral("Removing the read-out protection"));
        chip.readProtected = false;
        chip.massErase();
        say(QStringLiteral("Read-out protection removed"));
    }
    // A failed operation or a plain connect does not write the files. Other successful operations
    // save even if they changed nothing, so a first upload creates flash.bin.
    if (code == 0 && operation != QLatin1String("connect") && !chip.save(&why))
        return error(why);
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    // arguments() needs an application object to exist. No event loop is started; the value from
    // run() becomes the exit code.
    QCoreApplication app(argc, argv);
    // mid(1) drops the program name, so the recorded and parsed list starts with the first real
    // argument.
    return run(app.arguments().mid(1));
}
