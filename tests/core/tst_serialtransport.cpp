#include "SerialTransport.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <memory>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_LINUX

// A pseudo-terminal: the transport opens the slave by name, the test plays
// the device on the master.
class Pty
{
public:
    Pty()
    {
        char name[256] = {};
        int slave = -1;
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            slaveName = QString::fromLocal8Bit(name);
            // Raw mode on the line discipline so bytes pass unchanged.
            termios tio{};
            // Reads the current settings first, because cfmakeraw changes just some of the fields
            // and leaves the rest as they are.
            tcgetattr(slave, &tio);
            cfmakeraw(&tio);
            // The settings belong to the terminal and not to this descriptor, so they outlast the
            // close below while the master stays open.
            tcsetattr(slave, TCSANOW, &tio);
            ::close(slave);
        }
    }
    ~Pty() { closeMaster(); }
    bool ok() const { return master >= 0; }
    void send(const QByteArray &bytes) const { QCOMPARE_GE(::write(master, bytes.constData(), size_t(bytes.size())), 0); }
    // Gathers bytes until count are in or the time is up. The result can be shorter than count
    // after a time-out, and longer when one read brings more than was asked for.
    QByteArray receive(int count, int timeoutMs = 1000) const
    {
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        // Without this flag a read with nothing to fetch would block and the time limit would not
        // be checked. The flag stays set on the master afterwards.
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        while (out.size() < count && timer.elapsed() < timeoutMs) {
            char buf[512];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0)
                out.append(buf, qsizetype(n));
            else
                QThread::msleep(2);
        }
        return out;
    }
    // Closing the master hangs up the slave, which is how a test unplugs the device. A second call
    // does nothing, so the destructor may follow an explicit close.
    void closeMaster()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }

    // Minus one means that no master is open, both before openpty succeeds and after closeMaster.
    int master = -1;
    QString slaveName;
};
#else
// Other systems have no pseudo-terminal for the port tests.
class Pty
{
public:
    // Makes REQUIRE_PTY skip the test; the other members are there so that the test bodies
    // compile.
    bool ok() const { return false; }
    void send(const QByteArray &) const {}
    QByteArray receive(int, int = 0) const { return {}; }
    void closeMaster() {}
    QString slaveName;
};
#endif

} // namespace

// A macro and not a function, because QSKIP returns from the function it stands in and must leave
// the test itself.
#define REQUIRE_PTY(pty) \
    if (!(pty).ok())     \
    QSKIP("no pseudo-terminal on this system")

class TestSerialTransport : public QObject
{
    Q_OBJECT

private slots:
    void cleanPortName_data();
    void cleanPortName();
    void traceBytes_data();
    void traceBytes();
    void opensPtyByTrimmedName();
    void failedOpenLeavesTransportClosed();
    void refusedParityClosesPort();
    void readReturnsWhatArrivedAtDeadline();
    void readOfZeroReturnsAtOnce();
    void readCompletesAsSoonAsBytesArrive();
    void readLeavesSurplusForNextRead();
    void longReadKeepsEveryByte();
    void unplugEndsReadEarly();
    void vanishedDeviceClosesThePort_data();
    void vanishedDeviceClosesThePort();
    void closedPortCalls();
    void writeSendsBytesAndTraces();
    void controlLineTraceComesFirst();
    void clearInputDropsStaleBytes();

private:
    // Opens without parity, since a pseudo-terminal may refuse it. The result has to be checked by
    // the caller, as a QVERIFY in here would not end the test.
    static bool openTransport(QtSerialTransport &t, const Pty &pty)
    {
        return t.open(pty.slaveName, 115200, QSerialPort::NoParity);
    }
};

void TestSerialTransport::cleanPortName_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    // The text is \\.\com12 between blanks. The leading blank must not hide the prefix; once both
    // are gone, the name begins with com and is upper-cased.
    QTest::newRow("prefix and blanks") << QStringLiteral(" \\\\.\\com12 ") << QStringLiteral("COM12");
    QTest::newRow("lower com") << QStringLiteral("com7") << QStringLiteral("COM7");
    QTest::newRow("mixed com") << QStringLiteral("Com3") << QStringLiteral("COM3");
    QTest::newRow("unix path") << QStringLiteral("/dev/ttyUSB0") << QStringLiteral("/dev/ttyUSB0");
    // Just the prefix with the dot is removed. Behind another prefix the name does not begin with
    // com, so its case stays too.
    QTest::newRow("other prefix kept") << QStringLiteral("\\\\?\\com1") << QStringLiteral("\\\\?\\com1");
    // The prefix goes, but the rest is not a com name and keeps its case.
    QTest::newRow("prefix is case-sensitive text") << QStringLiteral("\\\\.\\ttyS0") << QStringLiteral("ttyS0");
}

