/*
 * Checks the text form of a reset sequence, a list of steps that set DTR, set RTS or wait, from
 * parsing through printing to running. The table-driven cases compare the parsed steps, the
 * printed form and the error text; the preset cases go on to parse the text they get back and run
 * it. Runs go to a ScriptedTransport, whose event list shows which line changes were asked for and
 * in what order. Each test builds its own sequence and port, so none depends on another having
 * run.
 */
#include "ResetSequence.h"

#include "ScriptedTransport.h"

#include <QElapsedTimer>
#include <QtTest>

using Step = ResetSequence::Step;
using Steps = QList<ResetSequence::Step>;
// Lets step lists travel through the QVariant columns of the data tables.
Q_DECLARE_METATYPE(Steps)

class TestResetSequence : public QObject
{
    Q_OBJECT

private slots:
    void parseValid_data();
    void parseValid();
    void parseInvalid_data();
    void parseInvalid();
    void failureKeepsAcceptedSteps();
    void emptySequenceRunsWithoutPort();
    void presets_data();
    void presets();
    void unknownPresetLeavesOutputs();
    void runKeepsGoingAfterFailedLine();
};

void TestResetSequence::parseValid_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QString>("printed");
    QTest::newRow("empty") << QString() << Steps{} << "none";
    QTest::newRow("NONE with blanks") << "  NONE " << Steps{} << "none";
    QTest::newRow("none") << "none" << Steps{} << "none";
    // Case and the blanks around a piece are lost on the way in, so the printed form is the
    // canonical one and not a copy of the input.
    QTest::newRow("case and blanks") << "DTR=1, W100 ,rts=0" << Steps{{Step::Dtr, 1}, {Step::Wait, 100}, {Step::Rts, 0}}
                                     << "dtr=1,w100,rts=0";
    // The text splits into four pieces, two of them empty; the empty ones are skipped, not
    // refused.
    QTest::newRow("empty pieces") << "dtr=1,,w50," << Steps{{Step::Dtr, 1}, {Step::Wait, 50}} << "dtr=1,w50";
    // Both ends of the accepted range, 0 and 10000 ms. The invalid table holds the nearest values
    // outside it that it tests, w-5 and w10001.
    QTest::newRow("wait bounds") << "w0,w10000" << Steps{{Step::Wait, 0}, {Step::Wait, 10000}} << "w0,w10000";
    QTest::newRow("direct preset text") << "rts=0,dtr=1,w100,dtr=0,w100"
                                        << Steps{{Step::Rts, 0}, {Step::Dtr, 1}, {Step::Wait, 100}, {Step::Dtr, 0},
                                                 {Step::Wait, 100}}
                                        << "rts=0,dtr=1,w100,dtr=0,w100";
}

void TestResetSequence::parseValid()
{
    QFETCH(QString, text);
    QFETCH(Steps, steps);
    QFETCH(QString, printed);
    ResetSequence seq;
    seq.steps.append({Step::Dtr, 1}); // parse starts from an empty list
    // Success must not write to the error text, and a marker value shows it if it does.
    QString err = QStringLiteral("untouched");
    QVERIFY(ResetSequence::parse(text, seq, &err));
    QCOMPARE(err, QStringLiteral("untouched"));
    QCOMPARE(seq.steps, steps);
    QCOMPARE(seq.toString(), printed);
    // Printing and parsing again must give the same steps. For an empty list this goes through the
    // word none.
    ResetSequence again;
    QVERIFY(ResetSequence::parse(seq.toString(), again));
    QCOMPARE(again.steps, steps);
}

void TestResetSequence::parseInvalid_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    // In this table a piece that begins with w gets the wait message and the others get the step
    // message. The message names the trimmed, lower-cased piece that failed, not the whole text.
    const QString waitText = QStringLiteral("Bước chờ không hợp lệ: '%1'");
    const QString stepText = QStringLiteral("Bước không hợp lệ: '%1' (dùng dtr=0|1, rts=0|1, w<ms>)");
    QTest::newRow("w alone") << "w" << waitText.arg("w");
    QTest::newRow("negative") << "w-5" << waitText.arg("w-5");
    QTest::newRow("too long") << "w10001" << waitText.arg("w10001");
    QTest::newRow("letters") << "wabc" << waitText.arg("wabc");
    // Does not fit a 32-bit int, so it must be refused and not wrapped into the allowed range.
    QTest::newRow("beyond int") << "w99999999999" << waitText.arg("w99999999999");
    QTest::newRow("upper-cased piece is named lower") << "dtr=1, W5X " << waitText.arg("w5x");
    // Blanks are dropped around a piece but not inside it.
    QTest::newRow("blanks around equals") << "dtr = 1" << stepText.arg("dtr = 1");
    QTest::newRow("level 2") << "dtr=2" << stepText.arg("dtr=2");
    QTest::newRow("other line") << "cts=1" << stepText.arg("cts=1");
    QTest::newRow("two equals") << "dtr=1=0" << stepText.arg("dtr=1=0");
    QTest::newRow("no equals") << "rts" << stepText.arg("rts");
    QTest::newRow("empty level") << "rts=" << stepText.arg("rts=");
}

