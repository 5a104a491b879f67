// The preload shim under Qt's own serial stack: this test runs with the shim
// in LD_PRELOAD and opens the stm32_sim pseudo-terminal with QSerialPort,
// as the program's transport does.

#include "PtyShimProtocol.h"
#include "ResetSequence.h"
#include "SerialTransport.h"
#include "SimProcess.h"
#include "Stm32Bootloader.h"

#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include <termios.h>

namespace {

// One deadline covers the whole reply, and a late or silent device gives a short or empty result,
// not an error. Tests therefore compare with an empty QByteArray to prove silence, which costs the
// full timeout. No more than count bytes are taken, so the rest of a reply stays for the next
// call.
QByteArray readReply(QSerialPort &port, int count, int timeoutMs)
{
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (got.size() < count && t.elapsed() < timeoutMs) {
        // Bytes already buffered have to be checked first, because waitForReadyRead() waits for
        // new data and could sit out the timeout with the reply at hand.
        if (port.bytesAvailable() || port.waitForReadyRead(int(timeoutMs - t.elapsed())))
            got += port.read(count - got.size());
    }
    return got;
}

// The port is opened before it is configured, so each setter acts on the live descriptor and a
// refused setting shows up as false. The tests put the socket path in the environment before they
// call this.
bool openPort(QSerialPort &port, const QString &name, QSerialPort::Parity parity, qint32 baud = 115200)
{
    port.setPortName(name);
    if (!port.open(QIODevice::ReadWrite))
        return false;
    return port.setBaudRate(baud) && port.setDataBits(QSerialPort::Data8)
           && port.setStopBits(QSerialPort::OneStop) && port.setFlowControl(QSerialPort::NoFlowControl)
           && port.setParity(parity);
}

} // namespace

class TestPtyShim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void resetIntoBootloaderAt8E1();
    void exitSequenceRunsTheApplication();
    void wrongParityIsNotHeard();
    void linesWithoutSimulator();
    void delayedReplyOnThePty();
    void programTransportEndToEnd();
    void unplugMidWrite();

private:
    QTemporaryDir dir;
    // The tests share this one path; each passes it both to its simulator and, through the
    // environment, to the shim in this process, and the two must agree.
    QString socket() const { return dir.filePath(QStringLiteral("lines.sock")); }
};

void TestPtyShim::initTestCase()
{
    // A failure in initTestCase() makes Qt Test skip the test functions, so a run without the shim
    // ends here with one clear message.
    QVERIFY2(qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("korvane_ptyshim")),
             "run this test with the shim in LD_PRELOAD (ctest does)");
    QVERIFY(dir.isValid());
}

void TestPtyShim::cleanup()
{
    // Runs after each test function, failed ones included, so that linesWithoutSimulator() really
    // starts without a socket path from the test before it.
    qunsetenv(KORVANE_PTYSHIM_SOCKET_ENV);
}

void TestPtyShim::resetIntoBootloaderAt8E1()
{
    SimProcess sim({QStringLiteral("--lines-socket"), socket(), QStringLiteral("--boot"),
                    QStringLiteral("application")});
    QVERIFY(sim.start());
    qputenv(KORVANE_PTYSHIM_SOCKET_ENV, socket().toLocal8Bit());

    QSerialPort port;
    QVERIFY2(openPort(port, sim.pty(), QSerialPort::EvenParity), qPrintable(port.errorString()));
    // The parity is read from the terminal itself as well as from QSerialPort, whose getter could
    // merely repeat what was asked for. Even parity is PARENB set with PARODD clear.
    termios tio{};
    QCOMPARE(::tcgetattr(int(port.handle()), &tio), 0);
    QVERIFY(tio.c_cflag & PARENB);
    QVERIFY(!(tio.c_cflag & PARODD));
    QCOMPARE(port.parity(), QSerialPort::EvenParity);
    // The simulator learns of the framing apart from the data bytes, so the test waits for the
    // event before it writes.
    QVERIFY(sim.waitForEvent(QStringLiteral("framing 115200 8E1")));

    // The application is running: the sync byte goes unanswered.
    QCOMPARE(port.write(QByteArray(1, 0x7F)), 1);
    QCOMPARE(readReply(port, 1, 300), QByteArray());

    // The direct preset: BOOT0 high, pulse NRST.
    QVERIFY(port.setRequestToSend(false));
    // In this wiring DTR on holds the chip in reset and DTR off releases it. Each step waits for
    // its event, so the simulator has seen both edges before the sync byte goes out.
    QVERIFY(port.setDataTerminalReady(true));
    QVERIFY(port.pinoutSignals() & QSerialPort::DataTerminalReadySignal);
    QVERIFY(sim.waitForEvent(QStringLiteral("reset held")));
    QVERIFY(port.setDataTerminalReady(false));
    QVERIFY(sim.waitForEvent(QStringLiteral("reset released -> bootloader")));
    // Drops whatever came in before the sync, so that the next single byte read can only be its
    // answer.
    port.clear(QSerialPort::Input);

    QCOMPARE(port.write(QByteArray(1, 0x7F)), 1);
    QCOMPARE(readReply(port, 1, 2000), QByteArray(1, 0x79));
    // A command goes out with its complement: 0x02 ^ 0xFF = 0xFD. The answer is ACK 79, length 01
    // (bytes minus one, so two follow), the ID 04 10, and a closing ACK 79.
    QCOMPARE(port.write(QByteArray::fromHex("02FD")), 2);
    QCOMPARE(readReply(port, 5, 2000), QByteArray::fromHex("7901041079"));
}

