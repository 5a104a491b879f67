#include "FlashBackend.h"
#include "ProgrammerStandin.h"
#include "StLinkRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <thread>

using namespace StLinkRunner;

namespace {

// The callbacks made by report hold a pointer to this object, so a Recorder must outlive the
// reports it made and must not be moved meanwhile.
struct Recorder {
    QStringList logs;     // "level|text"
    QStringList progress; // "done/total label"
    // The defaults leave the label empty, and without a label no progress is reported. With one, a
    // percentage is mapped to base + span * percent / 100 out of total: base 100, span 1000 and
    // total 1100 turn 20% into 300/1100. This lets one run fill a part of a longer bar.
    RunReport report(bool trace = false, const QString &label = QString(), qint64 base = 0, qint64 span = 0,
                     qint64 total = 0)
    {
        RunReport r;
        // The text goes in last, so a percent sign followed by a digit in the programmer's output
        // is not taken for a place to fill.
        r.log = [this](int level, const QString &text) { logs << QStringLiteral("%1|%2").arg(level).arg(text); };
        // total and label here are the callback's own parameters and hide those of report, so what
        // gets recorded is what the handler passed on, not what was configured.
        r.progress = [this](qint64 done, qint64 total, const QString &label) {
            progress << QStringLiteral("%1/%2 %3").arg(done).arg(total).arg(label);
        };
        r.trace = trace;
        r.label = label;
        r.base = base;
        r.span = span;
        r.total = total;
        return r;
    }
};

// Feeds the output in pieces of the given size, then the unfinished rest.
void feed(OutputHandler &handler, const QByteArray &output, qsizetype piece)
{
    // One piece may end several lines or none, so takeLine is called until it has no more before
    // the next piece goes in. mid cuts the last piece short at the end of the output. The piece
    // size must be above 0 for output that is not empty, or the loop would not advance.
    LineBuffer buffer;
    QByteArray line;
    for (qsizetype i = 0; i < output.size(); i += piece) {
        buffer.append(output.mid(i, piece));
        while (buffer.takeLine(line))
            handler.handle(line);
    }
    // A last line without a line end would otherwise be lost, and it is often the one that holds
    // the error.
    const QByteArray rest = buffer.takeRest();
    if (!rest.isEmpty())
        handler.handle(rest);
}

bool processGone(qint64 pid)
{
    // Signal 0 is not delivered, it only tests for the pid. A killed child that was not waited for
    // still counts as existing, so true means both ended and reaped.
    return ::kill(pid_t(pid), 0) == -1 && errno == ESRCH;
}

// Puts a variable back when the scope ends, also when a failed QVERIFY leaves the test early. The
// name is kept as a pointer, so it has to live as long as the guard, as a literal does.
class EnvGuard
{
public:
    explicit EnvGuard(const char *name)
        : name(name), had(qEnvironmentVariableIsSet(name)), old(qgetenv(name))
    {
    }
    ~EnvGuard()
    {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }

private:
    const char *name;
    // Tells a variable that was not set from one set to nothing: the destructor removes the first
    // and restores the second as empty.
    bool had;
    QByteArray old;
};

} // namespace

class TestStLinkRunner : public QObject
{
    Q_OBJECT

private slots:
    void keyValue_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");