void TestSerialTransport::cleanPortName()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);
    QCOMPARE(QtSerialTransport::cleanPortName(given), expected);
}

void TestSerialTransport::traceBytes_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("three") << QByteArray::fromHex("7f0aff") << QStringLiteral("7F 0A FF");
    QByteArray sixtyFour(64, char(0xAB));
    QString pairs = QStringLiteral("AB");
    for (int i = 1; i < 64; ++i)
        pairs += QStringLiteral(" AB");
    QTest::newRow("64 shown whole") << sixtyFour << pairs;
    // At most 64 bytes are shown; the note counts those left out, 70 - 64 = 6.
    QTest::newRow("70 with note") << QByteArray(70, char(0xAB)) << pairs + QStringLiteral(" ... (+6)");
    QTest::newRow("100 with note") << QByteArray(100, char(0xAB)) << pairs + QStringLiteral(" ... (+36)");
}

void TestSerialTransport::traceBytes()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, expected);
    QCOMPARE(QtSerialTransport::traceBytes(data), expected);
}

void TestSerialTransport::opensPtyByTrimmedName()
{
    Pty pty;
    REQUIRE_PTY(pty);
    QtSerialTransport t;
    QVERIFY2(t.open(QLatin1Char(' ') + pty.slaveName + QLatin1Char(' '), 115200, QSerialPort::NoParity),
             qPrintable(t.errorString()));
    QVERIFY(t.isOpen());
    // The name kept is the trimmed one. It is empty again after close, so it also tells whether a
    // port is held.
    QCOMPARE(t.portName(), pty.slaveName);
    QVERIFY(t.setBaudRate(9600));
    t.close();
    QVERIFY(!t.isOpen());
    QCOMPARE(t.portName(), QString());
}

void TestSerialTransport::failedOpenLeavesTransportClosed()
{
    QtSerialTransport t;
    // A failed open must leave an error text, but no port name and no half-open state.
    QVERIFY(!t.open(QStringLiteral("/dev/korvane-no-such-port"), 115200, QSerialPort::EvenParity));
    QVERIFY(!t.isOpen());
    QVERIFY(!t.errorString().isEmpty());
    QCOMPARE(t.portName(), QString());
}

void TestSerialTransport::refusedParityClosesPort()
{
    // A bare pseudo-terminal refuses parity, as some adapters do.
    Pty pty;
    REQUIRE_PTY(pty);
    QtSerialTransport t;
    if (t.open(pty.slaveName, 115200, QSerialPort::EvenParity))
        QSKIP("this system's pseudo-terminals take parity");
    // The device itself could be opened and a later setting was refused. Open has to close it
    // again before it returns false, or the caller would hold a port without the parity it asked
    // for.
    QVERIFY(!t.isOpen());
    QVERIFY(t.errorString().startsWith(QStringLiteral("Không đặt được parity cho %1: ").arg(pty.slaveName)));
    // The message must go on after the colon, so that it gives a reason.
    QVERIFY(t.errorString().size() > QStringLiteral("Không đặt được parity cho %1: ").arg(pty.slaveName).size());
}

void TestSerialTransport::readReturnsWhatArrivedAtDeadline()
{
    Pty pty;
    REQUIRE_PTY(pty);
    QtSerialTransport t;
    QVERIFY(openTransport(t, pty));
    QStringList lines;
    t.trace = [&lines](const QString &line) { lines.append(line); };
    // Two of the four bytes wanted are there before the read begins, and no more follow, so the
    // read can end only by its deadline.
    pty.send(QByteArray::fromHex("7910"));
    QElapsedTimer timer;
    timer.start();
    const QByteArray got = t.read(4, 500);
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(got, QByteArray::fromHex("7910"));
    // Far below the upper bound only when the deadline is kept, however busy the machine.
    QVERIFY2(elapsed >= 495 && elapsed < 5000, qPrintable(QString::number(elapsed)));
    // A time-out still returns the bytes that came and traces them; the error text is what marks
    // the read as short.
    QCOMPARE(t.errorString(), QStringLiteral("Timeout: nhận 2/4 byte sau 500 ms"));
    QCOMPARE(lines, QStringList{QStringLiteral("RX 79 10")});
}