void TestPtyShim::exitSequenceRunsTheApplication()
{
    SimProcess sim({QStringLiteral("--lines-socket"), socket(), QStringLiteral("--wiring"),
                    QStringLiteral("inverted")});
    QVERIFY(sim.start());
    qputenv(KORVANE_PTYSHIM_SOCKET_ENV, socket().toLocal8Bit());

    QSerialPort port;
    QVERIFY(openPort(port, sim.pty(), QSerialPort::EvenParity));
    // The inverted preset's exit: BOOT0 low, NRST low then released.
    QVERIFY(port.setRequestToSend(false));
    // The polarity is the opposite of the direct wiring in resetIntoBootloaderAt8E1(): here DTR
    // off holds reset and DTR on releases it.
    QVERIFY(port.setDataTerminalReady(false));
    QVERIFY(port.setDataTerminalReady(true));
    QVERIFY(sim.waitForEvent(QStringLiteral("reset released -> application")));
    QCOMPARE(port.write(QByteArray(1, 0x7F)), 1);
    QCOMPARE(readReply(port, 1, 300), QByteArray());
}

// The baud rate stays at 57600 throughout, so parity alone decides whether the same sync byte is
// ignored or answered. Changing it on the open port must reach the simulator too.
void TestPtyShim::wrongParityIsNotHeard()
{
    SimProcess sim({QStringLiteral("--lines-socket"), socket()});
    QVERIFY(sim.start());
    qputenv(KORVANE_PTYSHIM_SOCKET_ENV, socket().toLocal8Bit());

    QSerialPort port;
    QVERIFY(openPort(port, sim.pty(), QSerialPort::NoParity, 57600));
    QVERIFY(sim.waitForEvent(QStringLiteral("framing 57600 8N1")));
    QCOMPARE(port.write(QByteArray(1, 0x7F)), 1);
    QCOMPARE(readReply(port, 1, 300), QByteArray());

    QVERIFY(port.setParity(QSerialPort::EvenParity));
    QVERIFY(sim.waitForEvent(QStringLiteral("framing 57600 8E1")));
    QCOMPARE(port.write(QByteArray(1, 0x7F)), 1);
    QCOMPARE(readReply(port, 1, 2000), QByteArray(1, 0x79));
}

// A pseudo-terminal has no modem lines of its own, so the DTR and RTS states read back here must
// come from the shim.
void TestPtyShim::linesWithoutSimulator()
{
    // Without a side channel the pty still behaves like an adapter.
    SimProcess sim;
    QVERIFY(sim.start());
    QSerialPort port;
    QVERIFY(openPort(port, sim.pty(), QSerialPort::OddParity));
    QCOMPARE(port.parity(), QSerialPort::OddParity);
    QVERIFY(port.setDataTerminalReady(true));
    QVERIFY(port.setRequestToSend(true));
    // Masked to the two outputs, as pinoutSignals() also reports input lines that this test
    // doesn't set.
    QCOMPARE(port.pinoutSignals() & (QSerialPort::DataTerminalReadySignal | QSerialPort::RequestToSendSignal),
             QSerialPort::DataTerminalReadySignal | QSerialPort::RequestToSendSignal);
    QVERIFY(port.setRequestToSend(false));
    QVERIFY(!(port.pinoutSignals() & QSerialPort::RequestToSendSignal));
}