void TestResetSequence::parseInvalid()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    ResetSequence seq;
    QString err;
    QVERIFY(!ResetSequence::parse(text, seq, &err));
    QCOMPARE(err, error);
    // The error pointer may be null; the result must be the same.
    QVERIFY(!ResetSequence::parse(text, seq, nullptr));
}

void TestResetSequence::failureKeepsAcceptedSteps()
{
    ResetSequence seq;
    // Steps are appended up to the bad piece: dtr=1 and w10 stay, rts=1 behind it is not added. A
    // caller has to check the result, since the list alone looks like a valid shorter sequence.
    QVERIFY(!ResetSequence::parse(QStringLiteral("dtr=1,w10,bad,rts=1"), seq));
    QCOMPARE(seq.steps, (Steps{{Step::Dtr, 1}, {Step::Wait, 10}}));
}

void TestResetSequence::emptySequenceRunsWithoutPort()
{
    ResetSequence seq;
    QVERIFY(ResetSequence::parse(QStringLiteral("none"), seq));
    ScriptedTransport port;
    // An empty sequence asks nothing of the port, so it succeeds even on a closed one.
    port.opened = false;
    QVERIFY(seq.run(port));
    QVERIFY(port.events.isEmpty());
    QCOMPARE(seq.toString(), QStringLiteral("none"));
}

void TestResetSequence::presets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("enter");
    QTest::addColumn<QString>("exit");
    QTest::addColumn<QStringList>("enterLines");
    // The least run time, which is the sum of the waits: w100 twice gives 200. Waits leave no
    // entry in enterLines.
    QTest::addColumn<int>("enterMs");
    QTest::newRow("none") << "none" << QString() << QString() << QStringList{} << 0;
    QTest::newRow("Direct") << "Direct" << "rts=0,dtr=1,w100,dtr=0,w100" << "rts=1,dtr=1,w100,dtr=0,w50"
                            << QStringList{"RTS=0", "DTR=1", "DTR=0"} << 200;
    // The same steps and waits as the direct preset with each level flipped. The odd case of the
    // names shows that case does not matter.
    QTest::newRow("INVERTED") << "INVERTED" << "rts=1,dtr=0,w100,dtr=1,w100" << "rts=0,dtr=0,w100,dtr=1,w50"
                              << QStringList{"RTS=1", "DTR=0", "DTR=1"} << 200;
}

void TestResetSequence::presets()
{
    QFETCH(QString, name);
    QFETCH(QString, enter);
    QFETCH(QString, exit);
    QFETCH(QStringList, enterLines);
    QFETCH(int, enterMs);
    // Old text must be replaced even by the preset none, whose two outputs are empty.
    QString gotEnter = QStringLiteral("old");
    QString gotExit = QStringLiteral("old");
    QVERIFY(ResetSequence::preset(name, gotEnter, gotExit));
    QCOMPARE(gotEnter, enter);
    QCOMPARE(gotExit, exit);

    ResetSequence seq;
    QVERIFY(ResetSequence::parse(gotEnter, seq));
    ScriptedTransport port;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(seq.run(port));
    // A busy machine can stretch a wait, so there is a lower bound but no upper one.
    QVERIFY(timer.elapsed() >= enterMs);
    QCOMPARE(port.events, enterLines);
}

void TestResetSequence::unknownPresetLeavesOutputs()
{
    QString enter = QStringLiteral("e");
    QString exit = QStringLiteral("x");
    // A sequence text is not a preset name, and neither is an empty string. Both must leave the
    // outputs as they were.
    QVERIFY(!ResetSequence::preset(QStringLiteral("dtr=1,w200,dtr=0"), enter, exit));
    QVERIFY(!ResetSequence::preset(QString(), enter, exit));
    QCOMPARE(enter, QStringLiteral("e"));
    QCOMPARE(exit, QStringLiteral("x"));
}

void TestResetSequence::runKeepsGoingAfterFailedLine()
{
    ResetSequence seq;
    QVERIFY(ResetSequence::parse(QStringLiteral("dtr=1,w1,rts=1,dtr=0"), seq));
    ScriptedTransport port;
    port.failDtr = true;
    // The refused DTR=1 does not stop the run: RTS=1 and DTR=0 still reach the port, and the
    // failure shows in the result. The port records refused calls too, hence three events.
    QVERIFY(!seq.run(port));
    QCOMPARE(port.events, (QStringList{"DTR=1", "RTS=1", "DTR=0"}));
    port.events.clear();
    port.failDtr = false;
    port.failRts = true;
    QVERIFY(!seq.run(port));
    QCOMPARE(port.events.size(), 3);
    port.failRts = false;
    // A failed run leaves nothing behind in the sequence, so the same object succeeds once the
    // port does.
    QVERIFY(seq.run(port));
}

QTEST_GUILESS_MAIN(TestResetSequence)
#include "tst_resetsequence.moc"
