// The log view: which levels show, in which colour, with which time stamp,
// and how text is kept as written.

#include "MainWindowTester.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextFragment>

namespace {

// logLines() is called for its effect, not its result: logged lines may still be waiting to be
// drawn, and the document's last block would then be an older one.
QTextBlock lastBlock(MainWindowTester &t)
{
    t.logLines();
    return t.logView()->document()->lastBlock();
}

// The colour of the block's text after the time stamp ("" for the normal colour).
QString bodyColour(const QTextBlock &block)
{
    // Walks the runs of equal format in the block until one reaches past the time stamp, and
    // answers with that run's colour.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        // The stamp is 12 characters and a blank. Fragment positions count from the start of the
        // document, so the block's own position has to be added.
        const int bodyStart = block.position() + 13; // after "HH:mm:ss.zzz "
        if (fragment.position() + fragment.length() <= bodyStart)
            continue;
        const QTextCharFormat format = fragment.charFormat();
        // Asks for the property first, because an unset brush also has a colour and would pass for
        // black instead of the normal colour.
        return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color().name() : QString();
    }
    // No text after the stamp. The answer matches none of the expected colours, so the comparison
    // fails instead of passing as normal.
    return QStringLiteral("?");
}

// Relies on the stamp being the first fragment, so the block must not be empty.
QString stampColour(const QTextBlock &block)
{
    return block.begin().fragment().charFormat().foreground().color().name();
}

// Logs the numbers from up to but not including to, then has them drawn.
void logNumbers(MainWindowTester &t, int from, int to)
{
    for (int i = from; i < to; ++i)
        t.w()->onLog(1, QString::number(i));
    t.logLines();
}

} // namespace

// Feeds lines to the window's onLog slot and checks the text document and scroll position that
// result. Logged lines may wait before they reach the view, so the tests either ask for them
// through the tester, which has them drawn, or let the event loop run. The view holds at most 5000
// blocks, one for each logged line, and the tests on flooding and scrolling build on that.
class tst_LogView : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSettings::clear(); }

    void levels_data();
    void levels();
    void timeStamp();
    void textKeepsItsShape();
    void keepsLastBlocks();
    void floodKeepsNewestLines();
    void clearDropsPendingLines();
    void followsAcrossLayoutChanges_data();
    void followsAcrossLayoutChanges();

private:
    TestSettings settings;
};

// Traces are hidden by length, with 400 characters the last that shows, while information of 2000
// still does. Echoes are left out at any length tried here, and a level the view does not know
// shows in the normal colour. The colour of a hidden row is never compared.
void tst_LogView::levels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("colour");

    QTest::newRow("trace") << 0 << 20 << true << "#6b7078";
    QTest::newRow("trace of 400") << 0 << 400 << true << "#6b7078";
    QTest::newRow("trace of 401") << 0 << 401 << false << "";
    QTest::newRow("information") << 1 << 20 << true << "";
    QTest::newRow("long information") << 1 << 2000 << true << "";
    QTest::newRow("warning") << 2 << 20 << true << "#a85d00";
    QTest::newRow("error") << 3 << 20 << true << "#c62828";
    QTest::newRow("echo") << 4 << 20 << false << "";
    QTest::newRow("command output") << 5 << 20 << true << "";
    QTest::newRow("unknown level") << 9 << 20 << true << "";
}

void tst_LogView::levels()
{
    QFETCH(int, level);
    QFETCH(int, length);
    QFETCH(bool, shown);
    QFETCH(QString, colour);

    MainWindowTester t;
    // Gives the list a last entry even when the line under test is hidden.
    t.w()->onLog(1, QStringLiteral("before"));
    const QString text = QString(length, QLatin1Char('x'));
    t.w()->onLog(level, text);

    const QStringList texts = t.logTexts();
    QCOMPARE(texts.last() == text, shown);
    if (!shown)
        return;
    const QTextBlock block = lastBlock(t);
    QCOMPARE(stampColour(block), QStringLiteral("#80868f"));
    QCOMPARE(bodyColour(block), colour);
}

void tst_LogView::timeStamp()
{
    MainWindowTester t;
    // The stamp must fall between two clock readings taken around the call, with a millisecond of
    // slack on either side.
    const QTime before = QTime::currentTime();
    t.w()->onLog(1, QStringLiteral("hello"));
    const QTime after = QTime::currentTime();

    const QString line = t.logLines().last();
    static const QRegularExpression form(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d) hello$"));
    const QRegularExpressionMatch m = form.match(line);
    QVERIFY2(m.hasMatch(), qPrintable(line));
    const QTime stamp = QTime::fromString(m.captured(1), QStringLiteral("HH:mm:ss.zzz"));
    QVERIFY(stamp >= before.addMSecs(-1) && stamp <= after.addMSecs(1));
}

void tst_LogView::textKeepsItsShape()
{
    MainWindowTester t;
    t.w()->onLog(1, QStringLiteral("a  b\nc <d> & e   f"));
    // Cuts the time stamp off at the first plain blank. Non-breaking blanks do not count as
    // separators, so the text's own spacing survives.
    const QString line = t.logLines().last().section(QLatin1Char(' '), 1);
    const QChar nbsp(0x00A0);
    const QChar lineBreak(QChar::LineSeparator);
    // Two blanks stay two (non-breaking) blanks, the continuation line is
    // indented by two, markup shows literally, the odd blank of three stays plain.
    const QString expected = QStringLiteral("a") + nbsp + nbsp + QStringLiteral("b") + lineBreak + nbsp + nbsp
        + QStringLiteral("c <d> & e") + nbsp + nbsp + QStringLiteral(" f");
    QCOMPARE(line, expected);
    // The line break inside the text is a line separator, not a new block, so a message of two
    // lines still counts once towards the limit on blocks.
    QCOMPARE(t.logView()->document()->blockCount(), 1);
}

