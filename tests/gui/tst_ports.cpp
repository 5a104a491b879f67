// Ports and probes coming and going, the probe list, and the board switch.

#include "MainWindowTester.h"

namespace {

using Tables = MainWindowTester::Tables;

// Fills in the ports alone. The probe table keeps its default, so a window built from this sees no
// ST-LINK until a test adds one.
Tables ports(const QList<PortEntry> &list)
{
    Tables t;
    t.ports = list;
    return t;
}

// The description is left empty, so the item shows the bare name. The usb flag matters when the
// window has to pick a port by itself.
PortEntry port(const QString &name, bool usb = false)
{
    return MainWindowTester::port(name, QString(), usb);
}

// QComboBox has no call that tells whether an entry is enabled, so the test asks the item in its
// model. The row must exist, since item() returns null past the end.
QStandardItem *afterItem(MainWindowTester &t, int row)
{
    return qobject_cast<QStandardItemModel *>(t.afterCombo()->model())->item(row);
}

} // namespace

// Each test builds a window on made-up port and probe tables, edits t.tables and calls t.rescan()
// to play one poll. The outcome is read from the selection, the log texts and t.sent, the commands
// the window gave out. No hardware and no waiting is involved.
class tst_Ports : public QObject
{
    Q_OBJECT

private slots:
    // Several tests store a port or a probe before building the window. Without clearing, that
    // value would steer the selection in the next test.
    void init() { TestSettings::clear(); }

    void startSelectsStoredPort();
    void portItems();
    void plugged_data();
    void plugged();
    void unchangedPollTouchesNothing();
    void unpluggedLinkedPort_data();
    void unpluggedLinkedPort();
    void noPorts();
    void probePlugAndHint();
    void probesListedWithStLinkInterface();
    void unpluggedLinkedProbe();
    void probeList();
    void boardSwitch();

private:
    TestSettings settings;
};

// COM3 has USB ids and would be picked if nothing were stored, so getting COM7 shows that the
// stored port has priority. The empty log shows that ports present at start are not announced as
// new.
void tst_Ports::startSelectsStoredPort()
{
    QSettings().setValue(QStringLiteral("port"), QStringLiteral("COM7"));
    MainWindowTester t(ports({port(QStringLiteral("COM3"), true), port(QStringLiteral("COM7"))}));
    QCOMPARE(t.selectedPort(), QStringLiteral("COM7"));
    QVERIFY(t.logTexts().isEmpty());
}

// The ports are passed as COM10, COM2 and expected as COM2, COM10. The order is by number; a plain
// text sort would put COM10 first because '1' comes before '2'.
void tst_Ports::portItems()
{
    MainWindowTester t(ports({MainWindowTester::port(QStringLiteral("COM10"), QStringLiteral("USB Serial"), true),
                              port(QStringLiteral("COM2"))}));
    QComboBox *combo = t.portCombo();
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("COM2"));
    QCOMPARE(combo->itemText(1), QStringLiteral("COM10 - USB Serial"));
    // The item data holds the bare name, which is what gets stored and sent, while the visible
    // text also carries the description.
    QCOMPARE(combo->itemData(1).toString(), QStringLiteral("COM10"));
    PortEntry described = MainWindowTester::port(QStringLiteral("COM10"), QStringLiteral("USB Serial"), true);
    QCOMPARE(combo->itemData(1, Qt::ToolTipRole).toString(), PortEnumerator::describe(described).trimmed());
    // No stored port: the first one with USB ids.
    QCOMPARE(t.selectedPort(), QStringLiteral("COM10"));
    // A display text picks its port; anything else is taken as typed.
    combo->setEditText(QStringLiteral("COM10 - USB Serial"));
    QCOMPARE(t.selectedPort(), QStringLiteral("COM10"));
    // Blanks around a typed name are dropped, so the result is /dev/pts/4.
    combo->setEditText(QStringLiteral("  /dev/pts/4 "));
    QCOMPARE(t.selectedPort(), QStringLiteral("/dev/pts/4"));
}

