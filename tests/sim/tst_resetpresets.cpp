// The program's reset presets against the simulated board's wiring: the
// "direct" and "inverted" sequences must start the bootloader on a board
// wired that way, and their exit sequences the application.

#include "ResetSequence.h"
#include "SimSerialTransport.h"
#include "SimStm32Board.h"

#include <QTest>

class TestResetPresets : public QObject
{
    Q_OBJECT

private slots:
    void presets_data();
    void presets();
};

void TestResetPresets::presets_data()
{
    QTest::addColumn<QString>("preset");
    // The enum travels through the table as an int and is cast back before setWiring().
    QTest::addColumn<int>("wiring");
    QTest::addColumn<bool>("entersBootloader");

    QTest::newRow("direct on direct wiring") << "direct" << int(SimStm32Board::Wiring::Direct) << true;
    QTest::newRow("inverted on inverted wiring") << "inverted" << int(SimStm32Board::Wiring::Inverted) << true;
    QTest::newRow("direct on inverted wiring") << "direct" << int(SimStm32Board::Wiring::Inverted) << false;
    QTest::newRow("inverted on direct wiring") << "inverted" << int(SimStm32Board::Wiring::Direct) << false;
}

void TestResetPresets::presets()
{
    QFETCH(QString, preset);
    QFETCH(int, wiring);
    QFETCH(bool, entersBootloader);

    QString enterText;
    QString exitText;
    QVERIFY(ResetSequence::preset(preset, enterText, exitText));
    ResetSequence enter;
    ResetSequence exit;
    QVERIFY(ResetSequence::parse(enterText, enter));
    QVERIFY(ResetSequence::parse(exitText, exit));

    SimStm32Board board;
    board.setWiring(SimStm32Board::Wiring(wiring));
    // Starting in the application means that a bootloader seen later was entered by the sequence
    // itself.
    board.powerOn(SimStm32Board::Mode::Application);
    SimSerialTransport port(&board);
    QVERIFY(port.open(QStringLiteral("sim"), 115200, QSerialPort::EvenParity));

    QVERIFY(enter.run(port));
    // Comparing two booleans tests both directions: matched wiring must reach the bootloader,
    // mismatched wiring must not.
    QCOMPARE(board.mode() == SimStm32Board::Mode::Bootloader, entersBootloader);
    // The exit sequence makes sense only from the bootloader, so the mismatched rows end here.
    if (!entersBootloader)
        return;
    // mode() is the board's own view. The sync byte 0x7F answered by the ACK 0x79 shows the same
    // from the host's side.
    QVERIFY(port.write(QByteArray(1, 0x7F)));
    QCOMPARE(port.read(1, 500), QByteArray(1, 0x79));

    QVERIFY(exit.run(port));
    QCOMPARE(board.mode(), SimStm32Board::Mode::Application);
    QVERIFY(port.write(QByteArray(1, 0x7F)));
    // The running application leaves the sync byte unanswered, so the read comes back empty.
    QCOMPARE(port.read(1, 100), QByteArray());
}

QTEST_GUILESS_MAIN(TestResetPresets)
#include "tst_resetpresets.moc"
