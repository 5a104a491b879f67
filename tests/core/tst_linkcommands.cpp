/*
 * Runs command lines through CommandEngine::execute and checks the return code, the emitted
 * signals and, for connect, the arguments the programmer was started with. ProgrammerStandin takes
 * the place of the real programmer, and its probes or scenario are set before the command that
 * should see them. The spy or SignalLog is attached before execute(), since it has to record what
 * that call emits. Error texts are compared in the user's language, so a change of wording in the
 * engine has to be repeated here.
 */
#include "CommandEngine.h"
#include "PortEnumerator.h"
#include "ProgrammerStandin.h"
#include "SignalLog.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The engine's log lines as "level|text", the command echo left out.
QStringList logLines(const QSignalSpy &spy)
{
    // The level is filled in first and the text last, so a %1 or %2 inside the text is not taken
    // for a place marker.
    QStringList lines;
    for (const QList<QVariant> &args : spy) {
        // Level 4 is the echo. Everything else stays in, mainly 5 for output and 3 for errors, so
        // an unexpected line makes the list comparison fail.
        if (args.at(0).toInt() != 4)
            lines << QStringLiteral("%1|%2").arg(args.at(0).toInt()).arg(args.at(1).toString());
    }
    return lines;
}

} // namespace

// Each test function builds its own engine, and QTest calls the function anew for each data row,
// so no link carries over from one case to the next.
class TestLinkCommands : public QObject
{
    Q_OBJECT

private slots:
    void connectStLink_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("args"); // the programmer's arguments; empty: not run
        QTest::addColumn<QString>("error");    // the level-3 line; empty: none

