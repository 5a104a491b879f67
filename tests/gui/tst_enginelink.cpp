// The slots that show the engine's signals: progress, busy state, outcome,
// loaded image and connection; and Cancel.

#include "MainWindowTester.h"

// Calls the main window's slots directly, as the engine's signals would, and reads the outcome
// back from the widgets through MainWindowTester. The tests build a window of their own, so widget
// state does not pass from one to the next. The busy state is the thread through most of them: it
// decides which buttons answer, when the cursor changes and when a stalled progress bar gets its
// figures back. Connection reports arriving in the middle of a busy period are the recurring edge
// case, because they set the same widgets again.
class tst_EngineLink : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so a choice stored by one
    // window cannot become the starting state of the next.
    void init() { TestSettings::clear(); }

    void progress_data();
    void progress();
    void stalledStepShowsItIsWorking_data();
    void stalledStepShowsItIsWorking();
    void stepPastItsStartKeepsFigures();
    void busyStateEnablesControls();
    void busyCursorNeverStacks();
    void finished_data();
    void finished();
    void imageRows();
    void connectionLocksChoices();
    void esp32ReportSwitchesBoard();
    void cancelDisablesTheButtonAtOnce();

private:
    // A member, so it lives as long as the test object, through all the tests.
    TestSettings settings;
};

// The bar counts in thousandths while the text shows whole percent, both rounded down: 1 of 3
// gives 1 * 1000 / 3 = 333 and "33%". A total of 0 must not be divided by, and a figure past the
// end fills the bar to 1000 but keeps its raw numbers in the text.
void tst_EngineLink::progress_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("half") << qint64(512) << qint64(1024) << 500 << "512 / 1024  (50%)";
    QTest::newRow("truncated") << qint64(1) << qint64(3) << 333 << "1 / 3  (33%)";
    QTest::newRow("total 0") << qint64(5) << qint64(0) << 0 << "5 / 0  (0%)";
    QTest::newRow("beyond the end") << qint64(7) << qint64(5) << 1000 << "7 / 5  (100%)";
    // The total is 2^32, which no longer fits 32 bits; starting the product with a qint64 keeps it
    // from overflowing here. The slot has to carry both figures in 64 bits as well, down to the
    // text.
    QTest::newRow("large") << qint64(3) << qint64(4) * 1024 * 1024 * 1024 << 0 << "3 / 4294967296  (0%)";
}

void tst_EngineLink::progress()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(int, value);
    QFETCH(QString, text);

    MainWindowTester t;
    t.w()->onProgress(done, total, QStringLiteral("Ghi"));
    QCOMPARE(t.opLabel()->text(), QStringLiteral("Ghi"));
    QCOMPARE(t.progressBar()->maximum(), 1000);
    QCOMPARE(t.progressBar()->value(), value);
    QCOMPARE(t.progressBar()->text(), text);
}

void tst_EngineLink::stalledStepShowsItIsWorking_data()
{
    QTest::addColumn<bool>("nextFigure");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("the step ends with its figure") << true << 1000 << "1 / 1  (100%)";
    // Without a last figure the bar must fall back to what it showed before the stall, not jump to
    // full.
    QTest::newRow("the line ends without one") << false << 0 << "0 / 1  (0%)";
}

