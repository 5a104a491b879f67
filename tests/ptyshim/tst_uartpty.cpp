// The UART back-end with its production transport (QtSerialTransport over
// QSerialPort) against the stm32_sim program on a pseudo-terminal, the shim
// giving the pty 8E1 and the DTR/RTS lines that reset the simulated board.

#include "PtyShimProtocol.h"
#include "ResetSequence.h"
#include "SimProcess.h"
#include "UartSession.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The generator is seeded, so the same size and seed give the same bytes in a later run and a
// mismatch can be reproduced. Different seeds keep the two ranges of one image from looking alike.
QByteArray pattern(int size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char(gen.bounded(256));
    return bytes;
}

} // namespace

class TestUartPty : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void flashThroughRealTransport();
    void unplugDuringWriteEndsPromptly();

private:
    QTemporaryDir dir;
    QString socket() const { return dir.filePath(QStringLiteral("lines.sock")); }
};

// A failure here makes Qt Test skip the test functions, so a run without the shim stops at this
// hint and not at a puzzling connection error.
void TestUartPty::initTestCase()
{
    QVERIFY2(qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("korvane_ptyshim")),
             "run this test with the shim in LD_PRELOAD (ctest does)");
    QVERIFY(dir.isValid());
}

void TestUartPty::cleanup()
{
    // Runs after a failed test function too, so the variable set by one test can't leak into the
    // next, whose simulator may have no lines socket.
    qunsetenv(KORVANE_PTYSHIM_SOCKET_ENV);
}

void TestUartPty::flashThroughRealTransport()
{
    const QString flashOut = dir.filePath(QStringLiteral("flash.bin"));
    SimProcess sim({QStringLiteral("--pid"), QStringLiteral("0x413"), QStringLiteral("--lines-socket"), socket(),
                    QStringLiteral("--boot"), QStringLiteral("application"), QStringLiteral("--flash-out"), flashOut});
    QVERIFY(sim.start());
    // The same path that the simulator got with --lines-socket; it is set before connectChip opens
    // the port.
    qputenv(KORVANE_PTYSHIM_SOCKET_ENV, socket().toLocal8Bit());

    UartSession session;
    QStringList lines;
    // Stored as "level text", which is why the checks below look for strings such as "0 TX 7F" and
    // "1 Xóa ...".
    session.logCallback = [&lines](int level, const QString &text) {
        lines.append(QString::number(level) + QLatin1Char(' ') + text);
    };
    // Has to be on before connecting, because the DTR and sync checks read the trace lines; it
    // goes off again before the bulk transfers.
    session.setTrace(true);
    ConnectOptions options;
    // The blanks around the name are deliberate input: connecting must work with them.
    options.port = QLatin1Char(' ') + sim.pty() + QLatin1Char(' ');
    QVERIFY(ResetSequence::preset(QStringLiteral("direct"), options.resetSequence, options.exitSequence));
    QVERIFY2(session.connectChip(options), qPrintable(session.lastError));
    QCOMPARE(session.productId(), quint16(0x413));
    QCOMPARE(session.flashKB(), 1024u);
    // The reset went out on the real lines before the first sync byte.
    const int dtr = int(lines.indexOf(QStringLiteral("0 DTR=1")));
    const int sync = int(lines.indexOf(QStringLiteral("0 TX 7F")));
    // indexOf gives -1 for a missing line, so with dtr at least 0 the second comparison also fails
    // when no sync byte was logged.
    QVERIFY(dtr >= 0 && sync > dtr);
    QVERIFY(lines.contains(QStringLiteral("0 RX 79")));
    session.setTrace(false);

    // 20483 bytes fill the 16 KB sector 0 and run 4099 bytes into sector 1, ending off a word
    // boundary.
    const QByteArray low = pattern(20 * 1024 + 3, 7);
    const QByteArray high = pattern(100, 8);
    MemoryImage image;
    QVERIFY(image.addData(0x08000000, low));
    // 64 KB above the start, in sector 4; sectors 2 and 3 lie in the gap, so the automatic erase
    // must leave them out.
    QVERIFY(image.addData(0x08010000, high));
    QVERIFY2(session.erase(EraseAuto, &image), qPrintable(session.lastError));
    QVERIFY(lines.contains(QStringLiteral("1 Xóa 3 page/sector: 0 1 4")));
    QVERIFY2(session.write(image), qPrintable(session.lastError));
    QVERIFY2(session.verify(image), qPrintable(session.lastError));
    QByteArray back;
    QVERIFY2(session.read(0x08000000, quint32(low.size()), back), qPrintable(session.lastError));
    QCOMPARE(back, low);

    QVERIFY2(session.runApp(), qPrintable(session.lastError));
    QVERIFY(sim.waitForEvent(QStringLiteral("-> application")));
    QVERIFY(!session.isConnected());
    QVERIFY(sim.stop());
    QFile file(flashOut);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray flash = file.readAll();
    QCOMPARE(flash.left(low.size()), low);
    // Offset 0 of the file is address 0x08000000, so 0x08010000 is found at 0x10000.
    QCOMPARE(flash.mid(0x10000, high.size()), high);
}

void TestUartPty::unplugDuringWriteEndsPromptly()
{
    // Four write commands of 256 bytes succeed and the fifth pulls the device, so the failing
    // address checked below is 0x08000000 + 4 * 256 = 0x08000400.
    SimProcess sim({QStringLiteral("--fault"), QStringLiteral("unplug,cmd=0x31,nth=5")});
    QVERIFY(sim.start());
    UartSession session;
    QStringList warnings;
    session.logCallback = [&warnings](int level, const QString &text) {
        if (level == 2)
            warnings.append(text);
    };
    ConnectOptions options;
    options.port = sim.pty();
    QVERIFY2(session.connectChip(options), qPrintable(session.lastError));
    MemoryImage image;
    QVERIFY(image.addData(0x08000000, pattern(8192, 9)));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!session.write(image));
    // Not a timing test: the ACK time-outs and retries would take 7 s.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    // No retry of a device that is gone; the session is over.
    QCOMPARE(warnings, QStringList{});
    QCOMPARE(session.lastError, QStringLiteral("Ghi thất bại tại 0x08000400: Mất kết nối cổng (thiết bị bị rút?)"));
    QVERIFY(!session.isConnected());
}

QTEST_GUILESS_MAIN(TestUartPty)
#include "tst_uartpty.moc"