        const QStringList plain{"-c", "port=SWD"};
        QTest::newRow("defaults") << "connect stlink" << 0 << plain << "";
        QTest::newRow("options in any case, reset none is sw")
            << "connect ST-Link --freq 4000 --mode UR --reset none" << 0
            << QStringList{"-c", "port=SWD", "freq=4000", "mode=UR"} << "";
        // Values are translated rather than passed through: hotplug becomes HOTPLUG and HW becomes
        // HWrst. An option that is not given, here the frequency, adds no argument.
        QTest::newRow("hotplug, hardware reset, serial")
            << "connect SWD --mode hotplug --reset HW --sn 066DFF485457725187092515" << 0
            << QStringList{"-c", "port=SWD", "mode=HOTPLUG", "reset=HWrst", "sn=066DFF485457725187092515"} << "";
        // 24000 and 5 are the accepted ends of the range; the rows with 24001 and 4 further down
        // show the next values being refused.
        QTest::newRow("highest frequency") << "connect stlink --freq 24000" << 0
                                           << QStringList{"-c", "port=SWD", "freq=24000"} << "";
        QTest::newRow("lowest frequency") << "connect stlink --freq=5" << 0 << QStringList{"-c", "port=SWD", "freq=5"}
                                          << "";
        // The suffix counts in units of 1024, so 4K is 4 * 1024 = 4096 and not 4000.
        QTest::newRow("frequency with suffix") << "connect stlink --freq 4K" << 0
                                               << QStringList{"-c", "port=SWD", "freq=4096"} << "";
        // The option is present but has no value. That counts as the default and is not refused
        // like the word both below.
        QTest::newRow("empty reset is sw") << "connect stlink --reset=" << 0 << plain << "";
        QTest::newRow("frequency too low") << "connect swd --freq 4" << 1 << QStringList{}
                                           << QString::fromUtf8("Tần số SWD không hợp lệ: 4 (kHz)");
        QTest::newRow("frequency too high") << "connect swd --freq 24001" << 1 << QStringList{}
                                            << QString::fromUtf8("Tần số SWD không hợp lệ: 24001 (kHz)");
        // The error quotes the option as typed, so text that is no number still appears in the
        // message.
        QTest::newRow("frequency not a number") << "connect swd --freq=fast" << 1 << QStringList{}
                                                << QString::fromUtf8("Tần số SWD không hợp lệ: fast (kHz)");
        QTest::newRow("bad mode") << "connect stlink --mode reset" << 1 << QStringList{}
                                  << QString::fromUtf8("--mode phải là normal|ur|hotplug");
        QTest::newRow("bad reset") << "connect stlink --reset both" << 1 << QStringList{}
                                   << QString::fromUtf8("Với stlink, --reset phải là sw|hw");
    }

    void connectStLink()
    {
        QFETCH(QString, line);
        QFETCH(int, result);
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        ProgrammerStandin standin;
        standin.install();
        CommandEngine engine;
        SignalLog signals_(&engine);
        // The quotes keep a program path that contains blanks together as one option value.
        QCOMPARE(engine.execute(line + QStringLiteral(" --programmer \"%1\"").arg(ProgrammerStandin::program())),
                 result);

        // There is one argument list per start of the programmer. A refused option must lead to no
        // start, and an accepted line to exactly one, so a needless second start fails too.
        const QList<QStringList> runs = standin.runs();
        QCOMPARE(runs.isEmpty(), args.isEmpty());
        if (!args.isEmpty())
            QCOMPARE(runs, QList<QStringList>{args});
        QStringList errors;
        // A message is the level, a tab and the text, so mid(2) removes the one-digit level and
        // the tab.
        for (const QString &m : signals_.messages()) {
            if (m.startsWith("3\t"))
                errors << m.mid(2);
        }
        // The whole list is compared: a successful row must log no error, and a refused one
        // exactly one.
        QCOMPARE(errors, error.isEmpty() ? QStringList{} : QStringList{error});
        const QStringList connection = signals_.only("connectionChanged");
        if (result == 0) {
            QCOMPARE(connection.size(), 1);
            // Only the two ends of the line are compared, which leaves the text after "Chip: "
            // open.
            QVERIFY(connection.first().startsWith("connectionChanged\t1\tST-Link (SWD)\tChip: "));
            QVERIFY(connection.first().endsWith("\t0x08000000\t1024"));
        } else {
            QVERIFY(connection.isEmpty());
        }
    }

    // A refused option leaves the current link alone; a failed connect
    // leaves the new, unconnected back-end installed.
    void connectFailureAndValidation()
    {
        ProgrammerStandin standin;
        standin.install();
        CommandEngine engine;
        SignalLog signals_(&engine);
        const QString programmer = QStringLiteral(" --programmer \"%1\"").arg(ProgrammerStandin::program());
        QCOMPARE(engine.execute("connect stlink" + programmer), 0);
        // 1 is below the lowest accepted frequency, 5, so the command returns 1. The info after it
        // still returns 0, which shows that the first link survived.
        QCOMPARE(engine.execute("connect stlink --freq 1" + programmer), 1);
        QCOMPARE(engine.execute("info"), 0);

        // Set after the first connect, so that one succeeds and the next one fails.
        standin.setScenario("connect", "no-probe");
        // Takes out what the earlier commands logged; otherwise the connectionChanged of the first
        // connect would be in the list compared below.
        signals_.take();
        // 2 stands for an operation that failed, as opposed to 1 for a refused option.
        QCOMPARE(engine.execute("connect stlink" + programmer), 2);
        QCOMPARE(signals_.only("connectionChanged"), QStringList{"connectionChanged\t0\t\t\t0x00000000\t0"});
        QVERIFY(signals_.messages().contains(QString::fromUtf8("3\tNo debug probe detected. - kiểm tra ST-LINK đã cắm "
                                                               "và không bị chương trình khác (CubeIDE, OpenOCD) chiếm")));
        // The same command returned 0 before, so 2 here shows that the old link was not kept.
        QCOMPARE(engine.execute("info"), 2);
    }

    void ports_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("ports") << "ports";
        QTest::newRow("ports --native lists the same") << "ports --native";
    }

    // Whatever this machine has, "ports" prints exactly the sorted descriptions.
    void ports()
    {
        QFETCH(QString, line);
        // The expected list comes from PortEnumerator itself, so the test covers the order and
        // format of the output, not whether the ports are found correctly.
        QList<PortEntry> expected = PortEnumerator::nativePorts();
        PortEnumerator::sortNatural(expected);
        QStringList described;
        for (const PortEntry &p : expected)
            described << PortEnumerator::describe(p);

        CommandEngine engine;
        QSignalSpy log(&engine, &CommandEngine::logMessage);
        QCOMPARE(engine.execute(line), 0);
        const QString text = expected.isEmpty() ? QString::fromUtf8("Không tìm thấy cổng serial nào")
                                                : described.join('\n');
        // All ports go into one level 5 message joined by newlines, so the log has a single entry
        // however many there are. Having none is not an error either.
        QCOMPARE(logLines(log), QStringList{"5|" + text});
    }

    void probesListsEveryProbe()
    {
        ProgrammerStandin standin;
        standin.install();
        // The third field comes as a board name, as two hyphens and as an empty string. The log
        // shows brackets for the first alone, while the signal passes all three on unchanged, as
        // in "49FF6E064989|V2J29S7|".
        standin.setProbes({{"066DFF485457", "V2J37M26", "NUCLEO-F401RE"},
                           {"0035003F3133", "V3J7M2", "--"},
                           {"49FF6E064989", "V2J29S7", QString()}});

        CommandEngine engine;
        QSignalSpy log(&engine, &CommandEngine::logMessage);
        QSignalSpy listed(&engine, &CommandEngine::probesListed);
        QCOMPARE(engine.execute(QStringLiteral("probes --programmer \"%1\"").arg(ProgrammerStandin::program())), 0);
        QCOMPARE(logLines(log), QStringList{QString::fromUtf8("5|ST-LINK đang cắm:\n"
                                                             "  SN 066DFF485457  FW V2J37M26  (NUCLEO-F401RE)\n"
                                                             "  SN 0035003F3133  FW V3J7M2\n"
                                                             "  SN 49FF6E064989  FW V2J29S7")});
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().first().toStringList(),
                 (QStringList{"066DFF485457|V2J37M26|NUCLEO-F401RE", "0035003F3133|V3J7M2|--", "49FF6E064989|V2J29S7|"}));
    }

    void probesNoneAttached()
    {
        ProgrammerStandin standin;
        standin.install();
        standin.setProbes({});
        CommandEngine engine;
        QSignalSpy log(&engine, &CommandEngine::logMessage);
        QSignalSpy listed(&engine, &CommandEngine::probesListed);
        QCOMPARE(engine.execute(QStringLiteral("probes --programmer=%1").arg(ProgrammerStandin::program())), 0);
        QCOMPARE(logLines(log), QStringList{QString::fromUtf8("5|Không tìm thấy ST-LINK nào")});
        // An empty result is still announced once, so a receiver of probesListed can tell that the
        // search has ended.
        QCOMPARE(listed.size(), 1);
        QVERIFY(listed.first().first().toStringList().isEmpty());
    }

    void probesFailures_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("errorStart");
        QTest::newRow("programmer not found") << false << QString::fromUtf8("Không tìm thấy ");
        QTest::newRow("programmer cannot run") << true << QString::fromUtf8("Không chạy được ");
    }

    // Both failures must return 2, log one error and still emit probesListed once with an empty
    // list.
    void probesFailures()
    {
        QFETCH(bool, exists);
        QFETCH(QString, errorStart);
        QTemporaryDir dir;
        const QString path = dir.filePath("STM32_Programmer_CLI");
        // An empty file is enough: the path exists but cannot be started, which separates the
        // second error from the first.
        if (exists) {
            QFile file(path); // a regular file that is not executable
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The search path is narrowed to the temporary directory and the variable removed, so a
        // programmer installed on this machine cannot be found instead.
        const QByteArray oldPath = qgetenv("PATH");
        const QByteArray oldVar = qgetenv("STM32_PROGRAMMER_CLI");
        qputenv("PATH", dir.path().toLocal8Bit());
        qunsetenv("STM32_PROGRAMMER_CLI");

        CommandEngine engine;
        QSignalSpy log(&engine, &CommandEngine::logMessage);
        QSignalSpy listed(&engine, &CommandEngine::probesListed);
        // The result is stored and compared later. A failing QCOMPARE returns from the function at
        // once, which would leave the changed environment to the tests that follow.
        const int result = engine.execute(QStringLiteral("probes --programmer \"%1\"").arg(path));
        qputenv("PATH", oldPath);
        // qgetenv also gives an empty array for a variable that is not set, so one that was unset
        // stays unset.
        if (!oldVar.isEmpty())
            qputenv("STM32_PROGRAMMER_CLI", oldVar);

        QCOMPARE(result, 2);
        const QStringList lines = logLines(log);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith("3|" + errorStart), qPrintable(lines.first()));
        QCOMPARE(listed.size(), 1);
        QVERIFY(listed.first().first().toStringList().isEmpty());
    }
};

// Creates a QCoreApplication without a GUI, so the tests have an application object but need no
// display.
QTEST_GUILESS_MAIN(TestLinkCommands)
#include "tst_linkcommands.moc"
