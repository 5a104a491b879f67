// The engine runner driving the ST-LINK road against the stand-in programmer,
// with the fixture firmware and objcopy as the independent oracle.

#include "EngineRunner.h"
#include "ProgrammerStandin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <csignal>

namespace {

const QString kFixtures = QStringLiteral(KORVANE_FIXTURE_DIR);

RunnerResult runEngine(const QProcessEnvironment &env, const QString &workDir, const QStringList &args)
{
    return runEngineRunner(args, env, workDir, 60000);
}

// Gives the memory image of an ELF or Intel HEX file as objcopy sees it; with no input format
// objcopy detects the kind by itself. A missing tool, a failed run and an unreadable result all
// come back as an empty array, so a caller has to rule that out before it trusts a comparison.
QByteArray objcopyToBinary(const QString &input, const QString &inputFormat, const QString &workDir)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("arm-none-eabi-objcopy"));
    if (tool.isEmpty())
        return QByteArray();
    const QString out = QDir(workDir).filePath(QStringLiteral("objcopy.bin"));
    QStringList args;
    if (!inputFormat.isEmpty())
        args << QStringLiteral("-I") << inputFormat;
    args << QStringLiteral("-O") << QStringLiteral("binary") << input << out;
    if (QProcess::execute(tool, args) != 0)
        return QByteArray();
    QFile file(out);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Temporary folders differ between runs, so an argument with a slash keeps just its file name
// behind a fixed prefix: /tmp/abc/r0.bin and /tmp/xyz/r0.bin come out the same, while port=SWD
// stays as it is.
QStringList fileNamesReplaced(QStringList args)
{
    for (QString &a : args) {
        if (a.contains(QLatin1Char('/')))
            a = QStringLiteral("<tmp>/") + QFileInfo(a).fileName();
    }
    return args;
}

} // namespace

class TestStLinkEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void flashVerifyRead_data()
    {
        QTest::addColumn<QString>("found");
        QTest::newRow("--programmer") << "option";
        QTest::newRow("STM32_PROGRAMMER_CLI") << "variable";
        QTest::newRow("search path") << "path";
    }

    void flashVerifyRead()
    {
        QFETCH(QString, found);
        // The oracle is made from the ELF file while the engine is given the HEX file, so a
        // mistake in reading HEX can't be in both.
        const QByteArray firmware = objcopyToBinary(kFixtures + "/fw.elf", QString(), QDir::tempPath());
        QVERIFY2(!firmware.isEmpty(), "arm-none-eabi-objcopy makes the oracle");

        ProgrammerStandin standin;
        QProcessEnvironment env = standin.environment();
        // A variable inherited from the machine would otherwise take part in the rows that test
        // another way.
        env.remove("STM32_PROGRAMMER_CLI");
        QString connect = "connect stlink --freq 4000 --mode ur --reset hw";
        if (found == "option")
            connect += " --programmer \"" + ProgrammerStandin::program() + "\"";
        else if (found == "variable")
            env.insert("STM32_PROGRAMMER_CLI", ProgrammerStandin::program());
        else
            env.insert("PATH", ProgrammerStandin::folder() + QDir::listSeparator() + env.value("PATH"));

        const RunnerResult run = runEngine(env, standin.home(),
                                           {connect, "flash \"" + kFixtures + "/fw.hex\" --erase auto",
                                            "verify \"" + kFixtures + "/fw.hex\"", "read 0x08000000 4096 back.hex"});
        QCOMPARE(run.exitCode, 0);
        for (const QString &line : run.lines) {
            if (line.startsWith("commandFinished"))
                QVERIFY2(line.endsWith("\t0"), qPrintable(line));
        }
        QVERIFY(run.lines.contains(QString::fromUtf8("logMessage\t1\tNẠP THÀNH CÔNG")));
        // One comes from the flash command, which reads back what it wrote, and one from the
        // verify command.
        QCOMPARE(run.lines.count("logMessage\t1\tVerify OK"), 2);

        const QStringList link{"-c", "port=SWD", "freq=4000", "mode=UR", "reset=HWrst"};
        const QString size = QString::number(firmware.size());
        QList<QStringList> runs;
        for (const QStringList &args : standin.runs())
            runs << fileNamesReplaced(args);
        // Each entry is one start of the programmer: the bare connect, the erase of sector 0, the
        // download, a read back for flash, one for verify, then the read command. The download can
        // skip erasing because the run before it did that. The two read backs ask for the image
        // size, the last read for the 4096 bytes of the command.
        QCOMPARE(runs, (QList<QStringList>{link,
                                           link + QStringList{"-e", "0"},
                                           link + QStringList{"-d", "<tmp>/firmware.hex", "--skipErase"},
                                           link + QStringList{"-u", "0x08000000", size, "<tmp>/r0.bin"},
                                           link + QStringList{"-u", "0x08000000", size, "<tmp>/r0.bin"},
                                           link + QStringList{"-u", "0x08000000", "4096", "<tmp>/read.bin"}}));

        const QByteArray flash = standin.flash();
        QCOMPARE(flash.left(firmware.size()), firmware);
        // Past the image, up to 16 KiB, the flash has to read FF as erased flash does, so the
        // download wrote nothing there. The fixture must be shorter than 16 KiB for these sizes to
        // hold.
        QCOMPARE(flash.mid(firmware.size(), 16 * 1024 - firmware.size()),
                 QByteArray(16 * 1024 - firmware.size(), char(0xFF)));
        QCOMPARE(objcopyToBinary(standin.path("back.hex"), "ihex", standin.home()), flash.left(4096));
    }

    void flippedByteFailsVerify()
    {
        ProgrammerStandin standin;
        const QString connect = "connect stlink --programmer \"" + ProgrammerStandin::program() + "\"";
        const QString hex = "\"" + kFixtures + "/fw.hex\"";
        QCOMPARE(runEngine(standin.environment(), standin.home(), {connect, "flash " + hex}).exitCode, 0);

        QByteArray flash = standin.flash();
        const int at = 0x40;
        const char original = flash.at(at);
        // XOR with 0x10 turns one bit over, so the byte differs from the file whatever its value
        // was.
        flash[at] = char(original ^ 0x10);
        QVERIFY(standin.setFlash(flash));

        const RunnerResult run = runEngine(standin.environment(), standin.home(), {connect, "verify " + hex});
        QCOMPARE(run.exitCode, 4);
        // The quint8 casts keep a byte of 0x80 or more from being sign-extended into a longer
        // number, and the padding makes 0x0A come out as 0A.
        const QString mismatch = QString::fromUtf8("logMessage\t3\tVERIFY SAI tại 0x08000040: flash = 0x%1, file = 0x%2")
                                     .arg(QString::number(quint8(flash.at(at)), 16).toUpper().rightJustified(2, '0'),
                                          QString::number(quint8(original), 16).toUpper().rightJustified(2, '0'));
        QVERIFY2(run.lines.contains(mismatch), qPrintable(run.lines.join('\n')));
        QVERIFY(run.lines.last().endsWith("\t4"));
    }

    void cancelEndsHangingProgrammer()
    {
        ProgrammerStandin standin;
        standin.setScenario("download", "hang");
        const QString line = "connect stlink --programmer \"" + ProgrammerStandin::program() + "\"; flash \"" +
                             kFixtures + "/fw.hex\" --erase none";
        const RunnerResult run = runEngine(standin.environment(), standin.home(), {"--cancel-after", "1000", line});
        QCOMPARE(run.exitCode, 6);
        QVERIFY2(run.lines.contains(QString::fromUtf8("logMessage\t2\tGhi thất bại: Đã hủy bởi người dùng")),
                 qPrintable(run.lines.join('\n')));
        const QList<QStringList> runs = standin.runs();
        // With --erase none there is no erase, so the connect and the hanging download are the two
        // runs. The default link takes two arguments, -c and port=SWD, which puts -d at index 2.
        QCOMPARE(runs.size(), 2);
        QCOMPARE(runs.last().value(2), QString("-d"));
        const qint64 pid = standin.runPids().last();
        // Signal 0 only asks whether the pid exists. A killed process that nobody has waited for
        // would still exist, so ESRCH shows it was reaped too.
        QVERIFY2(::kill(pid_t(pid), 0) == -1 && errno == ESRCH, "the hanging programmer is gone");
    }

    void probesSignal()
    {
        ProgrammerStandin standin;
        standin.setProbes({{"066DFF485457", "V2J37M26", "NUCLEO-F401RE"}, {"0035003F3133", "V3J7M2", "--"}});
        QProcessEnvironment env = standin.environment();
        env.insert("STM32_PROGRAMMER_CLI", ProgrammerStandin::program());
        const RunnerResult run = runEngine(env, standin.home(), {"--lang", "en", "probes"});
        QCOMPARE(run.exitCode, 0);
        // The board name -- is left out of the readable text but kept in the probesListed fields.
        // A line break inside a message arrives as a backslash and an n, which keeps one event on
        // one line.
        QVERIFY(run.lines.contains("logMessage\t5\tConnected ST-LINK probes:\\n"
                                   "  SN 066DFF485457  FW V2J37M26  (NUCLEO-F401RE)\\n  SN 0035003F3133  FW V3J7M2"));
        QVERIFY(run.lines.contains("probesListed\t2\t066DFF485457|V2J37M26|NUCLEO-F401RE\t0035003F3133|V3J7M2|--"));
    }
};

QTEST_GUILESS_MAIN(TestStLinkEndToEnd)
#include "tst_stlinkendtoend.moc"
