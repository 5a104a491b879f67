// The window's choices across runs, the language switch and closing.

#include "MainWindowTester.h"

#include <QEventLoop>
#include <QFile>
#include <QTranslator>

namespace {

// The same three ports are given to the window before and after the restart, so a stored port name
// can be found again. Index 2 is COM9.
MainWindowTester::Tables threePorts()
{
    MainWindowTester::Tables t;
    t.ports = {MainWindowTester::port(QStringLiteral("COM3")), MainWindowTester::port(QStringLiteral("COM7")),
               MainWindowTester::port(QStringLiteral("COM9"))};
    return t;
}

// Returns an empty string when no language is ticked, so a comparison fails cleanly instead of
// following a null action.
QString checkedLanguage(MainWindowTester &t)
{
    QAction *checked = t.languageGroup()->checkedAction();
    return checked ? checked->data().toString() : QString();
}

} // namespace

// Builds the main window on an emptied settings store, changes or presets values, and checks what
// a later window reads back. Where no engine is asked for, the lines the window would run collect
// in the tester's "sent" list, so an empty list means nothing was started.
class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSettings::clear(); }

    void firstRunDefaults();
    void choicesSurviveARestart();
    void storedEsp32Board();
    void unknownStoredValues();
    void emptyProbeKeepsStoredSerial();
    void panelsHideAndShow();
    void sameLanguageDoesNothing();
    void languageRefusedWhileBusy();
    void languageSwitchSavesAndRestarts();
    void close_data();
    void close();
    void catalogue_data();
    void catalogue();

private:
    TestSettings settings;
};

void tst_Settings::firstRunDefaults()
{
    MainWindowTester t;
    QCOMPARE(t.ifaceCombo()->currentData().toString(), QStringLiteral("stlink"));
    QCOMPARE(t.swdFreqCombo()->currentText(), QStringLiteral("4000"));
    QCOMPARE(t.swdModeCombo()->currentData().toString(), QStringLiteral("normal"));
    QCOMPARE(t.boardCombo()->currentData().toString(), QStringLiteral("stm32"));
    QCOMPARE(t.flashBaudCombo()->currentText(), QStringLiteral("460800"));
    QCOMPARE(t.memLenEdit()->text(), QStringLiteral("1K"));
    QVERIFY(t.showMemoryAction()->isChecked());
    QVERIFY(t.showLogAction()->isChecked());
    QCOMPARE(t.baudCombo()->currentText(), QStringLiteral("115200"));
    QCOMPARE(t.resetCombo()->currentData().toString(), QStringLiteral("none"));
    QCOMPARE(t.fileEdit()->text(), QString());
    QCOMPARE(t.loadAddrEdit()->text(), QStringLiteral("0x08000000"));
    QCOMPARE(t.eraseCombo()->currentData().toString(), QStringLiteral("auto"));
    QVERIFY(t.verifyCheck()->isChecked());
    // "No action" is the stored default, but ST-LINK (the default interface)
    // does not offer it and moves to reset-and-run.
    QCOMPARE(t.afterCombo()->currentData().toString(), QStringLiteral("--run"));
    QCOMPARE(checkedLanguage(t), QStringLiteral("vi"));
    QCOMPARE(t.status(), QStringLiteral("Sẵn sàng"));
    // With no stored geometry, showInitial() opens the window maximized. The restart test checks
    // the opposite case, where a restored size has to win.
    QVERIFY(!t.geometryRestored());
    t.w()->showInitial();
    QVERIFY(t.w()->isMaximized());
    QVERIFY(t.sent.isEmpty());
}

