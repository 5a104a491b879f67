// The real window, engine and serial stack against the simulated STM32 board
// on a pseudo-terminal: type the port, Connect, Flash the fixture firmware,
// Read it back into the memory view and save it as Intel HEX; the log shown
// over two connections; a mass erase that takes seconds. Runs with the pty
// shim in LD_PRELOAD (ctest sets it) so that the pty takes 8E1 and DTR/RTS.

#include "MainWindowTester.h"
#include "PtyShimProtocol.h"
#include "SimProcess.h"
#include "TestFiles.h"
#include "Util.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

constexpr int kLinkTimeoutMs = 20000;
const QString kFirmware = QStringLiteral(KORVANE_FIXTURE_DIR "/fw.hex");

// Connect over UART on the simulator's pty, typed: it is not in the
// system's port list.
void connectTo(MainWindowTester &t, const SimProcess &sim)
{
    t.ifaceCombo()->setCurrentIndex(t.ifaceCombo()->findData(QStringLiteral("uart")));
    t.portCombo()->setEditText(sim.pty());
    t.baudCombo()->setEditText(QStringLiteral("115200"));
    t.resetCombo()->setCurrentIndex(t.resetCombo()->findData(QStringLiteral("direct")));
    t.connectBtn()->click();
    const QString line = QStringLiteral("connect %1 115200 --reset direct").arg(sim.pty());
    QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("OK: ") + line, kLinkTimeoutMs);
    QVERIFY(t.connected());
}

void flashFirmware(MainWindowTester &t)
{
    t.fileEdit()->setText(kFirmware);
    t.verifyCheck()->setChecked(true);
    t.eraseCombo()->setCurrentIndex(t.eraseCombo()->findData(QStringLiteral("auto")));
    t.afterCombo()->setCurrentIndex(0);
    t.flashBtn()->click();
    const QString line = QStringLiteral("flash %1 --erase auto").arg(kFirmware);
    QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("OK: ") + line, kLinkTimeoutMs);
}

void disconnectFrom(MainWindowTester &t)
{
    t.connectBtn()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!t.connected(), kLinkTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("OK: disconnect"), kLinkTimeoutMs);
}

} // namespace

class tst_SimWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void flashReadAndSave();
    void logShowsEachFlashEnding_data();
    void logShowsEachFlashEnding();
    void massEraseShowsItIsWorking();

private:
    TestSettings settings;
    QTemporaryDir dir;
};

void tst_SimWindow::initTestCase()
{
    QVERIFY2(qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("korvane_ptyshim")),
             "run this test with the shim in LD_PRELOAD (ctest does)");
    QVERIFY(dir.isValid());
    QVERIFY(QFile::exists(QStringLiteral(KORVANE_FIXTURE_DIR "/fw.hex")));
    if (QStandardPaths::findExecutable(QStringLiteral("objcopy")).isEmpty())
        QSKIP("objcopy is not installed");
}