// Also while the oldest lines drop off the top, the view shows the newest.
void tst_LogView::keepsLastBlocks()
{
    MainWindowTester t;
    t.w()->show();
    for (int i = 0; i < 5003; ++i) {
        t.w()->onLog(1, QString::number(i));
        // Draws in several batches, so that the limit is reached by adding to a filled view and
        // not in a single go.
        if (i % 1000 == 0)
            t.logLines();
    }
    const QStringList texts = t.logTexts();
    QCOMPARE(t.logView()->document()->blockCount(), 5000);
    // 5003 lines into 5000 blocks: 0, 1 and 2 are gone.
    QCOMPARE(texts.first(), QStringLiteral("3"));
    QCOMPARE(texts.last(), QStringLiteral("5002"));
    // The view is full now, so each of these lines pushes one off the top as it is drawn, which
    // must not move the view away from the end.
    for (int i = 5003; i < 5010; ++i) {
        t.w()->onLog(1, QString::number(i));
        t.logLines();
    }
    MainWindowTester::settle();
    QCOMPARE(t.logLineShown(true), QStringLiteral("5009"));
}

// Lines arriving faster than the view draws them: what the view ends with is
// the newest lines in order, none lost among those it keeps.
void tst_LogView::floodKeepsNewestLines()
{
    MainWindowTester t;
    // The loop never returns to the event loop, so lines pile up faster than timed drawing could
    // take them.
    for (int i = 0; i < 20000; ++i)
        t.w()->onLog(0, QString::number(i));
    // Reads the document itself while the event loop runs, leaving the drawing to the window.
    QTRY_COMPARE(t.logView()->document()->lastBlock().text().section(QLatin1Char(' '), 1), QStringLiteral("19999"));
    const QStringList texts = t.logTexts();
    QCOMPARE(texts.size(), 5000);
    // 20000 - 5000 = 15000 is the oldest line kept; comparing each one shows gaps and swapped
    // lines.
    for (int i = 0; i < texts.size(); ++i)
        QCOMPARE(texts.at(i), QString::number(15000 + i));
}

void tst_LogView::clearDropsPendingLines()
{
    MainWindowTester t;
    t.w()->onLog(1, QStringLiteral("drawn"));
    t.logLines();
    // Not asked for before the clear, so this line may still be waiting; clearing must drop it
    // too, or it would turn up ahead of "after".
    t.w()->onLog(1, QStringLiteral("pending"));
    t.clearLogAction()->trigger();
    QVERIFY(t.logTexts().isEmpty());
    t.w()->onLog(1, QStringLiteral("after"));
    QCOMPARE(t.logTexts(), QStringList{QStringLiteral("after")});
}

// linesUp is taken off the scroll bar's maximum. One line short of the end still counts as
// following; 40 lines up, the reader's place must hold.
void tst_LogView::followsAcrossLayoutChanges_data()
{
    QTest::addColumn<int>("linesUp");
    QTest::addColumn<bool>("follows");

    QTest::newRow("at the end") << 0 << true;
    QTest::newRow("a line above the end") << 1 << true;
    QTest::newRow("scrolled back") << 40 << false;
}

// The connection label grows on Connect and shrinks on Disconnect, and the
// log view with it, while lines come in.
void tst_LogView::followsAcrossLayoutChanges()
{
    QFETCH(int, linesUp);
    QFETCH(bool, follows);

    MainWindowTester t;
    t.w()->resize(1280, 1000);
    t.w()->show();
    MainWindowTester::settle();
    logNumbers(t, 0, 100);
    MainWindowTester::settle();
    QCOMPARE(t.logLineShown(true), QStringLiteral("99"));

    QScrollBar *bar = t.logView()->verticalScrollBar();
    bar->setValue(bar->maximum() - linesUp);
    // The place to hold when not following: the top line shown, whatever is added below.
    const QString top = t.logLineShown(false);
    const int height = t.logView()->height();
    auto check = [&](const QString &last) {
        if (follows)
            QCOMPARE(t.logLineShown(true), last);
        else
            QCOMPARE(t.logLineShown(false), top);
    };

    t.connLabel()->setText(QStringLiteral("Chip: STM32F103\nBootloader: v2.2\nErase: Erase (0x43)\nFlash: 128 KB"));
    MainWindowTester::settle();
    // Makes sure the four-line label really took height from the view; otherwise the checks that
    // follow would not test a layout change.
    QVERIFY(t.logView()->height() < height);
    logNumbers(t, 100, 150);
    MainWindowTester::settle();
    check(QStringLiteral("149"));
    // A failed QCOMPARE inside the lambda leaves only the lambda, so the test has to stop itself
    // here.
    if (QTest::currentTestFailed())
        return;

    t.connLabel()->setText(QStringLiteral("Chưa kết nối"));
    MainWindowTester::settle();
    // The view has to regain its exact height, so both directions of the change are covered.
    QCOMPARE(t.logView()->height(), height);
    logNumbers(t, 150, 200);
    MainWindowTester::settle();
    check(QStringLiteral("199"));
}

QTEST_MAIN(tst_LogView)
#include "tst_logview.moc"