// A mass erase reports 0 of 1 and then nothing until it is over.
void tst_EngineLink::stalledStepShowsItIsWorking()
{
    QFETCH(bool, nextFigure);
    QFETCH(int, value);
    QFETCH(QString, text);

    MainWindowTester t;
    // Checks the real delay of one second before the next line shortens it to keep the test quick.
    QCOMPARE(t.progressStallTimer()->interval(), 1000);
    t.progressStallTimer()->setInterval(1);
    t.w()->onBusy(true);
    t.w()->onProgress(0, 1, QStringLiteral("Mass erase"));
    QCOMPARE(t.progressBar()->maximum(), 1000);
    // No event loop has run since the report, so the stall timer cannot have fired yet and the
    // plain figures still show.
    QCOMPARE(t.progressBar()->text(), QStringLiteral("0 / 1  (0%)"));
    // Waiting here runs the event loop and lets the timer fire. A range of 0 to 0 is how
    // QProgressBar is told to show a moving busy indicator.
    QTRY_COMPARE(t.progressBar()->maximum(), 0);
    QCOMPARE(t.progressBar()->minimum(), 0);
    QCOMPARE(t.opLabel()->text(), QStringLiteral("Mass erase"));

    if (nextFigure)
        t.w()->onProgress(1, 1, QStringLiteral("Mass erase"));
    // The end of the busy state has to bring the range back to 1000 by itself, since in the second
    // row no further progress report does it.
    t.w()->onBusy(false);
    QCOMPARE(t.progressBar()->minimum(), 0);
    QCOMPARE(t.progressBar()->maximum(), 1000);
    QCOMPARE(t.progressBar()->value(), value);
    QCOMPARE(t.progressBar()->text(), text);
    QVERIFY(!t.progressStallTimer()->isActive());
}

// The stall indicator is for a step still at 0. The first report arms the timer, and the second,
// at 3 of 8, has to stop it before the event loop runs.
void tst_EngineLink::stepPastItsStartKeepsFigures()
{
    MainWindowTester t;
    t.progressStallTimer()->setInterval(1);
    t.w()->onBusy(true);
    t.w()->onProgress(0, 8, QStringLiteral("Xóa"));
    t.w()->onProgress(3, 8, QStringLiteral("Xóa"));
    QVERIFY(!t.progressStallTimer()->isActive());
    // Twenty times the timer's interval: had it stayed armed, the range would have become 0 to 0
    // by now.
    QTest::qWait(20);
    QCOMPARE(t.progressBar()->maximum(), 1000);
    // 3 of 8 is 37.5 percent, and the text drops the half.
    QCOMPARE(t.progressBar()->text(), QStringLiteral("3 / 8  (37%)"));
}

void tst_EngineLink::busyStateEnablesControls()
{
    MainWindowTester t;
    // Counts the enabled buttons, each true adding 1, so that 0 and 8 tell "all off" and "all on"
    // from a mix.
    auto chipButtonsEnabled = [&] {
        int enabled = 0;
        for (QPushButton *b : t.chipButtons())
            enabled += b->isEnabled();
        return enabled;
    };
    QCOMPARE(t.chipButtons().size(), 8);
    QCOMPARE(chipButtonsEnabled(), 0);
    QVERIFY(t.connectBtn()->isEnabled());
    QVERIFY(!t.cancelBtn()->isEnabled());

    // Busy without a chip, as during a connection attempt: Cancel must work although no chip
    // button does.
    t.w()->onBusy(true);
    QCOMPARE(t.status(), QStringLiteral("Đang thực hiện..."));
    QVERIFY(!t.connectBtn()->isEnabled());
    QVERIFY(t.cancelBtn()->isEnabled());
    t.w()->onBusy(false);
    QCOMPARE(chipButtonsEnabled(), 0); // no chip: they stay off

    // With a chip linked, the end of a busy period must turn the chip buttons back on, where
    // without one it left them off.
    t.link(QStringLiteral("UART"));
    QCOMPARE(chipButtonsEnabled(), 8);
    t.w()->onBusy(true);
    QCOMPARE(chipButtonsEnabled(), 0);
    QVERIFY(t.cancelBtn()->isEnabled());
    t.w()->onBusy(false);
    QCOMPARE(chipButtonsEnabled(), 8);
    QVERIFY(!t.cancelBtn()->isEnabled());
}

// A connection report while busy re-applies the busy state; the cursor
// must still come back after the one busyChanged(false) that follows.
void tst_EngineLink::busyCursorNeverStacks()
{
    MainWindowTester t;
    // The override cursor belongs to the application, not to the window, so the test first makes
    // sure that none is left from before.
    QVERIFY(!QApplication::overrideCursor());
    t.w()->onBusy(true);
    t.link(QStringLiteral("UART"));
    t.w()->onConnection(false, QString(), QString(), 0, 0);
    // A repeated busy report must not push a second cursor. Qt keeps override cursors on a stack,
    // and the one onBusy(false) below would then uncover the first instead of clearing it.
    t.w()->onBusy(true);
    QVERIFY(QApplication::overrideCursor());
    t.w()->onBusy(false);
    QVERIFY(!QApplication::overrideCursor());
    t.w()->onBusy(false);
    QVERIFY(!QApplication::overrideCursor());
}