void TestPtyShim::delayedReplyOnThePty()
{
    SimProcess sim({QStringLiteral("--lines-socket"), socket(), QStringLiteral("--fault"),
                    QStringLiteral("delay,cmd=0x02,stage=1,ms=300")});
    QVERIFY(sim.start());
    qputenv(KORVANE_PTYSHIM_SOCKET_ENV, socket().toLocal8Bit());
    QSerialPort port;
    QVERIFY(openPort(port, sim.pty(), QSerialPort::EvenParity));
    QCOMPARE(port.write(QByteArray(1, 0x7F)), 1);
    QCOMPARE(readReply(port, 1, 2000), QByteArray(1, 0x79));

    // The command ACK comes at once, the payload and final ACK 300 ms later.
    QElapsedTimer t;
    // Started before the write, so the measured time contains the whole 300 ms delay. Only a lower
    // bound is checked, which a slow machine cannot break.
    t.start();
    QCOMPARE(port.write(QByteArray::fromHex("02FD")), 2);
    QCOMPARE(readReply(port, 1, 2000), QByteArray(1, 0x79));
    QCOMPARE(readReply(port, 4, 3000), QByteArray::fromHex("01041079"));
    QVERIFY(t.elapsed() >= 300);
}

// The same reset as in resetIntoBootloaderAt8E1(), but driven by the program's own classes: the
// preset gives two texts, parse() turns them into sequences, and run() plays them on the open
// port.
void TestPtyShim::programTransportEndToEnd()
{
    SimProcess sim({QStringLiteral("--pid"), QStringLiteral("0x413"), QStringLiteral("--lines-socket"), socket(),
                    QStringLiteral("--boot"), QStringLiteral("application")});
    QVERIFY(sim.start());
    qputenv(KORVANE_PTYSHIM_SOCKET_ENV, socket().toLocal8Bit());

    QString enterText;
    QString exitText;
    QVERIFY(ResetSequence::preset(QStringLiteral("direct"), enterText, exitText));
    ResetSequence enter;
    ResetSequence exit;
    QVERIFY(ResetSequence::parse(enterText, enter));
    QVERIFY(ResetSequence::parse(exitText, exit));

    QtSerialTransport port;
    QVERIFY2(port.open(sim.pty(), 115200, QSerialPort::EvenParity), qPrintable(port.errorString()));
    QVERIFY(enter.run(port));
    QVERIFY(sim.waitForEvent(QStringLiteral("reset released -> bootloader")));

    Stm32Bootloader bootloader(&port);
    QVERIFY2(bootloader.init(1), qPrintable(bootloader.lastError));
    QVERIFY2(bootloader.get(), qPrintable(bootloader.lastError));
    QVERIFY(bootloader.hasExtendedErase());
    quint16 pid = 0;
    QVERIFY2(bootloader.getId(pid), qPrintable(bootloader.lastError));
    QCOMPARE(pid, quint16(0x413));
    QByteArray size;
    QVERIFY2(bootloader.readMemory(0x1FFF7A20, 4, size), qPrintable(bootloader.lastError));
    // Read as little-endian, the last two bytes are 0x0400 = 1024, the flash size in KB that
    // flashThroughRealTransport() expects for the same product ID.
    QCOMPARE(size, QByteArray::fromHex("FFFF0004"));

    QVERIFY(exit.run(port));
    QVERIFY(sim.waitForEvent(QStringLiteral("reset released -> application")));
}

// With nth=2 the first 256-byte write succeeds and the second, at 0x08000000 + 256 = 0x08000100,
// meets the unplug. The success beforehand shows that the failure comes from the fault and not
// from the setup.
void TestPtyShim::unplugMidWrite()
{
    SimProcess sim({QStringLiteral("--lines-socket"), socket(), QStringLiteral("--fault"),
                    QStringLiteral("unplug,cmd=0x31,nth=2")});
    QVERIFY(sim.start());
    qputenv(KORVANE_PTYSHIM_SOCKET_ENV, socket().toLocal8Bit());

    QtSerialTransport port;
    QVERIFY(port.open(sim.pty(), 115200, QSerialPort::EvenParity));
    Stm32Bootloader bootloader(&port);
    QVERIFY(bootloader.init(1));
    QVERIFY(bootloader.get());
    QVERIFY2(bootloader.writeMemory(0x08000000, QByteArray(256, '\0')), qPrintable(bootloader.lastError));
    QVERIFY(!bootloader.writeMemory(0x08000100, QByteArray(256, '\0')));
    QVERIFY(sim.waitForEvent(QStringLiteral("unplugged")));
    // Only part of the text is compared, because the transport's message comes wrapped in the
    // bootloader's own words about the failed step.
    QVERIFY2(bootloader.lastError.contains(QStringLiteral("Mất kết nối cổng (thiết bị bị rút?)")),
             qPrintable(bootloader.lastError));
}

QTEST_GUILESS_MAIN(TestPtyShim)
#include "tst_ptyshim.moc"
