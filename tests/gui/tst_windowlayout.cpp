// The main window's layout as the user sees it, with the program's
// stylesheet: where extra height goes, what a wheel turn over a choice does,
// and fields and choices wide enough for their texts.

#include "MainWindowTester.h"
#include "Theme.h"

#include <QAbstractSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWheelEvent>

namespace {

// The lookup goes by object name, and callers use the result unchecked, so the window must keep
// centralScroll as the name of this scroll area.
QScrollArea *page(MainWindowTester &t)
{
    return t.w()->findChild<QScrollArea *>(QStringLiteral("centralScroll"));
}

// One notch of the wheel over the middle of the widget.
void turnWheel(QWidget *widget, int notches)
{
    const QPointF local = QRectF(widget->rect()).center();
    // Qt counts 120 units of angle delta to a notch, negative towards the user: -1 gives -120,
    // which scrolls a page down or moves a combo to its next item. QApplication hands a wheel
    // event the widget ignores on to its parents, which is how a turn over a combo can reach the
    // page.
    QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// The width a line edit draws its text in, worked out as the line edit
// itself does before it decides to scroll its text.
int textRoom(const QLineEdit *edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->contentsRect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    constexpr int kTextMargin = 2;
    // The margin comes off both sides: a contents rectangle 100 pixels wide without text margins
    // leaves 96 for the text.
    return contents.marginsRemoved(edit->textMargins()).width() - 2 * kTextMargin;
}

// What the line edit needs to show the text whole, without scrolling it.
int textNeed(const QLineEdit *edit, const QString &text)
{
    const QFontMetrics metrics(edit->font());
    // A negative bearing means a glyph's ink reaches past its advance, so only negative bearings
    // add width. An advance of 80 with bearings of -1 and 2 needs 80 + 1 + 1 + 0 = 82.
    return metrics.horizontalAdvance(text) + 1 + qMax(0, -metrics.minLeftBearing())
        + qMax(0, -metrics.minRightBearing());
}

} // namespace

class tst_WindowLayout : public QObject
{
    Q_OBJECT

private slots:
    // The stylesheet changes fonts and padding, so it is applied once before the first window is
    // measured.
    void initTestCase() { Theme::apply(*qApp); }
    // Qt Test calls this before each data row too, so a row has to store the settings it needs
    // itself.
    void init() { TestSettings::clear(); }

    void extraHeightGoesToTheLog_data();
    void extraHeightGoesToTheLog();
    void wheelScrollsThePageNotTheChoice_data();
    void wheelScrollsThePageNotTheChoice();
    void focusedChoiceTakesTheWheel();
    void eraseChoicesFitAfterBoardSwitch();
    void addressFieldsShowTenHexCharacters_data();
    void addressFieldsShowTenHexCharacters();

private:
    TestSettings settings;
};

void tst_WindowLayout::extraHeightGoesToTheLog_data()
{
    QTest::addColumn<QString>("board");
    QTest::newRow("stm32") << "stm32";
    QTest::newRow("esp32") << "esp32";
}

void tst_WindowLayout::extraHeightGoesToTheLog()
{
    QFETCH(QString, board);

    MainWindowTester t;
    // The entry is found by its data rather than its label, so the test does not depend on the
    // language shown.
    t.boardCombo()->setCurrentIndex(t.boardCombo()->findData(board));
    auto *splitter = t.w()->findChild<QSplitter *>();
    QVERIFY(splitter);
    t.w()->resize(1280, 800);
    t.w()->show();
    MainWindowTester::settle();
    // Both heights are read only after the first layout has settled; they are the baseline for the
    // taller window.
    const int firmware = t.firmwareGroup()->height();
    const int bottom = splitter->height();

    t.w()->resize(1280, 1000);
    MainWindowTester::settle();
    QCOMPARE(t.firmwareGroup()->height(), firmware);
    const int gained = splitter->height() - bottom;
    // The window grew by 200 pixels. The firmware group must take none of it, and up to 40 may go
    // elsewhere: a splitter going from 300 to 460 passes, to 450 fails.
    QVERIFY2(gained >= 160, qPrintable(QStringLiteral("the memory view and log gained %1 of 200 pixels").arg(gained)));
}

void tst_WindowLayout::wheelScrollsThePageNotTheChoice_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("notches");

    // Each turned towards an item it could move to.
    QTest::newRow("erase") << "erase" << -1;
    QTest::newRow("after flashing") << "after" << -1;
    // Turning up moves a combo towards its first item. A combo already at the end it is turned to
    // would stay put even if it took the wheel, and the test would prove nothing.
    QTest::newRow("baud") << "baud" << 1;
}