// Every row starts from COM3 alone, without USB ids. The suffix "usb" is a notation of this table:
// COM5usb becomes port COM5 with the usb flag set.
void tst_Ports::plugged_data()
{
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QStringList>("log");

    QTest::newRow("one new port is chosen") << QStringList{"COM3", "COM9"} << "COM9"
                                            << QStringList{"Phát hiện cổng mới: COM9"};
    // With two newcomers it is unclear which one the user plugged in, so the choice stays on COM3.
    QTest::newRow("two new ports keep the choice")
        << QStringList{"COM3", "COM8", "COM9"} << "COM3"
        << QStringList{"Phát hiện cổng mới: COM8", "Phát hiện cổng mới: COM9"};
    // COM5 is preferred to COM4 although it comes later, because it has USB ids. New ports are
    // logged before the removed one.
    QTest::newRow("chosen port gone, first USB port")
        << QStringList{"COM4", "COM5usb"} << "COM5"
        << QStringList{"Phát hiện cổng mới: COM4", "Phát hiện cổng mới: COM5", "Cổng COM3 đã bị rút"};
    QTest::newRow("chosen port gone, no USB port") << QStringList{"COM6"} << "COM6"
                                                   << QStringList{"Phát hiện cổng mới: COM6", "Cổng COM3 đã bị rút"};
}

void tst_Ports::plugged()
{
    QFETCH(QStringList, after);
    QFETCH(QString, selected);
    QFETCH(QStringList, log);

    MainWindowTester t(ports({port(QStringLiteral("COM3"))}));
    QCOMPARE(t.selectedPort(), QStringLiteral("COM3"));
    t.tables.ports.clear();
    // The name is taken by value because the suffix is cut off inside the loop.
    for (QString name : after) {
        const bool usb = name.endsWith(QLatin1String("usb"));
        name.remove(QLatin1String("usb"));
        t.tables.ports.append(port(name, usb));
    }
    t.rescan();
    QCOMPARE(t.selectedPort(), selected);
    QCOMPARE(t.logTexts(), log);
    // Nothing is linked here, so losing the selected port must not send a disconnect.
    QVERIFY(t.sent.isEmpty());
}

// A poll that finds the same ports must not refill the combo box, or a path being typed would be
// lost every time the timer fires.
void tst_Ports::unchangedPollTouchesNothing()
{
    MainWindowTester t(ports({port(QStringLiteral("COM3")), port(QStringLiteral("COM4"))}));
    t.portCombo()->setEditText(QStringLiteral("/dev/pts/7"));
    t.rescan();
    QCOMPARE(t.portCombo()->currentText(), QStringLiteral("/dev/pts/7"));
    // The rescan button forces a refill; a typed port not in the list falls back.
    t.portRescanBtn()->click();
    // Neither port has USB ids, so the fallback is the first entry.
    QCOMPARE(t.selectedPort(), QStringLiteral("COM3"));
}

// A running job is not interrupted by a disconnect, so the busy row expects an empty command list.
void tst_Ports::unpluggedLinkedPort_data()
{
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("idle") << false << QStringList{"disconnect"};
    QTest::newRow("busy") << true << QStringList{};
}

void tst_Ports::unpluggedLinkedPort()
{
    QFETCH(bool, busy);
    QFETCH(QStringList, sent);

    MainWindowTester t(ports({port(QStringLiteral("COM3")), port(QStringLiteral("COM7"))}));
    // The UART interface has to be chosen first: connect takes a COM port only there, and row 1 of
    // the port list is COM7.
    t.ifaceCombo()->setCurrentIndex(t.ifaceCombo()->findData(QStringLiteral("uart")));
    t.portCombo()->setCurrentIndex(1);
    t.connectBtn()->click();
    QCOMPARE(t.sent, QStringList{QStringLiteral("connect COM7 115200 --reset none")});
    t.link(QStringLiteral("UART"));
    // Drops the connect command, so that the later comparisons see just what the unplugging
    // causes.
    t.sent.clear();

    // Another port coming keeps the linked one selected.
    t.tables.ports.append(port(QStringLiteral("COM9")));
    t.rescan();
    // Without a link the single newcomer COM9 would have been chosen, as in the first row of
    // plugged_data().
    QCOMPARE(t.selectedPort(), QStringLiteral("COM7"));

    t.w()->onBusy(busy);
    t.tables.ports = {port(QStringLiteral("COM3")), port(QStringLiteral("COM9"))};
    t.rescan();
    QCOMPARE(t.logTexts().last(), QStringLiteral("Cổng COM7 đã bị rút"));
    QCOMPARE(t.sent, sent);
    // The change is recorded: later polls send nothing more.
    t.w()->onBusy(false);
    // In the busy row this also shows that the skipped disconnect is not made up for once the
    // window is idle.
    t.rescan();
    QCOMPARE(t.sent, sent);
}

void tst_Ports::noPorts()
{
    MainWindowTester t;
    QCOMPARE(t.portCombo()->count(), 0);
    QCOMPARE(t.portCombo()->currentText(), QString());
    QCOMPARE(t.selectedPort(), QString());
}