// In the op column "before" means that the label is left alone. The rows show that it depends on
// how the line begins, with case counting: "flash" and "connect" mark it, while "loadbin ...;
// flash" and "FLASH" do not. Result 6 is a cancel, which gets its own status without the line and
// no error mark.
void tst_EngineLink::finished_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("op");

    QTest::newRow("flash ok") << "flash a.hex --erase auto" << 0 << "OK: flash a.hex --erase auto" << "✔ Xong";
    QTest::newRow("info ok") << "info" << 0 << "OK: info" << "before";
    QTest::newRow("connect failed") << "connect COM7 115200 --reset none" << 2
                                    << "LỖI (mã 2): connect COM7 115200 --reset none" << "✘ Lỗi";
    QTest::newRow("flash failed") << "flash a.hex --erase auto" << 4 << "LỖI (mã 4): flash a.hex --erase auto"
                                  << "✘ Lỗi";
    QTest::newRow("info failed") << "info" << 2 << "LỖI (mã 2): info" << "before";
    QTest::newRow("esp flash failed") << "loadbin 0x00010000 \"a.bin\"; flash --erase auto" << 3
                                      << "LỖI (mã 3): loadbin 0x00010000 \"a.bin\"; flash --erase auto" << "before";
    QTest::newRow("flash cancelled") << "flash a.hex --erase auto" << 6 << "Đã hủy" << "before";
    QTest::newRow("upper-case flash") << "FLASH a.hex" << 3 << "LỖI (mã 3): FLASH a.hex" << "before";
}

void tst_EngineLink::finished()
{
    QFETCH(QString, line);
    QFETCH(int, result);
    QFETCH(QString, status);
    QFETCH(QString, op);

    MainWindowTester t;
    // A known text, so that a label the slot leaves alone can be told from one it sets.
    t.opLabel()->setText(QStringLiteral("before"));
    // A full busy period comes first, so the outcome has to replace the status text that
    // onBusy(true) set.
    t.w()->onBusy(true);
    t.w()->onBusy(false);
    t.w()->onFinished(line, result);
    QCOMPARE(t.status(), status);
    QCOMPARE(t.opLabel()->text(), op);
}

void tst_EngineLink::imageRows()
{
    MainWindowTester t;
    // Rows arrive as "start|end|size". The second has an empty end, which must stay an empty cell:
    // if empty parts were skipped, 44 would land in column 1.
    t.w()->onImageLoaded(QStringLiteral("/fw/a.hex"), QStringLiteral("2 segment, 300 byte"),
                         {QStringLiteral("0x08000000|0x080000FF|256"), QStringLiteral("0x08001000||44")});
    QCOMPARE(t.imageInfoLabel()->text(), QStringLiteral("2 segment, 300 byte"));
    QCOMPARE(t.segmentTree()->topLevelItemCount(), 2);
    QCOMPARE(t.segmentTree()->topLevelItem(0)->text(1), QStringLiteral("0x080000FF"));
    QCOMPARE(t.segmentTree()->topLevelItem(1)->text(1), QString());
    QCOMPARE(t.segmentTree()->topLevelItem(1)->text(2), QStringLiteral("44"));

    // A second image replaces the rows of the first; appending would give 3.
    t.w()->onImageLoaded(QString(), QStringLiteral("1 segment"), {QStringLiteral("0x0|0x1|2")});
    QCOMPARE(t.segmentTree()->topLevelItemCount(), 1);
}