void tst_Settings::choicesSurviveARestart()
{
    // The folder has to outlive both windows, because the second one loads the firmware only if
    // the file still exists.
    QTemporaryDir dir;
    const QString firmware = dir.filePath(QStringLiteral("app.bin"));
    {
        QFile file(firmware);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The length is passed explicitly because the first byte is zero; without it the data
        // would be taken as an empty string. The inner scope then closes the file, so the bytes
        // are on disk before a window looks at it.
        file.write("\x00\x10\x00\x20", 4);
    }
    // Written straight to the store, since choosing a language in the menu would save and leave
    // the event loop.
    QSettings().setValue(QStringLiteral("language"), QStringLiteral("en"));
    {
        MainWindowTester t(threePorts());
        // The interface is set before the after-programming choice, because a change of interface
        // can move that choice, as the first-run defaults show.
        t.ifaceCombo()->setCurrentIndex(t.ifaceCombo()->findData(QStringLiteral("uart")));
        // These boxes accept typed text, so the value is set as text and needs no matching list
        // item.
        t.swdFreqCombo()->setEditText(QStringLiteral("1800"));
        t.swdModeCombo()->setCurrentIndex(t.swdModeCombo()->findData(QStringLiteral("ur")));
        t.flashBaudCombo()->setEditText(QStringLiteral("921600"));
        t.memLenEdit()->setText(QStringLiteral("4K"));
        t.showMemoryAction()->setChecked(false);
        t.baudCombo()->setEditText(QStringLiteral("57600"));
        t.resetCombo()->setCurrentIndex(t.resetCombo()->findData(QStringLiteral("inverted")));
        t.portCombo()->setCurrentIndex(2);
        t.fileEdit()->setText(firmware);
        t.loadAddrEdit()->setText(QStringLiteral("0x08004000"));
        t.eraseCombo()->setCurrentIndex(t.eraseCombo()->findData(QStringLiteral("mass")));
        t.verifyCheck()->setChecked(false);
        t.afterCombo()->setCurrentIndex(t.afterCombo()->findData(QStringLiteral("--go")));
        // The probe list is empty until probes are reported. Each entry starts with the serial
        // number, and that part, not the row, is what gets remembered.
        t.w()->onProbes({QStringLiteral("AAA|V2|--"), QStringLiteral("BBB|V2|--")});
        t.probeCombo()->setCurrentIndex(1);
        // An explicit size gives the saved geometry something other than the maximized first-run
        // state.
        t.w()->resize(700, 600);
        t.saveSettings();
    }
    MainWindowTester t(threePorts());
    QCOMPARE(t.ifaceCombo()->currentData().toString(), QStringLiteral("uart"));
    QCOMPARE(t.swdFreqCombo()->currentText(), QStringLiteral("1800"));
    QCOMPARE(t.swdModeCombo()->currentData().toString(), QStringLiteral("ur"));
    QCOMPARE(t.flashBaudCombo()->currentText(), QStringLiteral("921600"));
    QCOMPARE(t.memLenEdit()->text(), QStringLiteral("4K"));
    QVERIFY(!t.showMemoryAction()->isChecked());
    QVERIFY(t.memoryGroup()->isHidden());
    QCOMPARE(t.baudCombo()->currentText(), QStringLiteral("57600"));
    QCOMPARE(t.resetCombo()->currentData().toString(), QStringLiteral("inverted"));
    QCOMPARE(t.selectedPort(), QStringLiteral("COM9"));
    QCOMPARE(t.fileEdit()->text(), firmware);
    QCOMPARE(t.loadAddrEdit()->text(), QStringLiteral("0x08004000"));
    QCOMPARE(t.eraseCombo()->currentData().toString(), QStringLiteral("mass"));
    QVERIFY(!t.verifyCheck()->isChecked());
    QCOMPARE(t.afterCombo()->currentData().toString(), QStringLiteral("--go"));
    QCOMPARE(checkedLanguage(t), QStringLiteral("en"));
    QVERIFY(t.geometryRestored());
    // Reporting the same probes again must select BBB, the second entry, which shows that the
    // stored serial decides and not the list order.
    t.w()->onProbes({QStringLiteral("AAA|V2|--"), QStringLiteral("BBB|V2|--")});
    QCOMPARE(t.probeCombo()->currentData().toString(), QStringLiteral("BBB"));
    // The stored firmware still exists: it is loaded at start.
    QCOMPARE(t.sent, QStringList{QStringLiteral("load %1 0x08004000").arg(firmware)});
    t.w()->showInitial();
    QVERIFY(!t.w()->isMaximized());
}

