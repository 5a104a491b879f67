// Faithfulness of the simulator: Debian's stm32flash, an independent client
// of the bootloader protocol, drives the stm32_sim program on a
// pseudo-terminal (8N1: a bare pty keeps no parity) and every operation
// must work as on a real chip.

#include "SimProcess.h"
#include "TestFiles.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Outcome of one client run. exitCode stays -1 when the client hung or crashed, so a test that
// expects success fails in both cases, with output as its message.
struct Run
{
    int exitCode = -1;
    QString output;
};

// The same size and seed give the same bytes, so a test can rebuild or keep the image and compare
// it later. bounded(256) covers 0 to 255.
QByteArray pattern(int size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char(gen.bounded(256));
    return bytes;
}

} // namespace

// Each test starts a simulator of its own and runs the client against it as one or more separate
// processes, so chip state such as protection carries over between runs within a test. The files
// in dir are shared by name: flash.bin and others are overwritten from test to test.
class TestStm32Flash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void identify_data();
    void identify();
    void unknownProductId();
    void writeVerifyReadBack_data();
    void writeVerifyReadBack();
    void eraseAll();
    void go();
    void readoutProtection();
    void writeUnprotect();

private:
    Run stm32flash(const SimProcess &sim, QStringList args);
    QString path(const QString &name) const { return dir.filePath(name); }

    QString client;
    QTemporaryDir dir;
};

void TestStm32Flash::initTestCase()
{
    client = QStandardPaths::findExecutable(QStringLiteral("stm32flash"));
    QVERIFY2(!client.isEmpty(), "stm32flash is missing (Debian package stm32flash)");
    QVERIFY(dir.isValid());
}

// Puts the common options around the caller's: {"-o"} becomes "-m 8n1 -o -b 115200 <pty>". The two
// prepends run in reverse, value first, so that -m ends up in front of 8n1.
Run TestStm32Flash::stm32flash(const SimProcess &sim, QStringList args)
{
    args.prepend(QStringLiteral("8n1"));
    args.prepend(QStringLiteral("-m"));
    args << QStringLiteral("-b") << QStringLiteral("115200") << sim.pty();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(client, args);
    Run run;
    if (!p.waitForFinished(60000)) {
        p.kill();
        // The killed process is waited for, so that the QProcess is not destroyed while its child
        // still runs.
        p.waitForFinished();
        run.output = QStringLiteral("stm32flash hung");
        return run;
    }
    run.output = QString::fromLocal8Bit(p.readAll());
    // exitCode() means something only after a normal exit, so a crash is mapped to -1.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return run;
}

void TestStm32Flash::identify_data()
{
    QTest::addColumn<QString>("pid");
    QTest::newRow("F1 medium density") << "0x410";
    QTest::newRow("F405/407") << "0x413";
    QTest::newRow("G03x/04x") << "0x466";
}

void TestStm32Flash::identify()
{
    QFETCH(QString, pid);
    SimProcess sim({QStringLiteral("--pid"), pid});
    QVERIFY(sim.start());
    const Run run = stm32flash(sim, {});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    // The client prints the id with four digits: "0x413" loses its prefix, is parsed as hex and
    // padded to "0x0413".
    const QString id = QStringLiteral("0x%1").arg(pid.mid(2).toUInt(nullptr, 16), 4, 16, QLatin1Char('0'));
    QVERIFY2(run.output.contains(QStringLiteral("Device ID    : ") + id), qPrintable(run.output));
}

void TestStm32Flash::unknownProductId()
{
    // The simulated chip reports a product id that the client does not know. The client must give
    // up, and name the id it received.
    SimProcess sim({QStringLiteral("--report-pid"), QStringLiteral("0x999")});
    QVERIFY(sim.start());
    const Run run = stm32flash(sim, {});
    QVERIFY2(run.exitCode != 0, qPrintable(run.output));
    QVERIFY2(run.output.contains(QLatin1String("0x999")), qPrintable(run.output));
}

void TestStm32Flash::writeVerifyReadBack_data()
{
    QTest::addColumn<QString>("pid");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("eraseCommand"); // what stm32flash must have chosen

    // The sizes end inside an erase unit: 5000 bytes are four 1 KiB pages and 904 bytes, 70000
    // pass the four 16 KiB sectors by 4464 bytes into sector 4, and 4100 are two 2 KiB pages and 4
    // bytes.
    QTest::newRow("F1 pages, Erase") << "0x410" << 5000 << "43 BC";
    QTest::newRow("F4 sectors 0 to 4, Extended Erase") << "0x413" << 70000 << "44 BB";
    QTest::newRow("G0 pages, Extended Erase") << "0x466" << 4100 << "44 BB";
}