        QTest::newRow("padded") << "Device ID   : 0x413" << true << "Device ID" << "0x413";
        QTest::newRow("first colon splits") << "Time : 00:00:01" << true << "Time" << "00:00:01";
        QTest::newRow("empty value") << "Board Name :" << true << "Board Name" << "";
        QTest::newRow("no colon") << "Download complete" << false << "" << "";
        // A colon in first place leaves no key, so the line is refused, while an empty value is
        // allowed.
        QTest::newRow("starts with colon") << ": orphan" << false << "" << "";
        QTest::newRow("empty") << "" << false << "" << "";
    }

    void keyValue()
    {
        QFETCH(QString, line);
        QFETCH(bool, ok);
        QString key;
        QString value;
        QCOMPARE(StLinkRunner::keyValue(line, &key, &value), ok);
        // Key and value have no agreed content after a refusal, so they are compared only on
        // success.
        if (ok) {
            QTEST(key, "key");
            QTEST(value, "value");
        }
    }

    void progressPercent_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("percent");

        // A line counts as a bar if nothing but bar characters and blanks come before a blank, one
        // to three digits and a percent sign at the end. The result is -1 for the rest, which
        // keeps sentences that mention a percentage from moving the progress.
        QTest::newRow("bar of blocks") << QString::fromUtf8("██████ 45%") << 45;
        QTest::newRow("bracketed bar") << QString::fromUtf8("[██   ] 100%") << 100;
        QTest::newRow("blank and digits only") << " 7%" << 7;
        QTest::newRow("three digits, unclamped") << "# 999%" << 999;
        QTest::newRow("no blank before digits") << "45%" << -1;
        QTest::newRow("four digits") << "# 1000%" << -1;
        QTest::newRow("words before") << "Download 45%" << -1;
        QTest::newRow("text after") << "## 45% done" << -1;
        QTest::newRow("no percent sign") << "## 45" << -1;
    }

    void progressPercent()
    {
        QFETCH(QString, line);
        QTEST(StLinkRunner::progressPercent(line), "percent");
    }

    void outputHandling_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("trace");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("progress");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("logs");

        // The LF after each CR makes an empty line, which is dropped along with the ruler, the
        // banner and the blank line. Two lines of content remain.
        QTest::newRow("CR LF lines, banner and rulers dropped")
            << QByteArray("  ------\r\n   STM32CubeProgrammer v2.15.0\r\n\r\nDevice ID   : 0x413\r\nDevice name : F4\r\n")
            << false << "" << QStringList{"Device ID   : 0x413", "Device name : F4"} << QStringList{} << ""
            << QStringList{};
        // CR ends a line too, so each redraw of the bar is seen by itself. With base 100, span
        // 1000 and total 1100, 20% gives 100 + 200 = 300, the first 40% gives 500, the second is
        // skipped as a repeat, and 100% gives 1100.
        QTest::newRow("bar redrawn with CR, repeated percentage once")
            << QByteArray("Download in Progress:\n\r[#    ] 20%\r[##   ] 40%\r[##   ] 40%\r[#####] 100%\r\nDone\n")
            << false << QString::fromUtf8("Ghi") << QStringList{"Download in Progress:", "Done"}
            << QStringList{QString::fromUtf8("300/1100 Ghi"), QString::fromUtf8("500/1100 Ghi"),
                           QString::fromUtf8("1100/1100 Ghi")}
            << "" << QStringList{};
        // The bar lines are taken out of the kept lines even when there is no label to report them
        // under.
        QTest::newRow("no label, no progress")
            << QByteArray("\r[#] 20%\r[##] 100%\n") << false << "" << QStringList{} << QStringList{} << ""
            << QStringList{};
        // 100 + 1000 * 150 / 100 = 1600, so a receiver of progress has to cope with done being
        // larger than total.
        QTest::newRow("above 100 percent not clamped")
            << QByteArray("[#] 150%\n") << false << "Verify" << QStringList{} << QStringList{"1600/1100 Verify"} << ""
            << QStringList{};
        // The reason is what follows the first colon, trimmed, so the second colon stays part of
        // it. Both lines are still kept as output.
        QTest::newRow("second Error line wins, any case")
            << QByteArray("Error: first\nerror: second : part two\n") << false << ""
            << QStringList{"Error: first", "error: second : part two"} << QStringList{} << "second : part two"
            << QStringList{};
        QTest::newRow("Error line without colon is the reason")
            << QByteArray("ERROR flash loader failed  \n") << false << "" << QStringList{"ERROR flash loader failed"}
            << QStringList{} << "ERROR flash loader failed" << QStringList{};
        QTest::newRow("Warning logged without trace")
            << QByteArray("WARNING: option bytes differ\nplain\n") << false << ""
            << QStringList{"WARNING: option bytes differ", "plain"} << QStringList{} << ""
            << QStringList{"2|WARNING: option bytes differ"};
        // A warning is logged once, at level 2 in place of level 0, and the bar line is not logged
        // even with trace on.
        QTest::newRow("trace logs every kept line at level 0, warnings at 2")
            << QByteArray("Device ID : 0x1\nError: bad\nWarning: w\n[#] 50%\n") << true << ""
            << QStringList{"Device ID : 0x1", "Error: bad", "Warning: w"} << QStringList{} << "bad"
            << QStringList{"0|Device ID : 0x1", "0|Error: bad", "2|Warning: w"};
        QTest::newRow("last line without an end")
            << QByteArray("one\nError: last words") << false << "" << QStringList{"one", "Error: last words"}
            << QStringList{} << "last words" << QStringList{};
    }

    void outputHandling()
    {
        QFETCH(QByteArray, output);
        QFETCH(bool, trace);
        QFETCH(QString, label);

        // The same output goes in whole, byte by byte and in threes. The small pieces split CR LF
        // pairs, words and the UTF-8 bytes of a character, as a pipe may do, and the results must
        // not depend on that.
        for (qsizetype piece : {output.size(), qsizetype(1), qsizetype(3)}) {
            Recorder rec;
            const RunReport report = rec.report(trace, label, 100, 1000, 1100);
            QStringList lines;
            OutputHandler handler(report, &lines);
            feed(handler, output, piece);
            QTEST(lines, "lines");
            QTEST(rec.progress, "progress");
            QTEST(handler.keptError(), "error");
            QTEST(rec.logs, "logs");
        }
    }

    void lineBuffer_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QByteArray>("rest");

        // Lines of at most 4 bytes.
        QTest::newRow("short lines, CR LF gives an empty one")
            << QByteArray("ab\ncd\r\n") << QList<QByteArray>{"ab", "cd", ""} << QByteArray();
        QTest::newRow("a line of exactly the limit is whole")
            << QByteArray("abcd\nef") << QList<QByteArray>{"abcd"} << QByteArray("ef");
        QTest::newRow("a longer line keeps its start, the rest is dropped")
            << QByteArray("abcdefghij\nkl\n") << QList<QByteArray>{"abcd", "kl"} << QByteArray();
        // After abcd the bytes efgh are thrown away up to the CR. The LF that follows ends a new,
        // empty line, so dropping must not run on past the first line end.
        QTest::newRow("dropping ends at CR")
            << QByteArray("abcdefgh\r\nij") << QList<QByteArray>{"abcd", ""} << QByteArray("ij");
        // The rest obeys the limit as well, so takeRest gives abcd and not all eight bytes.
        QTest::newRow("a long last line without an end")
            << QByteArray("ab\nabcdefgh") << QList<QByteArray>{"ab"} << QByteArray("abcd");
    }

    void lineBuffer()
    {
        QFETCH(QByteArray, output);
        for (qsizetype piece : {output.size(), qsizetype(1), qsizetype(3)}) {
            LineBuffer buffer(4);
            QList<QByteArray> lines;
            QByteArray line;
            for (qsizetype i = 0; i < output.size(); i += piece) {
                buffer.append(output.mid(i, piece));
                while (buffer.takeLine(line))
                    lines.append(line);
            }
            QTEST(lines, "lines");
            QTEST(buffer.takeRest(), "rest");
        }
    }

    // A programmer stuck printing without a line end: the buffer holds no
    // more than one line's worth, and the next line still comes through.
    void lineBufferHoldsAtMostOneLine()
    {
        LineBuffer buffer;
        const QByteArray piece(64 * 1024, 'x');
        QByteArray line;
        for (int i = 0; i < 256; ++i) {
            buffer.append(piece);
            QVERIFY(!buffer.takeLine(line));
            // The 256 pieces of 64 KiB come to 16 MiB with no line end among them, so memory would
            // grow with the output if the surplus were stored. The bound has to hold after each
            // append, not just at the end.
            QVERIFY2(buffer.held() <= LineBuffer::kMaxLine, qPrintable(QString::number(buffer.held())));
        }
        // The first line end closes the overlong line, whose kept start comes out as a normal
        // line, and next is then read in full.
        buffer.append("\nnext\n");
        QVERIFY(buffer.takeLine(line));
        QCOMPARE(line, QByteArray(LineBuffer::kMaxLine, 'x'));
        QVERIFY(buffer.takeLine(line));
        QCOMPARE(line, QByteArray("next"));
        QVERIFY(!buffer.takeLine(line));
        QCOMPARE(buffer.held(), 0);
    }

    void parseProbeList_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("probes"); // serial|firmware|board

        QTest::newRow("two probes")
            << "ST-Link Probe 0 :\r\n   ST-LINK SN  : AAA\r\n   ST-LINK FW  : V2J37\r\n   Board Name  : NUCLEO\r\n"
               "\r\nST-Link Probe 1 :\r\n   ST-LINK SN  : BBB\r\n   ST-LINK FW  : V3J7\r\n   Board Name  : --\r\n"
            << QStringList{"AAA|V2J37|NUCLEO", "BBB|V3J7|--"};
        // A header line opens a new entry and the keys below it fill that entry, without regard to
        // case. ORPHAN comes before a header and has no entry to go to, the unknown key is
        // skipped, and the firmware that was never named stays empty between the two bars.
        QTest::newRow("keys before the first probe ignored")
            << "ST-LINK SN : ORPHAN\nst-link probe 0 :\nst-link sn : CCC\nBOARD NAME : disco\nOther : x\n"
            << QStringList{"CCC||disco"};
        // The header alone makes a probe, so a caller may get an entry with an empty serial.
        QTest::newRow("block without a serial") << "ST-Link Probe 0 :\nST-LINK FW : V2\n" << QStringList{"|V2|"};
        QTest::newRow("no probe") << "No ST-Link detected!\n" << QStringList{};
    }

    void parseProbeList()
    {
        QFETCH(QString, output);
        QStringList probes;
        for (const StLinkProbeInfo &p : StLinkRunner::parseProbeList(output))
            probes << QStringList{p.serial, p.firmware, p.board}.join('|');
        QTEST(probes, "probes");
    }

    void connectArgs_data()
    {
        QTest::addColumn<int>("freq");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("reset");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QStringList>("args");

        // Frequency 0, mode normal and reset sw add no argument, which leaves these settings to
        // the programmer's own defaults.
        QTest::newRow("defaults") << 0 << "normal" << "sw" << "" << QStringList{"-c", "port=SWD"};
        // Mode and reset are read without regard to case, and the arguments come in a fixed order
        // with the serial last.
        QTest::newRow("everything")
            << 4000 << "UR" << "HW" << "066DFF" << QStringList{"-c", "port=SWD", "freq=4000", "mode=UR", "reset=HWrst", "sn=066DFF"};
        QTest::newRow("hotplug") << 24000 << "hotplug" << "sw" << "" << QStringList{"-c", "port=SWD", "freq=24000", "mode=HOTPLUG"};
        // Values that are not understood are left out like the defaults and are not reported as
        // errors.
        QTest::newRow("negative frequency, unknown mode") << -5 << "fast" << "none" << "" << QStringList{"-c", "port=SWD"};
    }

    void connectArgs()
    {
        QFETCH(int, freq);
        StLinkOptions o;
        o.freqKHz = freq;
        QFETCH(QString, mode);
        QFETCH(QString, reset);
        QFETCH(QString, serial);
        o.mode = mode;
        o.reset = reset;
        o.serial = serial;
        QTEST(StLinkRunner::connectArgs(o), "args");
    }

    void candidatesInSearchOrder()
    {
        QTemporaryDir ide;
        QDir root(ide.path());
        // The last two folders but one differ from the rest in what must be matched: a plug-in of
        // another name is skipped, while the win32 one is taken on this system too. OtherIDE fails
        // on its outer name.
        for (const char *folder : {"STM32CubeIDE_1.10.0/STM32CubeIDE/plugins/com.st.cubeprogrammer.linux64_2.1.0",
                                   "STM32CubeIDE_1.10.0/STM32CubeIDE/plugins/com.st.cubeprogrammer.linux64_2.0.0",
                                   "STM32CubeIDE_1.10.0/STM32CubeIDE/plugins/com.st.other_1.0",
                                   "STM32CubeIDE_1.9.0/STM32CubeIDE/plugins/com.st.cubeprogrammer.win32_1.0",
                                   "OtherIDE/STM32CubeIDE/plugins/com.st.cubeprogrammer_9"})
            QVERIFY(root.mkpath(folder));
        // A plain file whose name fits the pattern. By its name it would sort ahead of the two
        // real folders, so it would show up in the list if files were let in.
        QFile notAFolder(root.filePath("STM32CubeIDE_9.9"));
        QVERIFY(notAFolder.open(QIODevice::WriteOnly));

        QProcessEnvironment env;
        env.insert("STM32_PROGRAMMER_CLI", "/env/cli");
        env.insert("ProgramFiles", "C:/PF");
        env.insert("ProgramFiles(x86)", "C:/PF86");
        const QString cli = QString::fromLatin1(kCliName);
        const QString plugins = ide.path() + "/STM32CubeIDE_%1/STM32CubeIDE/plugins/%2/tools/bin/" + cli;
        // The order is explicit path, variable, the two program folders, then the IDE plug-ins.
        // IDE folders go in descending order of their text, not of their version number: 9 sorts
        // after 1, so 1.9.0 comes before 1.10.0, and 2.1.0 before 2.0.0. These are names to try,
        // as no tool file was created in the tree.
        QCOMPARE(programmerCandidates("/explicit/cli", env, ide.path()),
                 (QStringList{"/explicit/cli", "/env/cli",
                              "C:/PF/STMicroelectronics/STM32Cube/STM32CubeProgrammer/bin/" + cli,
                              "C:/PF86/STMicroelectronics/STM32Cube/STM32CubeProgrammer/bin/" + cli,
                              plugins.arg("1.9.0", "com.st.cubeprogrammer.win32_1.0"),
                              plugins.arg("1.10.0", "com.st.cubeprogrammer.linux64_2.1.0"),
                              plugins.arg("1.10.0", "com.st.cubeprogrammer.linux64_2.0.0")}));
        QCOMPARE(programmerCandidates(QString(), QProcessEnvironment(), QString()), QStringList{});
    }

    void findProgrammer()
    {
        // The test changes the environment of its own process, so both guards must exist before
        // the first change, or later tests would run with it.
        EnvGuard envVar("STM32_PROGRAMMER_CLI");
        EnvGuard path("PATH");
        const QString standin = QDir::toNativeSeparators(ProgrammerStandin::program());
        QTemporaryDir empty;
        qunsetenv("STM32_PROGRAMMER_CLI");
        // The search path names one empty folder, so a programmer installed on the machine can't
        // be found through it.
        qputenv("PATH", empty.path().toLocal8Bit());

        QString error = "untouched";
        QCOMPARE(StLinkRunner::findProgrammer(standin, &error), standin);
        // The error text is written on failure only, so a caller may pass one that already holds
        // something.
        QCOMPARE(error, QString("untouched"));

        // A missing explicit path is passed over; the variable is next.
        qputenv("STM32_PROGRAMMER_CLI", standin.toLocal8Bit());
        QCOMPARE(StLinkRunner::findProgrammer(empty.filePath("missing"), &error), standin);

        // A variable naming a folder is not a programmer; the search path is last.
        qputenv("STM32_PROGRAMMER_CLI", empty.path().toLocal8Bit());
        qputenv("PATH", (empty.path() + QDir::listSeparator() + ProgrammerStandin::folder()).toLocal8Bit());
        QCOMPARE(StLinkRunner::findProgrammer(QString(), &error), standin);

        qputenv("PATH", empty.path().toLocal8Bit());
        QCOMPARE(StLinkRunner::findProgrammer(empty.filePath("missing"), &error), QString());
        QCOMPARE(error, QString::fromUtf8("Không tìm thấy %1. Cài STM32CubeProgrammer (miễn phí), hoặc chỉ đường dẫn "
                                          "bằng --programmer <path> / biến môi trường STM32_PROGRAMMER_CLI.")
                            .arg(kCliName));
        // The error pointer may be null, and a search that fails still returns an empty string.
        QCOMPARE(StLinkRunner::findProgrammer(QString(), nullptr), QString());
    }

    // How a run is judged: the exit code decides between success and failure, and the output only
    // supplies the reason. With a failing code the last Error line is used, and if there is none,
    // a text that names the code. The word untouched shows that a successful run leaves the error
    // string alone.
    void verdicts_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("operation");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");

        const QString untouched = "untouched";
        QTest::newRow("success") << "" << QStringList{} << true << untouched;
        QTest::newRow("Error lines with exit 0") << "error-exit0" << QStringList{} << true << untouched;
        QTest::newRow("exit 3 without Error line")
            << "exit3" << QStringList{} << false << QString::fromUtf8("STM32_Programmer_CLI thoát với mã 3");
        QTest::newRow("last Error line kept") << "two-errors" << QStringList{} << false << "second reason";
        QTest::newRow("Error line without colon")
            << "error-no-colon" << QStringList{} << false << "ERROR flash loader did not answer";
        QTest::newRow("last line without an end") << "no-eol" << QStringList{} << false << "last line without an end";
        // A crash has no exit code worth naming, so it gets a text of its own.
        QTest::newRow("crash") << "crash" << QStringList{} << false
                               << QString::fromUtf8("STM32_Programmer_CLI bị dừng đột ngột");
        QTest::newRow("no probe") << "no-probe" << QStringList{} << false << "No debug probe detected.";
        QTest::newRow("refused arguments")
            << "" << QStringList{"-e"} << false << "unsupported arguments: -c port=SWD -e";
        // The stand-in waits until its standard input is readable or closed.
        QTest::newRow("waits for a key press") << "prompt" << QStringList{} << true << untouched;
    }

    void verdicts()
    {
        QFETCH(QString, scenario);
        QFETCH(QStringList, operation);
        ProgrammerStandin standin;
        standin.install();
        standin.setScenario("connect", scenario);

        Recorder rec;
        QString error = "untouched";
        QStringList lines;
        // The operation is put after the connection arguments, in the order the programmer's
        // command line expects them.
        const bool ok = run(ProgrammerStandin::program(), QStringList{"-c", "port=SWD"} + operation, rec.report(),
                            nullptr, &error, &lines);
        QTEST(ok, "ok");
        QTEST(error, "error");
    }

    void longLines_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("error");

        const QString full(LineBuffer::kMaxLine, QLatin1Char('x'));
        QTest::newRow("long line, then more output")
            << "long-line" << QStringList{full, "Error: after a long line"} << "after a long line";
        // The limit covers the whole line, and the prefix with its colon and blank takes seven
        // bytes of it. Of 65536 bytes kept, 65529 are left for the reason.
        QTest::newRow("long last line without an end")
            << "long-error-line" << QStringList{QStringLiteral("Error: ") + full.left(full.size() - 7)}
            << full.left(full.size() - 7);
    }

    // 8 MiB on one line: the line keeps its first 64 KiB, the output after it
    // is still read and judged.
    void longLines()
    {
        QFETCH(QString, scenario);
        ProgrammerStandin standin;
        standin.install();
        standin.setScenario("connect", scenario);
        Recorder rec;
        QString error;
        QStringList lines;
        QVERIFY(!run(ProgrammerStandin::program(), {"-c", "port=SWD"}, rec.report(), nullptr, &error, &lines));
        // The usual connection output comes before the scenario's own lines, and this is its last
        // line. indexOf gives -1 if it is absent, which the + 1 turns into 0, so the check below
        // catches that before mid would return the whole output.
        const qsizetype connectLines = lines.indexOf(QStringLiteral("BL Version  : 0x--")) + 1;
        QVERIFY(connectLines > 0);
        QTEST(lines.mid(connectLines), "lines");
        QTEST(error, "error");
    }

    void collectsMergedOutput()
    {
        ProgrammerStandin standin;
        standin.install();
        Recorder rec;
        QStringList lines;
        QVERIFY(run(ProgrammerStandin::program(), {"-c", "port=SWD", "freq=4000"}, rec.report(true), nullptr, nullptr,
                    &lines));
        QVERIFY(lines.contains("Device ID   : 0x413"));
        QVERIFY(lines.contains("SWD freq    : 4000 KHz"));
        QVERIFY2(lines.contains("Voltage     : 3.27V"), "standard error is read too");
        QVERIFY(!lines.join('\n').contains("----"));
        QVERIFY(!lines.join('\n').contains("STM32CubeProgrammer"));
        // The command is logged first, under the program's bare name, so the text does not depend
        // on the folder it was started from.
        QCOMPARE(rec.logs.first(), QString("0|$ STM32_Programmer_CLI -c port=SWD freq=4000"));
        // With trace on, each kept line is logged exactly once, and the extra entry is the command
        // itself.
        QCOMPARE(rec.logs.size(), lines.size() + 1);
        QCOMPARE(standin.runs(), (QList<QStringList>{{"-c", "port=SWD", "freq=4000"}}));
    }

    void progressAndWarnings()
    {
        ProgrammerStandin standin;
        standin.install();
        standin.setScenario("erase", "warning");
        Recorder rec;
        QVERIFY(run(ProgrammerStandin::program(), {"-c", "port=SWD", "-e", "0", "1"}, rec.report(false, "Erase", 0, 1000, 1000),
                    nullptr, nullptr));
        // With base 0 and span 1000 each step of 20% adds 200. Trace is off, so the warning is the
        // only thing logged.
        QCOMPARE(rec.progress, (QStringList{"0/1000 Erase", "200/1000 Erase", "400/1000 Erase", "600/1000 Erase",
                                            "800/1000 Erase", "1000/1000 Erase"}));
        QCOMPARE(rec.logs, QStringList{"2|Warning: Option bytes are not the factory defaults"});
    }

    void cannotStart()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath("STM32_Programmer_CLI");
        QString error;
        Recorder rec;
        QVERIFY(!run(missing, {"-c", "port=SWD"}, rec.report(), nullptr, &error));
        QVERIFY2(error.startsWith(QString::fromUtf8("Không chạy được %1: ").arg(missing)), qPrintable(error));
        // The fixed words before and after the path come to 18 characters, so more than 20 means
        // that at least three characters of a system reason follow them.
        QVERIFY(error.size() > missing.size() + 20);
    }

    void cancelKillsHangingProgrammer()
    {
        ProgrammerStandin standin;
        standin.install();
        standin.setScenario("connect", "hang");
        std::atomic<bool> cancel{false};
        // run blocks this thread until the programmer ends, so the flag has to be set from another
        // one. The delay gives the process time to start and hang.
        std::thread canceller([&cancel] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            cancel.store(true);
        });
        QString error;
        Recorder rec;
        const bool ok = run(ProgrammerStandin::program(), {"-c", "port=SWD"}, rec.report(), &cancel, &error);
        // The join comes before the checks, because a failed QVERIFY returns at once and
        // destroying a thread that is still joinable ends the whole program.
        canceller.join();
        QVERIFY(!ok);
        QCOMPARE(error, FlashBackend::cancelledText());
        const QList<qint64> pids = standin.runPids();
        QCOMPARE(pids.size(), 1);
        QVERIFY2(processGone(pids.first()), "the programmer is killed and reaped before run returns");
    }

    void listProbes()
    {
        ProgrammerStandin standin;
        standin.install();
        standin.setProbes({{"066DFF485457", "V2J37M26", "NUCLEO-F401RE"},
                           {"0035003F3133", "V3J7M2", "--"},
                           {"49FF6E064989", "V2J29S7", QString()}});
        // The stale entry shows that the list is replaced and not added to.
        QList<StLinkProbeInfo> probes{StLinkProbeInfo{"stale", "", ""}};
        QString error = "untouched";
        QVERIFY(StLinkRunner::listProbes(ProgrammerStandin::program(), probes, &error));
        QCOMPARE(error, QString("untouched"));
        QCOMPARE(probes.size(), 3);
        QCOMPARE(probes.at(0).serial, QString("066DFF485457"));
        QCOMPARE(probes.at(0).board, QString("NUCLEO-F401RE"));
        QCOMPARE(probes.at(1).firmware, QString("V3J7M2"));
        QCOMPARE(probes.at(1).board, QString("--"));
        QCOMPARE(probes.at(2).board, QString(""));
        QCOMPARE(standin.runs(), (QList<QStringList>{{"-l", "st-link"}}));

        standin.setProbes({});
        // Having no probe connected is a success with an empty list, so callers must tell it from
        // a failure by the return value.
        QVERIFY(StLinkRunner::listProbes(ProgrammerStandin::program(), probes, &error));
        QVERIFY(probes.isEmpty());

        // A listing cut short by a crash is no list.
        standin.setProbes({{"066DFF485457", "V2J37M26", "NUCLEO-F401RE"}});
        standin.setScenario("list", "crash");
        QVERIFY(!StLinkRunner::listProbes(ProgrammerStandin::program(), probes, &error));
        QVERIFY(probes.isEmpty());
        QCOMPARE(error, QString::fromUtf8("STM32_Programmer_CLI bị dừng đột ngột"));
    }

    void listProbesCannotStart()
    {
        QTemporaryDir dir;
        // One entry is put in beforehand, so the check below proves that a failed start clears the
        // list as well.
        QList<StLinkProbeInfo> probes{StLinkProbeInfo()};
        QString error;
        QVERIFY(!StLinkRunner::listProbes(dir.filePath("none"), probes, &error));
        QVERIFY(probes.isEmpty());
        QVERIFY(error.startsWith(QString::fromUtf8("Không chạy được %1: ").arg(dir.filePath("none"))));
    }
};

QTEST_GUILESS_MAIN(TestStLinkRunner)
#include "tst_stlinkrunner.moc"