void tst_Settings::storedEsp32Board()
{
    QTemporaryDir dir;
    const QString firmware = dir.filePath(QStringLiteral("app.bin"));
    QFile file(firmware);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("\xE9", 1);
    // Closing flushes the byte to disk before the window starts. The file really exists, so the
    // empty "sent" list below comes from the board and not from a missing file.
    file.close();
    QSettings().setValue(QStringLiteral("board"), QStringLiteral("esp32"));
    QSettings().setValue(QStringLiteral("file"), firmware);

    MainWindowTester t;
    QCOMPARE(t.boardCombo()->currentData().toString(), QStringLiteral("esp32"));
    QCOMPARE(t.firmwareStack()->currentIndex(), 1);
    QVERIFY(t.ifaceCombo()->isHidden());
    QVERIFY(t.sent.isEmpty()); // the STM32 file is not loaded on the ESP32 board
}

// A stored value that matches no item falls back to the first one in the fixed lists. The
// frequency box is editable, so there an unlisted 12345 is kept as typed.
void tst_Settings::unknownStoredValues()
{
    QSettings s;
    s.setValue(QStringLiteral("iface"), QStringLiteral("UART"));
    s.setValue(QStringLiteral("board"), QStringLiteral("avr"));
    s.setValue(QStringLiteral("erase"), QStringLiteral("all"));
    s.setValue(QStringLiteral("reset"), QStringLiteral("dtr"));
    s.setValue(QStringLiteral("swdFreq"), QStringLiteral("12345"));
    s.setValue(QStringLiteral("file"), QStringLiteral("/no/such/file.hex"));
    MainWindowTester t;
    QCOMPARE(t.ifaceCombo()->currentIndex(), 0); // match is case-sensitive
    QCOMPARE(t.boardCombo()->currentIndex(), 0);
    QCOMPARE(t.eraseCombo()->currentIndex(), 0);
    QCOMPARE(t.resetCombo()->currentIndex(), 0);
    QCOMPARE(t.swdFreqCombo()->currentText(), QStringLiteral("12345"));
    QVERIFY(t.sent.isEmpty()); // a stored file that is gone is not loaded
}

void tst_Settings::emptyProbeKeepsStoredSerial()
{
    QSettings().setValue(QStringLiteral("probe"), QStringLiteral("AAA"));
    MainWindowTester t;
    QCOMPARE(t.probeCombo()->count(), 0);
    // Saving with no probe attached must leave the stored serial alone; writing the empty
    // selection would forget the user's probe whenever the program ran with it unplugged.
    t.saveSettings();
    QCOMPARE(QSettings().value(QStringLiteral("probe")).toString(), QStringLiteral("AAA"));
}

void tst_Settings::panelsHideAndShow()
{
    MainWindowTester t;
    t.showLogAction()->setChecked(false);
    // isHidden() reports the panel's own hidden state. isVisible() would not do here, because the
    // window is never shown and its children would all count as invisible.
    QVERIFY(t.logGroup()->isHidden());
    t.showLogAction()->setChecked(true);
    QVERIFY(!t.logGroup()->isHidden());
    t.showMemoryAction()->setChecked(false);
    QVERIFY(t.memoryGroup()->isHidden());
    t.showMemoryAction()->setChecked(true);
    QVERIFY(!t.memoryGroup()->isHidden());
}

// Vietnamese is already the default, so choosing it must neither save nor restart. Saving writes
// "iface", so the absence of that key shows that no save took place.
void tst_Settings::sameLanguageDoesNothing()
{
    MainWindowTester t;
    t.switchLanguage(QStringLiteral("vi"));
    QVERIFY(!QSettings().contains(QStringLiteral("iface")));
    QVERIFY(!QSettings().contains(QStringLiteral("language")));
}

void tst_Settings::languageRefusedWhileBusy()
{
    MainWindowTester t;
    t.w()->onBusy(true);
    // The answerer has to exist before the action is triggered, because the message box is modal
    // and would otherwise block the test.
    ModalAnswerer answerer;
    t.languageGroup()->actions().at(1)->trigger(); // English
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes.first().text, QStringLiteral("Đang chạy thao tác, đợi xong rồi đổi ngôn ngữ."));
    QVERIFY(!QSettings().contains(QStringLiteral("language")));
    QVERIFY(!QSettings().contains(QStringLiteral("iface")));
    // Triggering the action ticks English before the refusal is decided, so the tick has to be put
    // back on Vietnamese.
    QCOMPARE(checkedLanguage(t), QStringLiteral("vi"));
    t.w()->onBusy(false);
}