void TestStm32Flash::writeVerifyReadBack()
{
    QFETCH(QString, pid);
    QFETCH(int, size);
    QFETCH(QString, eraseCommand);

    const QByteArray image = pattern(size, 7);
    QVERIFY(writeFile(path(QStringLiteral("fw.bin")), image));
    SimProcess sim({QStringLiteral("--pid"), pid, QStringLiteral("--flash-out"), path(QStringLiteral("flash.bin")),
                    QStringLiteral("--transcript"), path(QStringLiteral("t.txt"))});
    QVERIFY(sim.start());

    Run run = stm32flash(sim, {QStringLiteral("-w"), path(QStringLiteral("fw.bin")), QStringLiteral("-v")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QVERIFY2(run.output.contains(QLatin1String("(100.00%) Done.")), qPrintable(run.output));

    // Reads exactly the image's length back through the protocol, in a second client run on the
    // same simulator.
    run = stm32flash(sim, {QStringLiteral("-r"), path(QStringLiteral("back.bin")), QStringLiteral("-S"),
                           QStringLiteral("0x08000000:%1").arg(size)});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QVERIFY(readFile(path(QStringLiteral("back.bin"))) == image);

    QVERIFY(sim.stop());
    // The dump checks the flash without going through the client's read path.
    const QByteArray flash = readFile(path(QStringLiteral("flash.bin")));
    QVERIFY(flash.left(size) == image);
    // Everything past the image must still be erased, so padding sent with the last block passes
    // only if it is 0xFF.
    QVERIFY(flash.mid(size) == QByteArray(flash.size() - size, char(0xFF)));
    const QString transcript = QString::fromUtf8(readFile(path(QStringLiteral("t.txt"))));
    // Host bytes stand on "> " lines of the transcript. The newline in the pattern demands that
    // the two command bytes stood alone, so the same pair inside a data block does not match.
    QVERIFY(transcript.contains(QLatin1String("> ") + eraseCommand + QLatin1Char('\n')));
}

void TestStm32Flash::eraseAll()
{
    // Old contents fill the whole 128 KiB, so a page that the erase missed would show in the dump.
    QVERIFY(writeFile(path(QStringLiteral("old.bin")), pattern(128 * 1024, 3)));
    SimProcess sim({QStringLiteral("--flash-in"), path(QStringLiteral("old.bin")), QStringLiteral("--flash-out"),
                    path(QStringLiteral("flash.bin"))});
    QVERIFY(sim.start());
    const Run run = stm32flash(sim, {QStringLiteral("-o")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QVERIFY(sim.stop());
    QVERIFY(readFile(path(QStringLiteral("flash.bin"))) == QByteArray(128 * 1024, char(0xFF)));
}

void TestStm32Flash::go()
{
    SimProcess sim({QStringLiteral("--pid"), QStringLiteral("0x413")});
    QVERIFY(sim.start());
    Run run = stm32flash(sim, {QStringLiteral("-g"), QStringLiteral("0x08000000")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    // The jump must have happened before the next client starts, or that client could still meet
    // the bootloader.
    QVERIFY(sim.waitForEvent(QStringLiteral("go 0x08000000 -> application")));

    // The application does not speak the bootloader protocol.
    run = stm32flash(sim, {});
    QVERIFY2(run.exitCode != 0, qPrintable(run.output));
}

void TestStm32Flash::readoutProtection()
{
    const QByteArray old = pattern(128 * 1024, 5);
    QVERIFY(writeFile(path(QStringLiteral("old.bin")), old));
    SimProcess sim({QStringLiteral("--flash-in"), path(QStringLiteral("old.bin")), QStringLiteral("--flash-out"),
                    path(QStringLiteral("flash.bin"))});
    QVERIFY(sim.start());
    // The same read is tried twice: refused while protection is on, and granted after it is
    // lifted, when the old contents are gone.
    const QStringList read256 = {QStringLiteral("-r"), path(QStringLiteral("back.bin")), QStringLiteral("-S"),
                                 QStringLiteral("0x08000000:256")};

    Run run = stm32flash(sim, {QStringLiteral("-j")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    // Changing the protection resets the chip. Waiting for the event keeps the next client from
    // connecting before that reset.
    QVERIFY(sim.waitForEvent(QStringLiteral("system reset -> bootloader")));
    run = stm32flash(sim, read256);
    QVERIFY2(run.exitCode != 0, qPrintable(run.output));
    QVERIFY2(run.output.contains(QLatin1String("NACK")), qPrintable(run.output));

    run = stm32flash(sim, {QStringLiteral("-k")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QVERIFY(sim.waitForEvent(QStringLiteral("system reset -> bootloader")));
    run = stm32flash(sim, read256);
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QCOMPARE(readFile(path(QStringLiteral("back.bin"))), QByteArray(256, char(0xFF)));

    QVERIFY(sim.stop());
    // The read covered 256 bytes; the dump shows that lifting the protection erased the rest of
    // the flash too.
    QVERIFY(readFile(path(QStringLiteral("flash.bin"))) == QByteArray(128 * 1024, char(0xFF)));
}

void TestStm32Flash::writeUnprotect()
{
    const QByteArray image = pattern(3000, 9);
    QVERIFY(writeFile(path(QStringLiteral("fw.bin")), image));
    SimProcess sim({QStringLiteral("--pid"), QStringLiteral("0x413"), QStringLiteral("--write-protected"),
                    QStringLiteral("--flash-out"), path(QStringLiteral("flash.bin"))});
    QVERIFY(sim.start());
    const QStringList write = {QStringLiteral("-w"), path(QStringLiteral("fw.bin")), QStringLiteral("-v")};

    // The identical command must fail first and succeed after -u, which ties the failure to the
    // protection and not to the file or the options.
    Run run = stm32flash(sim, write);
    QVERIFY2(run.exitCode != 0, qPrintable(run.output));

    run = stm32flash(sim, {QStringLiteral("-u")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QVERIFY(sim.waitForEvent(QStringLiteral("system reset -> bootloader")));
    run = stm32flash(sim, write);
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));

    QVERIFY(sim.stop());
    QVERIFY(readFile(path(QStringLiteral("flash.bin"))).left(image.size()) == image);
}

QTEST_GUILESS_MAIN(TestStm32Flash)
#include "tst_stm32flash.moc"