void tst_Ports::probePlugAndHint()
{
    MainWindowTester t;
    t.ifaceCombo()->setCurrentIndex(t.ifaceCombo()->findData(QStringLiteral("uart")));
    t.tables.probes = {MainWindowTester::probe(QStringLiteral("STLINK-V3"))};
    t.rescan();
    const QString hint = QStringLiteral("Không có cổng COM nhưng có STLINK-V3 -> chọn 'ST-Link (SWD)' ở mục Kết nối "
                                        "để nạp qua SWD");
    // The hint needs three things at once: UART chosen, no COM port and a probe that has just
    // appeared.
    QCOMPARE(t.logTexts(), (QStringList{QStringLiteral("Phát hiện STLINK-V3"), hint}));

    t.tables.probes.clear();
    t.rescan();
    t.tables.probes = {MainWindowTester::probe(QStringLiteral("ST-LINK/V2"))};
    t.rescan();
    // The first two log lines are skipped. The second probe adds its own line but no hint, so the
    // hint is given once per window.
    QCOMPARE(t.logTexts().mid(2),
             (QStringList{QStringLiteral("ST-LINK đã bị rút"), QStringLiteral("Phát hiện ST-LINK/V2")}));
    QVERIFY(t.sent.isEmpty()); // the UART interface never asks for the probe list
}

void tst_Ports::probesListedWithStLinkInterface()
{
    MainWindowTester t;
    QVERIFY(t.sent.isEmpty()); // no probe at start: nothing to list
    t.tables.probes = {MainWindowTester::probe(QStringLiteral("STLINK-V3"))};
    t.rescan();
    QCOMPARE(t.sent, QStringList{QStringLiteral("probes")});
    QCOMPARE(t.logTexts(), QStringList{QStringLiteral("Phát hiện STLINK-V3")}); // no hint with ST-LINK chosen

    // A probe row reads serial|firmware|board, with -- standing for no board.
    t.w()->onProbes({QStringLiteral("0671FF|V3J7|--")});
    QCOMPARE(t.probeCombo()->count(), 1);
    t.tables.probes.clear();
    t.rescan();
    // The list is emptied without asking again, which is why the next check still finds a single
    // "probes".
    QCOMPARE(t.probeCombo()->count(), 0);
    QCOMPARE(t.sent, QStringList{QStringLiteral("probes")});
}

void tst_Ports::unpluggedLinkedProbe()
{
    Tables start;
    start.probes = {MainWindowTester::probe(QStringLiteral("STLINK-V3"))};
    MainWindowTester t(start);
    t.link(QStringLiteral("ST-Link V3"));
    t.sent.clear();

    // First round: the probe goes while a job runs, so the loss is logged but no disconnect is
    // sent. The second round repeats it in the idle state.
    t.w()->onBusy(true);
    t.tables.probes.clear();
    t.rescan();
    QVERIFY(t.sent.isEmpty());
    QCOMPARE(t.logTexts().last(), QStringLiteral("ST-LINK đã bị rút"));

    t.w()->onBusy(false);
    t.tables.probes = start.probes;
    t.rescan();
    QVERIFY(t.sent.isEmpty()); // connected: no "probes"
    t.tables.probes.clear();
    t.rescan();
    QCOMPARE(t.sent, QStringList{QStringLiteral("disconnect")});
}