void TestSerialTransport::readOfZeroReturnsAtOnce()
{
    Pty pty;
    REQUIRE_PTY(pty);
    QtSerialTransport t;
    QVERIFY(openTransport(t, pty));
    // Times out on purpose, so that there is an error text which the read of zero bytes must leave
    // alone.
    QVERIFY(t.read(1, 20).isEmpty());
    const QString before = t.errorString();
    QElapsedTimer timer;
    timer.start();
    // A wait for the deadline would take all of it; a busy machine takes far less.
    QVERIFY(t.read(0, 10000).isEmpty());
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(t.errorString(), before);
}

void TestSerialTransport::readCompletesAsSoonAsBytesArrive()
{
    Pty pty;
    REQUIRE_PTY(pty);
    QtSerialTransport t;
    QVERIFY(openTransport(t, pty));
    // The device sends two halves 80 ms apart. The read must join them and return once the fourth
    // byte is in, far ahead of its 20 s deadline.
    std::unique_ptr<QThread> device(QThread::create([&pty] {
        pty.send(QByteArray::fromHex("0102"));
        QThread::msleep(80);
        pty.send(QByteArray::fromHex("0304"));
    }));
    QElapsedTimer timer;
    timer.start();
    device->start();
    const QByteArray got = t.read(4, 20000);
    const qint64 elapsed = timer.elapsed();
    // The thread uses pty by reference. A failed check returns from the test at once, so the
    // thread must have ended before the first check.
    device->wait();
    QCOMPARE(got, QByteArray::fromHex("01020304"));
    QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
}