void tst_SimWindow::flashReadAndSave()
{
    const QString socket = dir.filePath(QStringLiteral("lines.sock"));
    const QString flashOut = dir.filePath(QStringLiteral("flash-out.bin"));
    SimProcess sim({QStringLiteral("--lines-socket"), socket, QStringLiteral("--flash-out"), flashOut});
    QVERIFY(sim.start());
    qputenv(KORVANE_PTYSHIM_SOCKET_ENV, socket.toLocal8Bit());

    const QByteArray expected = readFile(QStringLiteral(KORVANE_FIXTURE_DIR "/fw.bin"));
    QVERIFY(!expected.isEmpty());

    MainWindowTester t({}, true);
    t.w()->show();

    connectTo(t, sim);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(sim.waitForEvent(QStringLiteral("reset released -> bootloader")), qPrintable(sim.events().join(" / ")));
    QVERIFY2(t.connLabel()->text().contains(QStringLiteral("0x08000000")), qPrintable(t.connLabel()->text()));
    QCOMPARE(t.connectBtn()->text(), QStringLiteral("Ngắt kết nối"));
    for (QPushButton *button : t.chipButtons())
        QVERIFY(button->isEnabled());

    // Choose the file and flash it.
    t.fileEdit()->setText(kFirmware);
    QTest::keyClick(t.fileEdit(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(t.segmentTree()->topLevelItemCount(), 1, kLinkTimeoutMs);
    QCOMPARE(t.segmentTree()->topLevelItem(0)->text(0), QStringLiteral("0x08000000"));
    flashFirmware(t);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(t.opLabel()->text(), QStringLiteral("✔ Xong"));
    QCOMPARE(t.progressBar()->value(), 1000);
    QVERIFY(t.logTexts().contains(QStringLiteral("NẠP THÀNH CÔNG")));

    // Read the firmware's range back into the memory view.
    t.memAddrEdit()->setText(QStringLiteral("0x08000000"));
    t.memLenEdit()->setText(QString::number(expected.size()));
    t.readBtn()->click();
    const QString dumpLine = QStringLiteral("dump 0x08000000 %1").arg(expected.size());
    QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("OK: ") + dumpLine, kLinkTimeoutMs);
    QVERIFY(t.logTexts().contains(QStringLiteral("Đã đọc %1 byte từ 0x08000000").arg(expected.size())));
    QVERIFY(t.memView()->toPlainText().startsWith(
        util::hexDumpLines(0x08000000, expected.left(16)).trimmed().left(58)));
    QVERIFY(t.saveMemBtn()->isEnabled());

    // Save it as Intel HEX; objcopy turns it back into the chip's bytes.
    const QString saved = dir.filePath(QStringLiteral("dump.hex"));
    {
        ModalAnswerer answerer;
        t.files.answer(saved);
        t.saveMemBtn()->click();
        QCOMPARE(t.files.asked.size(), 1);
        QVERIFY(answerer.boxes.isEmpty());
    }
    QCOMPARE(t.logTexts().last(), QStringLiteral("Đã lưu %1 byte vào %2").arg(expected.size()).arg(saved));
    const QString back = dir.filePath(QStringLiteral("back.bin"));
    QCOMPARE(QProcess::execute(QStringLiteral("objcopy"),
                               {QStringLiteral("-I"), QStringLiteral("ihex"), QStringLiteral("-O"),
                                QStringLiteral("binary"), saved, back}),
             0);
    QCOMPARE(readFile(back), expected);

    disconnectFrom(t);
    QVERIFY(sim.stop());
    QCOMPARE(readFile(flashOut).left(expected.size()), expected);
}

void tst_SimWindow::logShowsEachFlashEnding_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280 x 800") << QSize(1280, 800);
    QTest::newRow("1600 x 1000") << QSize(1600, 1000);
}

// The log follows what happens and stays in sight, also after the
// connection label above it has changed its height with each connect and
// disconnect.
void tst_SimWindow::logShowsEachFlashEnding()
{
    QFETCH(QSize, size);

    const QString socket = dir.filePath(QStringLiteral("follow.sock"));
    SimProcess sim({QStringLiteral("--lines-socket"), socket});
    QVERIFY(sim.start());
    qputenv(KORVANE_PTYSHIM_SOCKET_ENV, socket.toLocal8Bit());

    MainWindowTester t({}, true);
    t.w()->resize(size);
    t.w()->show();
    for (int round = 1; round <= 2; ++round) {
        connectTo(t, sim);
        flashFirmware(t);
        if (QTest::currentTestFailed())
            return;
        t.logLines();
        MainWindowTester::settle();
        QCOMPARE(t.logLineShown(true), QStringLiteral("NẠP THÀNH CÔNG"));
        QVERIFY(t.logBottomOnScreen());
        disconnectFrom(t);
    }
    QVERIFY(sim.stop());
}

// A mass erase is one command that reports 0 of 1 and then nothing until it
// is over; the simulated one takes about five seconds.
void tst_SimWindow::massEraseShowsItIsWorking()
{
    const QString socket = dir.filePath(QStringLiteral("erase.sock"));
    SimProcess sim({QStringLiteral("--lines-socket"), socket, QStringLiteral("--erase-ms-per-kb"), QStringLiteral("40")});
    QVERIFY(sim.start());
    qputenv(KORVANE_PTYSHIM_SOCKET_ENV, socket.toLocal8Bit());

    MainWindowTester t({}, true);
    t.w()->show();
    connectTo(t, sim);
    if (QTest::currentTestFailed())
        return;
    t.eraseCombo()->setCurrentIndex(t.eraseCombo()->findData(QStringLiteral("mass")));
    {
        ModalAnswerer yes(QMessageBox::Yes);
        t.eraseBtn()->click();
        QCOMPARE(yes.boxes.size(), 1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(t.busy(), kLinkTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(t.progressBar()->maximum(), 0, kLinkTimeoutMs);
    QVERIFY(t.busy());
    QCOMPARE(t.opLabel()->text(), QStringLiteral("Mass erase"));

    // The back-end hears the cancel only once the chip has answered.
    QVERIFY(t.cancelBtn()->isEnabled());
    t.cancelBtn()->click();
    QVERIFY(!t.cancelBtn()->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("OK: erase mass"), kLinkTimeoutMs);
    QCOMPARE(t.progressBar()->maximum(), 1000);
    QCOMPARE(t.progressBar()->text(), QStringLiteral("1 / 1  (100%)"));
    disconnectFrom(t);
    QVERIFY(sim.stop());
}

QTEST_MAIN(tst_SimWindow)
#include "sim_window.moc"