void tst_EngineLink::connectionLocksChoices()
{
    MainWindowTester t;
    // Starts from the other interface, so that the "stlink" found below can come only from the
    // connection report.
    t.ifaceCombo()->setCurrentIndex(t.ifaceCombo()->findData(QStringLiteral("uart")));
    t.w()->onConnection(true, QStringLiteral("ST-Link V2"), QStringLiteral("STM32F103 64K"), 0x08000000, 64);
    QCOMPARE(t.connLabel()->text(), QStringLiteral("STM32F103 64K"));
    QCOMPARE(t.connectBtn()->text(), QStringLiteral("Ngắt kết nối"));
    QCOMPARE(t.ifaceCombo()->currentData().toString(), QStringLiteral("stlink"));
    QCOMPARE(t.ifaceStack()->currentIndex(), 0);
    QVERIFY(!t.ifaceCombo()->isEnabled());
    QVERIFY(!t.boardCombo()->isEnabled());
    QVERIFY(!t.ifaceStack()->isEnabled());
    // With ST-LINK, "no action" is not offered after flashing.
    QVERIFY(!qobject_cast<QStandardItemModel *>(t.afterCombo()->model())->item(0)->isEnabled());

    // Disconnecting has to unlock all three choices again, or the user could not pick another
    // interface or board.
    t.w()->onConnection(false, QString(), QString(), 0, 0);
    QCOMPARE(t.connLabel()->text(), QStringLiteral("Chưa kết nối"));
    QCOMPARE(t.connectBtn()->text(), QStringLiteral("Kết nối"));
    QVERIFY(t.ifaceCombo()->isEnabled());
    QVERIFY(t.boardCombo()->isEnabled());
    QVERIFY(t.ifaceStack()->isEnabled());
}

void tst_EngineLink::esp32ReportSwitchesBoard()
{
    MainWindowTester t;
    // Set up before the link, so it catches a change signal sent while the report is being
    // handled.
    QSignalSpy boardChanges(t.boardCombo(), &QComboBox::currentIndexChanged);
    t.link(QStringLiteral("ESP32"), 0, 4096);
    QCOMPARE(t.boardCombo()->currentData().toString(), QStringLiteral("esp32"));
    QCOMPARE(boardChanges.size(), 0); // switched silently, applied once
    QCOMPARE(t.firmwareStack()->currentIndex(), 1);
    QCOMPARE(t.firmwareGroup()->title(), QStringLiteral("Firmware ESP32 (.bin)"));
    QCOMPARE(t.ifaceStack()->currentIndex(), 1);

    // The way back: a UART link after an ESP32 one must return both the board and the firmware
    // page to STM32.
    t.w()->onConnection(false, QString(), QString(), 0, 0);
    t.link(QStringLiteral("UART"));
    QCOMPARE(t.boardCombo()->currentData().toString(), QStringLiteral("stm32"));
    QCOMPARE(t.firmwareStack()->currentIndex(), 0);
}

// The running command may notice the cancel only when a long step ends; the
// button answers the click at once, also through a connection report that
// re-applies the busy state, and comes back with the next line.
void tst_EngineLink::cancelDisablesTheButtonAtOnce()
{
    MainWindowTester t;
    t.link(QStringLiteral("UART"));
    t.w()->onBusy(true);
    // Forgets what was sent so far, so the check after the click sees only what the click itself
    // sends.
    t.sent.clear();
    QVERIFY(!t.engine()->cancelFlag.load());
    t.cancelBtn()->click();
    QVERIFY(t.engine()->cancelFlag.load());
    QVERIFY(!t.cancelBtn()->isEnabled());
    // Cancelling goes through the atomic flag, not through a command line, and leaves the window
    // busy until the engine reports the end.
    QVERIFY(t.sent.isEmpty());
    QVERIFY(t.busy());
    t.w()->onConnection(false, QString(), QString(), 0, 0);
    QVERIFY(!t.cancelBtn()->isEnabled());
    // A new busy period makes Cancel available again; the click must not outlast the command it
    // was meant for.
    t.w()->onBusy(false);
    t.w()->onBusy(true);
    QVERIFY(t.cancelBtn()->isEnabled());
    t.w()->onBusy(false);
}

// Supplies main() with an application object. The .moc include below is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(tst_EngineLink)
#include "tst_enginelink.moc"