void tst_Ports::probeList()
{
    QSettings().setValue(QStringLiteral("probe"), QStringLiteral("BBB"));
    Tables start;
    start.probes = {MainWindowTester::probe(QStringLiteral("STLINK-V3"))};
    MainWindowTester t(start);

    t.w()->onProbes({QStringLiteral("X|V3J7M2|--")});
    // With one USB probe present its model can be shown next to the serial. As soon as a second is
    // plugged in, the rows say just ST-LINK.
    QCOMPARE(t.probeCombo()->itemText(0), QStringLiteral("STLINK-V3  SN X"));
    QCOMPARE(t.probeCombo()->itemData(0, Qt::ToolTipRole).toString(), QStringLiteral("Firmware: V3J7M2"));

    // Two USB probes: the model is not known per row. The stored serial wins
    // over the first row; later the current one is kept.
    t.tables.probes.append(MainWindowTester::probe(QStringLiteral("ST-LINK/V2")));
    t.rescan();
    // With the list empty there is no current probe to keep, so the stored serial BBB decides.
    t.probeCombo()->clear();
    // Three shapes of a row: complete, serial alone, and an empty board field. Missing fields must
    // not break the split.
    t.w()->onProbes({QStringLiteral("AAA|V2J40|NUCLEO-F103RB"), QStringLiteral("BBB"), QStringLiteral("CCC|V2J1|")});
    QCOMPARE(t.probeCombo()->itemText(0), QStringLiteral("ST-LINK  SN AAA"));
    QCOMPARE(t.probeCombo()->itemData(0, Qt::ToolTipRole).toString(),
             QStringLiteral("Firmware: V2J40\nBoard: NUCLEO-F103RB"));
    QCOMPARE(t.probeCombo()->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("Firmware: "));
    QCOMPARE(t.probeCombo()->itemData(2, Qt::ToolTipRole).toString(), QStringLiteral("Firmware: V2J1"));
    QCOMPARE(t.probeCombo()->currentData().toString(), QStringLiteral("BBB"));

    t.probeCombo()->setCurrentIndex(2);
    // BBB is gone, so CCC moves from row 2 to row 1. The selection follows the serial, not the row
    // number.
    t.w()->onProbes({QStringLiteral("AAA|V2J40|--"), QStringLiteral("CCC|V2J1|--")});
    QCOMPARE(t.probeCombo()->currentData().toString(), QStringLiteral("CCC"));
    // The current serial is not in the new list, so the first row is taken.
    t.w()->onProbes({QStringLiteral("DDD|V2J40|--")});
    QCOMPARE(t.probeCombo()->currentIndex(), 0);
    t.w()->onProbes({});
    QCOMPARE(t.probeCombo()->currentIndex(), -1);
}

void tst_Ports::boardSwitch()
{
    MainWindowTester t;
    t.ifaceCombo()->setCurrentIndex(t.ifaceCombo()->findData(QStringLiteral("uart")));
    t.afterCombo()->setCurrentIndex(1); // --go
    t.eraseCombo()->setCurrentIndex(t.eraseCombo()->findData(QStringLiteral("none")));
    // Under UART "no action" can be chosen. The last check of this test shows the same entry
    // disabled for ST-LINK.
    QVERIFY(afterItem(t, 0)->isEnabled());

    t.boardCombo()->setCurrentIndex(t.boardCombo()->findData(QStringLiteral("esp32")));
    // The choice --go is disabled for this board, so the selection moves on instead of resting on
    // a disabled entry.
    QCOMPARE(t.afterCombo()->currentData().toString(), QStringLiteral("--run"));
    QVERIFY(!afterItem(t, 1)->isEnabled());
    QCOMPARE(t.eraseCombo()->count(), 2);
    // The choice "none" made above gives way to "auto" when the list is refilled.
    QCOMPARE(t.eraseCombo()->currentData().toString(), QStringLiteral("auto"));
    QCOMPARE(t.eraseCombo()->currentText(), QStringLiteral("Xóa sector cần thiết (ROM tự làm)"));
    QVERIFY(t.ifaceCombo()->isHidden());
    QVERIFY(t.rdpBtn()->isHidden());
    QVERIFY(!t.flashBaudCombo()->isHidden());
    QCOMPARE(t.ifaceStack()->currentIndex(), 1);
    QCOMPARE(t.firmwareStack()->currentIndex(), 1);
    QCOMPARE(t.memAddrEdit()->placeholderText(), QStringLiteral("0x0"));

    t.eraseCombo()->setCurrentIndex(1);
    t.boardCombo()->setCurrentIndex(t.boardCombo()->findData(QStringLiteral("stm32")));
    QCOMPARE(t.eraseCombo()->count(), 3);
    // The choice made on the other board survives the refill because it is matched by its data,
    // although the list grew from two entries to three.
    QCOMPARE(t.eraseCombo()->currentData().toString(), QStringLiteral("mass"));
    QVERIFY(!t.ifaceCombo()->isHidden());
    QVERIFY(t.flashBaudCombo()->isHidden());
    QCOMPARE(t.memAddrEdit()->placeholderText(), QStringLiteral("0x08000000"));

    // Choosing ST-LINK moves "no action" to reset-and-run.
    t.afterCombo()->setCurrentIndex(0);
    t.ifaceCombo()->setCurrentIndex(t.ifaceCombo()->findData(QStringLiteral("stlink")));
    QCOMPARE(t.ifaceStack()->currentIndex(), 0);
    QCOMPARE(t.afterCombo()->currentData().toString(), QStringLiteral("--run"));
    QVERIFY(!afterItem(t, 0)->isEnabled());
}

QTEST_MAIN(tst_Ports)
#include "tst_ports.moc"
