// The test-only engine runner: one output line per signal, the exit status
// of the last line, lines from the arguments or from standard input.

#include <QProcess>
#include <QTest>

class TestEngineRunner : public QObject
{
    Q_OBJECT

private slots:
    void run_data();
    void run();
};

// An output line is a signal name and its arguments, separated by tabs. A tab, newline or
// backslash inside an argument is escaped, so one signal stays one line: a command posted with a
// real tab comes back with a backslash and a t in commandFinished.
void TestEngineRunner::run_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("output");
    QTest::addColumn<int>("exitCode");

    // The exit code is that of the last command, so two successes followed by an unknown command
    // give 1. The log echo shows the tab as a space, while commandFinished returns the text as
    // posted.
    QTest::newRow("lines as arguments")
        << QStringList{"sleep 0", "help\tsleep", "nosuch\\x"} << QByteArray()
        << QStringList{"busyChanged\t1",
                       "logMessage\t4\t> sleep 0",
                       "busyChanged\t0",
                       "commandFinished\tsleep 0\t0",
                       "busyChanged\t1",
                       "logMessage\t4\t> help sleep",
                       "logMessage\t5\tsleep <ms>\\n  Chờ (dùng trong script)",
                       "busyChanged\t0",
                       "commandFinished\thelp\\tsleep\t0",
                       "busyChanged\t1",
                       "logMessage\t4\t> nosuch\\\\x",
                       "logMessage\t3\tLệnh không tồn tại: 'nosuch\\\\x'. Gõ 'help' để xem danh sách.",
                       "busyChanged\t0",
                       "commandFinished\tnosuch\\\\x\t1"}
        << 1;

    QTest::newRow("English catalogue")
        << QStringList{"--lang", "en", "help nothing"} << QByteArray()
        << QStringList{"busyChanged\t1", "logMessage\t4\t> help nothing", "logMessage\t3\tNo command 'nothing'",
                       "logMessage\t2\tUsage: help [lệnh]", "busyChanged\t0", "commandFinished\thelp nothing\t1"}
        << 1;

    QTest::newRow("disconnected state")
        << QStringList{"disconnect"} << QByteArray()
        << QStringList{"busyChanged\t1", "logMessage\t4\t> disconnect", "connectionChanged\t0\t\t\t0x00000000\t0",
                       "logMessage\t1\tĐã đóng cổng", "busyChanged\t0", "commandFinished\tdisconnect\t0"}
        << 0;

    // Each line gets its own cancel time: the first two finish before theirs,
    // the third sleeps until it is cancelled.
    QTest::newRow("cancel after each line is posted")
        << QStringList{"--cancel-after", "1000", "sleep 600", "sleep 700", "sleep 30000"} << QByteArray()
        << QStringList{"busyChanged\t1", "logMessage\t4\t> sleep 600", "busyChanged\t0",
                       "commandFinished\tsleep 600\t0", "busyChanged\t1", "logMessage\t4\t> sleep 700",
                       "busyChanged\t0", "commandFinished\tsleep 700\t0", "busyChanged\t1",
                       "logMessage\t4\t> sleep 30000", "busyChanged\t0", "commandFinished\tsleep 30000\t6"}
        << 6;

    // Three lines come in: the carriage return before a newline is dropped, and the empty line
    // still runs as a command, with busy on and off and status 0 but no echo.
    QTest::newRow("lines from standard input")
        << QStringList{} << QByteArray("sleep 0\r\n\nhelp x\n")
        << QStringList{"busyChanged\t1", "logMessage\t4\t> sleep 0", "busyChanged\t0",
                       "commandFinished\tsleep 0\t0", "busyChanged\t1", "busyChanged\t0", "commandFinished\t\t0",
                       "busyChanged\t1", "logMessage\t4\t> help x", "logMessage\t3\tKhông có lệnh 'x'",
                       "logMessage\t2\tCú pháp: help [lệnh]", "busyChanged\t0", "commandFinished\thelp x\t1"}
        << 1;

    QTest::newRow("empty standard input") << QStringList{} << QByteArray() << QStringList{} << 0;

    // A bad option ends the runner with 64 and nothing on standard output, so no command has
    // begun.
    QTest::newRow("option without value") << QStringList{"--cancel-after"} << QByteArray() << QStringList{} << 64;
    QTest::newRow("unknown catalogue") << QStringList{"--lang", "xx", "help"} << QByteArray() << QStringList{}
                                       << 64;
}

void TestEngineRunner::run()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, output);
    QFETCH(int, exitCode);

    QProcess runner;
    runner.start(QStringLiteral(KORVANE_BIN_DIR "/engine_runner"), arguments);
    QVERIFY2(runner.waitForStarted(), qPrintable(runner.errorString()));
    runner.write(input);
    // End of input tells the runner that no more lines follow; without it a row that passes no
    // arguments would wait until the timeout.
    runner.closeWriteChannel();
    // Longer than the slowest row can sleep: if cancelling failed, its three sleeps would add up
    // to 31.3 s, and the row would fail on its output and not on this wait.
    QVERIFY(runner.waitForFinished(60000));
    // The exit code has a meaning only after a normal exit, so a crash is ruled out first.
    QCOMPARE(runner.exitStatus(), QProcess::NormalExit);

    QString text = QString::fromUtf8(runner.readAllStandardOutput());
    QStringList lines;
    // Splitting an empty string gives one empty entry, not an empty list, and a final newline
    // would add an empty entry too. The guard and the chop let a silent run compare equal to an
    // empty list.
    if (!text.isEmpty()) {
        QVERIFY(text.endsWith(QLatin1Char('\n')));
        text.chop(1);
        lines = text.split(QLatin1Char('\n'));
    }
    QCOMPARE(lines, output);
    QCOMPARE(runner.exitCode(), exitCode);
}

QTEST_GUILESS_MAIN(TestEngineRunner)
#include "tst_engine_runner.moc"
