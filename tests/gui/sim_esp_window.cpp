// The real window, engine and serial stack against the simulated ESP32
// board on a pseudo-terminal: the ESP32 board, a typed port, Connect, the
// file table's rows and Flash; the simulated flash then holds the files.
// Runs with the pty shim in LD_PRELOAD (ctest sets it) so that DTR and RTS
// reach the board's reset circuit.

#include "EspImageBuilder.h"
#include "MainWindowTester.h"
#include "PtyShimProtocol.h"
#include "SimProcess.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>

namespace {

// The longest a wait may last, not a delay: the QTRY macros poll and go on as soon as the
// condition holds.
constexpr int kLinkTimeoutMs = 20000;

} // namespace

class tst_SimEspWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectAndFlashTheFileTable();

private:
    TestSettings settings;
    QTemporaryDir dir;
};

void tst_SimEspWindow::initTestCase()
{
    // The dynamic linker reads LD_PRELOAD when the process starts, so the test cannot set it for
    // itself and can do no more than check it. A failure here keeps the test functions from
    // running.
    QVERIFY2(qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("korvane_ptyshim")),
             "run this test with the shim in LD_PRELOAD (ctest does)");
    QVERIFY(dir.isValid());
}

void tst_SimEspWindow::connectAndFlashTheFileTable()
{
    // A build folder as the vendor's tools leave it.
    const QString build = dir.filePath(QStringLiteral("build"));
    QVERIFY(QDir().mkpath(build));
    const QByteArray bootloader = espbuild::esp32Bootloader();
    const QByteArray table = espbuild::defaultPartitionTable();
    // The tail adds 3000 bytes that differ from 0xFF, the value of erased flash, so the comparison
    // at the end can tell written flash from blank flash.
    const QByteArray app = espbuild::esp32App() + QByteArray(3000, '\xC0');
    QVERIFY(writeFile(build + QStringLiteral("/bootloader.bin"), bootloader));
    QVERIFY(writeFile(build + QStringLiteral("/partitions.bin"), table));
    QVERIFY(writeFile(build + QStringLiteral("/blink.bin"), app));

    const QString socket = dir.filePath(QStringLiteral("lines.sock"));
    const QString flashOut = dir.filePath(QStringLiteral("flash-out.bin"));
    SimProcess sim(QStringLiteral("esp_sim"), {QStringLiteral("--lines-socket"), socket, QStringLiteral("--flash-out"),
                                               flashOut});
    QVERIFY(sim.start());
    // Both ends must name the same socket: the simulator got the path as an argument, the shim in
    // this process finds it in the environment. It is set before Connect opens the port.
    qputenv(KORVANE_PTYSHIM_SOCKET_ENV, socket.toLocal8Bit());

    MainWindowTester t({}, true);
    t.w()->resize(1280, 800);
    t.w()->show();
    t.boardCombo()->setCurrentIndex(t.boardCombo()->findData(QStringLiteral("esp32")));
    QVERIFY(t.flashBaudCombo()->isVisibleTo(t.w()));

    // Connect on a typed port: a pseudo-terminal is not in the system's list.
    t.portCombo()->setEditText(sim.pty());
    // Two rates on purpose: the link is made at 115200 and the second one goes into --flash-baud.
    t.baudCombo()->setEditText(QStringLiteral("115200"));
    t.flashBaudCombo()->setEditText(QStringLiteral("921600"));
    t.connectBtn()->click();
    const QString connectLine = QStringLiteral("connect esp32 %1 115200 --flash-baud 921600").arg(sim.pty());
    QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("OK: ") + connectLine, kLinkTimeoutMs);
    QVERIFY(t.connected());
    QVERIFY2(t.connLabel()->text().contains(QStringLiteral("ESP32")), qPrintable(t.connLabel()->text()));
    QVERIFY2(sim.waitForEvent(QStringLiteral("IO0 low at boot -> loader")), qPrintable(sim.events().join(" / ")));
    // The command line shows just what was asked for; this event shows that the new rate reached
    // the board.
    QVERIFY(sim.waitForEvent(QStringLiteral("baud 921600")));

    // The application pulls in its bootloader and partition table.
    t.espTable()->addFiles({build + QStringLiteral("/blink.bin")}, true);
    QTreeWidget *rows = t.espTable()->findChild<QTreeWidget *>();
    QVERIFY(rows);
    // One file was added and three rows are there: the other two came from the same folder.
    QCOMPARE(rows->topLevelItemCount(), 3);
    QStringList addresses;
    for (int i = 0; i < rows->topLevelItemCount(); ++i)
        addresses << rows->topLevelItem(i)->text(3);
    // The rows are in address order although blink.bin, the highest one, was the file named.
    QCOMPARE(addresses, (QStringList{"0x00001000", "0x00008000", "0x00010000"}));

    t.verifyCheck()->setChecked(true);
    t.eraseCombo()->setCurrentIndex(t.eraseCombo()->findData(QStringLiteral("auto")));
    t.afterCombo()->setCurrentIndex(0);
    t.flashBtn()->click();
    // The three-argument arg() fills all places in one pass, so a path that itself contains "%2"
    // is not filled in again. The command follows the order of the rows, with each path in quotes.
    const QString flashLine =
        QStringLiteral("loadbin 0x00001000 \"%1\" 0x00008000 \"%2\" 0x00010000 \"%3\"; flash --erase auto")
            .arg(QDir::toNativeSeparators(build + QStringLiteral("/bootloader.bin")),
                 QDir::toNativeSeparators(build + QStringLiteral("/partitions.bin")),
                 QDir::toNativeSeparators(build + QStringLiteral("/blink.bin")));
    QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("OK: ") + flashLine, kLinkTimeoutMs);
    QCOMPARE(t.progressBar()->value(), 1000);
    const QStringList log = t.logTexts();
    QVERIFY(log.contains(QStringLiteral("Ghi xong, MD5 từng vùng khớp")));
    QVERIFY(log.contains(QStringLiteral("Verify OK")));
    QVERIFY(log.contains(QStringLiteral("NẠP THÀNH CÔNG")));
    MainWindowTester::settle();
    QCOMPARE(t.logLineShown(true), QStringLiteral("NẠP THÀNH CÔNG"));
    QVERIFY(t.logBottomOnScreen());

    t.connectBtn()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!t.connected(), kLinkTimeoutMs);
    QVERIFY(sim.stop());
    // Read after the simulator has stopped, so that the dump is compared in its final state.
    const QByteArray flash = readFile(flashOut);
    // Offsets in the dump equal the addresses in the table. mid() cuts off at the end of the data,
    // so a dump that is too short fails the comparison instead of reading past it.
    QVERIFY(flash.mid(0x1000, bootloader.size()) == bootloader);
    QVERIFY(flash.mid(0x8000, table.size()) == table);
    QVERIFY(flash.mid(0x10000, app.size()) == app);
}

QTEST_MAIN(tst_SimEspWindow)
#include "sim_esp_window.moc"