void tst_WindowLayout::wheelScrollsThePageNotTheChoice()
{
    QFETCH(QString, choice);
    QFETCH(int, notches);

    // Stored before the window is constructed, so that the window starts with it; init() has just
    // cleared the store.
    QSettings().setValue(QStringLiteral("iface"), QStringLiteral("uart"));
    MainWindowTester t;
    t.w()->resize(1280, 600);
    t.w()->show();
    MainWindowTester::settle();
    QComboBox *combo = choice == QLatin1String("erase") ? t.eraseCombo()
        : choice == QLatin1String("after")              ? t.afterCombo()
                                                        : t.baudCombo();
    QVERIFY(combo->isVisible());
    QVERIFY(!combo->hasFocus());
    QScrollBar *scroll = page(t)->verticalScrollBar();
    QVERIFY2(scroll->maximum() > 0, "the page must scroll at this height");
    // Halfway down there is room to scroll both ways, so the same check serves rows that turn up
    // and rows that turn down.
    scroll->setValue(scroll->maximum() / 2);
    const int scrolled = scroll->value();
    const int index = combo->currentIndex();
    const QString text = combo->currentText();

    turnWheel(combo, notches);
    QCOMPARE(combo->currentIndex(), index);
    QCOMPARE(combo->currentText(), text);
    // A scroll bar's value grows downwards, so a turn towards the user must raise it.
    if (notches < 0)
        QVERIFY(scroll->value() > scrolled);
    else
        QVERIFY(scroll->value() < scrolled);
}

// Focus comes by a click or Tab, never by the wheel; with it the wheel
// works as usual.
void tst_WindowLayout::focusedChoiceTakesTheWheel()
{
    MainWindowTester t;
    t.w()->show();
    t.w()->activateWindow();
    // A widget reports focus only while its window is active, so the hasFocus() check below
    // depends on this wait.
    QVERIFY(QTest::qWaitForWindowActive(t.w()));
    QWidget *central = page(t)->widget();
    QList<QWidget *> choices;
    for (QComboBox *combo : central->findChildren<QComboBox *>())
        choices.append(combo);
    for (QAbstractSpinBox *spin : central->findChildren<QAbstractSpinBox *>())
        choices.append(spin);
    // An empty list would let the loop below pass without checking anything.
    QVERIFY(choices.contains(t.eraseCombo()));
    for (QWidget *widget : std::as_const(choices))
        QCOMPARE(widget->focusPolicy(), Qt::StrongFocus);

    t.eraseCombo()->setFocus(Qt::TabFocusReason);
    QVERIFY(t.eraseCombo()->hasFocus());
    // The first item is the known start; one notch down must then land on index 1.
    QCOMPARE(t.eraseCombo()->currentIndex(), 0);
    turnWheel(t.eraseCombo(), -1);
    QCOMPARE(t.eraseCombo()->currentIndex(), 1);
}

void tst_WindowLayout::eraseChoicesFitAfterBoardSwitch()
{
    MainWindowTester t;
    t.w()->resize(1280, 800);
    t.w()->show();
    MainWindowTester::settle();
    for (const char *board : {"esp32", "stm32"}) {
        t.boardCombo()->setCurrentIndex(t.boardCombo()->findData(QLatin1String(board)));
        MainWindowTester::settle();
        // A combo made afresh with the same items shows what they need.
        QComboBox fresh(t.eraseCombo()->parentWidget());
        // The copy has the same parent, so it inherits the same styling. It lives on the stack and
        // leaves the parent at the end of each round.
        for (int i = 0; i < t.eraseCombo()->count(); ++i)
            fresh.addItem(t.eraseCombo()->itemText(i));
        // The copy is never shown, so it is polished by hand; its size hint must include the
        // stylesheet's font and padding.
        fresh.ensurePolished();
        QVERIFY2(t.eraseCombo()->width() >= fresh.sizeHint().width(),
                 qPrintable(QStringLiteral("%1: %2 wide, its items need %3")
                                .arg(QLatin1String(board))
                                .arg(t.eraseCombo()->width())
                                .arg(fresh.sizeHint().width())));
    }
}

void tst_WindowLayout::addressFieldsShowTenHexCharacters_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");

    QTest::newRow("load address") << "load" << "0x08000000";
    QTest::newRow("load address, all F") << "load" << "0xFFFFFFFF";
    // An empty text leaves the field alone and measures its placeholder instead.
    QTest::newRow("memory address placeholder") << "memory" << "";
    QTest::newRow("memory address, all D") << "memory" << "0xDDDDDDDD";
}

void tst_WindowLayout::addressFieldsShowTenHexCharacters()
{
    QFETCH(QString, field);
    QFETCH(QString, text);

    MainWindowTester t;
    t.w()->resize(1280, 800);
    t.w()->show();
    MainWindowTester::settle();
    QLineEdit *edit = field == QLatin1String("load") ? t.loadAddrEdit() : t.memAddrEdit();
    if (!text.isEmpty())
        edit->setText(text);
    MainWindowTester::settle();
    const QString shown = text.isEmpty() ? edit->placeholderText() : text;
    // Ten is "0x" and eight digits. The check also stops a missing placeholder from passing as a
    // text that needs almost no room.
    QCOMPARE(shown.size(), 10);
    QVERIFY2(textRoom(edit) >= textNeed(edit, shown),
             qPrintable(QStringLiteral("%1 needs %2 pixels, the field has %3")
                            .arg(shown)
                            .arg(textNeed(edit, shown))
                            .arg(textRoom(edit))));
}

// This macro creates the QApplication that widgets need and that initTestCase() reaches as qApp.
QTEST_MAIN(tst_WindowLayout)
#include "tst_windowlayout.moc"
