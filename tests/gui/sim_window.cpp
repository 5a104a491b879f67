// The real window, engine and serial stack against the simulated STM32 board
// on a pseudo-terminal: type the port, Connect, Flash the fixture firmware,
// Read it back into the memory view and save it as Intel HEX. Runs with the
// pty shim in LD_PRELOAD (ctest sets it) so that the pty takes 8E1 and
// DTR/RTS.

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

} // namespace

class tst_SimWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void flashReadAndSave();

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

    const QString firmware = QStringLiteral(KORVANE_FIXTURE_DIR "/fw.hex");
    const QByteArray expected = readFile(QStringLiteral(KORVANE_FIXTURE_DIR "/fw.bin"));
    QVERIFY(!expected.isEmpty());

    MainWindowTester t({}, true);
    t.w()->show();

    // Connect on a typed port: a pseudo-terminal is not in the system's list.
    t.ifaceCombo()->setCurrentIndex(t.ifaceCombo()->findData(QStringLiteral("uart")));
    t.portCombo()->setEditText(sim.pty());
    t.baudCombo()->setEditText(QStringLiteral("115200"));
    t.resetCombo()->setCurrentIndex(t.resetCombo()->findData(QStringLiteral("direct")));
    t.connectBtn()->click();
    const QString connectLine = QStringLiteral("connect %1 115200 --reset direct").arg(sim.pty());
    QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("OK: ") + connectLine, kLinkTimeoutMs);
    QVERIFY(t.connected());
    QVERIFY2(sim.waitForEvent(QStringLiteral("reset released -> bootloader")), qPrintable(sim.events().join(" / ")));
    QVERIFY2(t.connLabel()->text().contains(QStringLiteral("0x08000000")), qPrintable(t.connLabel()->text()));
    QCOMPARE(t.connectBtn()->text(), QStringLiteral("Ngắt kết nối"));
    for (QPushButton *button : t.chipButtons())
        QVERIFY(button->isEnabled());

    // Choose the file and flash it.
    t.fileEdit()->setText(firmware);
    t.verifyCheck()->setChecked(true);
    t.eraseCombo()->setCurrentIndex(t.eraseCombo()->findData(QStringLiteral("auto")));
    t.afterCombo()->setCurrentIndex(0);
    QTest::keyClick(t.fileEdit(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(t.segmentTree()->topLevelItemCount(), 1, kLinkTimeoutMs);
    QCOMPARE(t.segmentTree()->topLevelItem(0)->text(0), QStringLiteral("0x08000000"));
    t.flashBtn()->click();
    const QString flashLine = QStringLiteral("flash %1 --erase auto").arg(firmware);
    QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("OK: ") + flashLine, kLinkTimeoutMs);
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

    t.connectBtn()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!t.connected(), kLinkTimeoutMs);
    QVERIFY(sim.stop());
    QCOMPARE(readFile(flashOut).left(expected.size()), expected);
}

QTEST_MAIN(tst_SimWindow)
#include "sim_window.moc"