void TestSerialTransport::readLeavesSurplusForNextRead()
{
    Pty pty;
    REQUIRE_PTY(pty);
    QtSerialTransport t;
    QVERIFY(openTransport(t, pty));
    // Six bytes for a read of four: the last two may already have been fetched from the system,
    // and must then be kept for the next call.
    pty.send(QByteArray::fromHex("aabbccddeeff"));
    QCOMPARE(t.read(4, 500), QByteArray::fromHex("aabbccdd"));
    QElapsedTimer timer;
    timer.start();
    // No more bytes are sent, so a lost surplus would make this read run to its 10 s deadline and
    // come back empty.
    QCOMPARE(t.read(2, 10000), QByteArray::fromHex("eeff"));
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

void TestSerialTransport::longReadKeepsEveryByte()
{
    Pty pty;
    REQUIRE_PTY(pty);
    QtSerialTransport t;
    QVERIFY(openTransport(t, pty));
    // More than the transport sets aside at first, in pieces, and short of
    // the count: every byte in order, the time-out counts them all.
    QByteArray sent(9000, Qt::Uninitialized);
    // The first term repeats every 256 bytes, so the second adds the block number: byte 0 is 0 and
    // byte 256 is 1. A lost or swapped block then shows in the comparison.
    for (qsizetype i = 0; i < sent.size(); ++i)
        sent[i] = char(i * 7 + i / 256);
    std::unique_ptr<QThread> device(QThread::create([&pty, &sent] {
        // Three pieces with pauses of 30 ms, which leaves ample time within the 700 ms read.
        for (qsizetype at = 0; at < sent.size(); at += 3000) {
            pty.send(sent.mid(at, 3000));
            QThread::msleep(30);
        }
    }));
    device->start();
    // Asks for 1000 bytes more than are sent, so that the read ends by its deadline with 9000 in
    // hand.
    const QByteArray got = t.read(10000, 700);
    device->wait();
    QCOMPARE(got.size(), sent.size());
    QCOMPARE(got, sent);
    QCOMPARE(t.errorString(), QStringLiteral("Timeout: nhận 9000/10000 byte sau 700 ms"));
}

void TestSerialTransport::unplugEndsReadEarly()
{
    Pty pty;
    REQUIRE_PTY(pty);
    QtSerialTransport t;
    QVERIFY(openTransport(t, pty));
    std::unique_ptr<QThread> unplug(QThread::create([&pty] {
        // Gives the read time to start waiting before the device goes away.
        QThread::msleep(100);
        pty.closeMaster();
    }));
    unplug->start();
    QElapsedTimer timer;
    timer.start();
    const QByteArray got = t.read(4, 20000);
    const qint64 elapsed = timer.elapsed();
    unplug->wait();
    QVERIFY(got.isEmpty());
    // A lost device has its own message, distinct from a time-out, and ends the read soon after
    // the 100 ms and not after 20 s.
    QCOMPARE(t.errorString(), QStringLiteral("Mất kết nối cổng (thiết bị bị rút?)"));
    QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
}

void TestSerialTransport::vanishedDeviceClosesThePort_data()
{
    QTest::addColumn<bool>("writing");
    QTest::newRow("met by a read") << false;
    QTest::newRow("met by a write") << true;
}

void TestSerialTransport::vanishedDeviceClosesThePort()
{
    QFETCH(bool, writing);
    Pty pty;
    REQUIRE_PTY(pty);
    QtSerialTransport t;
    QVERIFY(openTransport(t, pty));
    pty.closeMaster();
    const QString lost = QStringLiteral("Mất kết nối cổng (thiết bị bị rút?)");
    if (writing)
        QVERIFY(!t.write(QByteArray(64, 'x')));
    else
        QVERIFY(t.read(4, 20000).isEmpty());
    QCOMPARE(t.errorString(), lost);
    QVERIFY(!t.isOpen());
    QCOMPARE(t.portName(), QString());

    // Until the next open every call names the loss, not a closed port.
    QVERIFY(!t.write(QByteArray(1, 'x')));
    QCOMPARE(t.errorString(), lost);
    QVERIFY(t.read(1, 100).isEmpty());
    QCOMPARE(t.errorString(), lost);
    QVERIFY(!t.setDtr(true));
    t.clearInput();
    t.close();
    QVERIFY(!t.write(QByteArray(1, 'x')));
    QCOMPARE(t.errorString(), QStringLiteral("Cổng chưa mở"));
}

void TestSerialTransport::closedPortCalls()
{
    QtSerialTransport t;
    QStringList lines;
    t.trace = [&lines](const QString &line) { lines.append(line); };
    QVERIFY(!t.isOpen());
    QCOMPARE(t.portName(), QString());
    QVERIFY(!t.write(QByteArray("\x7f", 1)));
    QCOMPARE(t.errorString(), QStringLiteral("Cổng chưa mở"));

    // A read on a closed port names the cause instead of an older failure.
    QVERIFY(!t.open(QStringLiteral("/dev/korvane-no-such-port"), 115200, QSerialPort::NoParity));
    QVERIFY(t.errorString() != QStringLiteral("Cổng chưa mở"));
    QVERIFY(t.read(4, 100).isEmpty());
    QCOMPARE(t.errorString(), QStringLiteral("Cổng chưa mở"));

    QVERIFY(!t.setDtr(true));
    QVERIFY(!t.setRts(false));
    QVERIFY(!t.setBaudRate(9600));
    // These two give no result to check; calling them on a closed port is allowed.
    t.clearInput();
    t.close();
    // None of the calls above may trace, since no byte and no line change went out.
    QVERIFY(lines.isEmpty());
}

void TestSerialTransport::writeSendsBytesAndTraces()
{
    Pty pty;
    REQUIRE_PTY(pty);
    QtSerialTransport t;
    QVERIFY(openTransport(t, pty));
    QStringList lines;
    t.trace = [&lines](const QString &line) { lines.append(line); };
    QByteArray data;
    for (int i = 0; i < 100; ++i)
        data.append(char(i));
    QVERIFY(t.write(data));
    // The bytes are compared at the device's end, so this shows that write sent them and did not
    // just queue them.
    QCOMPARE(pty.receive(100), data);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first(), QLatin1String("TX ") + QtSerialTransport::traceBytes(data));
    // The last byte shown is the 64th, with the value 63 or 3F, and 100 - 64 = 36 are left out.
    QVERIFY(lines.first().endsWith(QLatin1String("3F ... (+36)")));
}

void TestSerialTransport::controlLineTraceComesFirst()
{
    Pty pty;
    REQUIRE_PTY(pty);
    QtSerialTransport t;
    QVERIFY(openTransport(t, pty));
    QStringList lines;
    t.trace = [&lines](const QString &line) { lines.append(line); };
    // A bare pty refuses the modem lines; the trace line is emitted all the same.
    t.setDtr(true);
    t.setRts(false);
    // The results of the two calls are not checked, because they depend on the pseudo-terminal;
    // the trace does not.
    QCOMPARE(lines, (QStringList{QStringLiteral("DTR=1"), QStringLiteral("RTS=0")}));
}

void TestSerialTransport::clearInputDropsStaleBytes()
{
    Pty pty;
    REQUIRE_PTY(pty);
    QtSerialTransport t;
    QVERIFY(openTransport(t, pty));
    pty.send(QByteArray(32, 'x'));
    // Gives the bytes time to reach the slave side, so that clearInput has something to drop.
    QThread::msleep(20);
    t.clearInput();
    pty.send(QByteArray::fromHex("79"));
    // Any x that survived the clearing would be read first, in place of 79.
    QCOMPARE(t.read(1, 500), QByteArray::fromHex("79"));
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSerialTransport)
#include "tst_serialtransport.moc"