// Switching the language saves the settings and then leaves the event loop with a special code
// that tells the caller to start the window again. Unsaved edits such as 8K must reach the store
// first, or the rebuilt window would lose them.
void tst_Settings::languageSwitchSavesAndRestarts()
{
    MainWindowTester t;
    t.memLenEdit()->setText(QStringLiteral("8K"));
    QEventLoop loop;
    // The trigger is delayed until the loop runs, since an exit requested before that would have
    // no loop to end. The exit code then comes back as the result of loop.exec().
    QTimer::singleShot(0, [&] { t.languageGroup()->actions().at(1)->trigger(); });
    const int code = loop.exec();
    // exit() leaves every later nested loop returning at once until the
    // application's own loop starts again.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    QCOMPARE(code, MainWindow::kLanguageRestartCode);
    QCOMPARE(QSettings().value(QStringLiteral("language")).toString(), QStringLiteral("en"));
    QCOMPARE(QSettings().value(QStringLiteral("memLen")).toString(), QStringLiteral("8K"));
}

void tst_Settings::close_data()
{
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("closed");

    // Columns: busy state, the button pressed, how many questions are expected, and whether the
    // window closes. Dismissing the question without a button counts as "no", so work in progress
    // is not cut off by accident.
    QTest::newRow("idle") << false << "" << 0 << true;
    QTest::newRow("busy, no") << true << "no" << 1 << false;
    QTest::newRow("busy, box closed") << true << "" << 1 << false;
    QTest::newRow("busy, yes") << true << "yes" << 1 << true;
}

void tst_Settings::close()
{
    QFETCH(bool, busy);
    QFETCH(QString, answer);
    QFETCH(int, questions);
    QFETCH(bool, closed);

    MainWindowTester t;
    t.w()->show();
    t.w()->onBusy(busy);
    // An empty answer becomes NoButton, which stands for closing the box without a choice.
    ModalAnswerer answerer(answer == QLatin1String("yes") ? QMessageBox::Yes
                               : answer == QLatin1String("no") ? QMessageBox::No
                                                               : QMessageBox::NoButton);
    QCOMPARE(t.w()->close(), closed);
    QCOMPARE(int(answerer.boxes.size()), questions);
    QCOMPARE(t.w()->isVisible(), !closed);
    // Settings are written only when the close goes through; a refused close leaves the store
    // empty.
    QCOMPARE(QSettings().contains(QStringLiteral("iface")), closed);
    t.w()->onBusy(false);
}

void tst_Settings::catalogue_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("label");
    QTest::newRow("en") << "en" << "Ready" << "Connect" << "Not connected";
    QTest::newRow("vi") << "vi" << "Sẵn sàng" << "Kết nối" << "Chưa kết nối";
    // The texts in the code are Vietnamese, so with no catalogue for "xx" the window looks the
    // same as under "vi".
    QTest::newRow("unknown code") << "xx" << "Sẵn sàng" << "Kết nối" << "Chưa kết nối";
}

// The window built under a catalogue, the way the start-up loop loads it.
void tst_Settings::catalogue()
{
    QFETCH(QString, code);
    QFETCH(QString, status);
    QFETCH(QString, button);
    QFETCH(QString, label);

    QTranslator translator;
    const bool loaded = translator.load(QStringLiteral(":/i18n/korvane_%1.qm").arg(code));
    QCOMPARE(loaded, code != QLatin1String("xx"));
    // The translator goes in before the window is built, because the texts are looked up during
    // construction. The window's scope ends before the translator is removed, so it lives under
    // one language throughout.
    if (loaded)
        QCoreApplication::installTranslator(&translator);
    {
        MainWindowTester t;
        QCOMPARE(t.status(), status);
        QCOMPARE(t.connectBtn()->text(), button);
        QCOMPARE(t.connLabel()->text(), label);
        // In the other rows the group title is not checked, since it is the English catalogue that
        // has to give the shared source text two translations.
        if (code == QLatin1String("en")) {
            // The group title shares the button's source text, told apart by its disambiguation.
            auto *group = qobject_cast<QGroupBox *>(t.connectBtn()->parentWidget());
            QVERIFY(group);
            QCOMPARE(group->title(), QStringLiteral("Connection"));
        }
    }
    QCoreApplication::removeTranslator(&translator);
}

QTEST_MAIN(tst_Settings)
#include "tst_settings.moc"
