// End to end on a pseudo-terminal: engine_runner drives the program's own
// UART back-end and QtSerialTransport (through the pty shim, so 8E1 and
// DTR/RTS work) against the stm32_sim board, which only enters its
// bootloader when the reset sequence pulses NRST with BOOT0 high.

#include "EngineRunner.h"
#include "PtyShimProtocol.h"
#include "PulledAdapter.h"
#include "SimProcess.h"
#include "TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The level-1 texts in order.
QStringList infoLines(const QStringList &lines)
{
    // A log line has three tab-separated fields: "logMessage\t1\tVerify OK" yields "Verify OK".
    // Other levels, other kinds of line and texts that hold a tab themselves are left out.
    QStringList texts;
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() == 3 && fields.at(0) == QLatin1String("logMessage") && fields.at(1) == QLatin1String("1"))
            texts << fields.at(2);
    }
    return texts;
}

// Whether the patterns match lines of texts in this order (others between).
bool inOrder(const QStringList &texts, const QStringList &patterns, QString *missing)
{
    // Each pattern must match a whole line, and the search goes on after that line, so one line
    // cannot serve two patterns. With texts A, x, B the patterns A, B succeed, while B, A fail
    // with A reported in missing. On success missing is left untouched.
    int at = 0;
    for (const QString &p : patterns) {
        const QRegularExpression re(QLatin1Char('^') + p + QLatin1Char('$'));
        while (at < texts.size() && !re.match(texts.at(at)).hasMatch())
            ++at;
        if (at == texts.size()) {
            *missing = p;
            return false;
        }
        ++at;
    }
    return true;
}

// For n of zero or more and a positive step: 13 to a multiple of 8 gives 20 / 8 * 8 = 16, and 16
// stays 16.
int roundUp(int n, int to)
{
    return (n + to - 1) / to * to;
}

// The output lines after the first logMessage line whose text starts with
// `from`, up to the next one whose text starts with `to`.
QStringList linesBetween(const QStringList &lines, const QString &from, const QString &to)
{
    const QString log = QStringLiteral("logMessage\t1\t");
    qsizetype first = 0;
    while (first < lines.size() && !lines.at(first).startsWith(log + from))
        ++first;
    qsizetype last = first + 1;
    while (last < lines.size() && !lines.at(last).startsWith(log + to))
        ++last;
    return first + 1 < lines.size() ? lines.mid(first + 1, last - first - 1) : QStringList();
}

// One progress line per 256-byte block, the last at the total.
QStringList progressSteps(int total, const QString &label)
{
    QStringList steps;
    // The bound lets one step reach past the total, and qMin cuts it back. A total of 600 gives
    // 256, 512, 600; 512 gives 256, 512 with no extra line; 0 gives none.
    for (int done = 256; done < total + 256; done += 256)
        steps << QStringLiteral("progressChanged\t%1\t%2\t%3").arg(qMin(done, total)).arg(total).arg(label);
    return steps;
}

} // namespace

class TestEnginePty : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void flashAndReadBack_data();
    void flashAndReadBack();
    void runStartsTheApplication_data();
    void runStartsTheApplication();
    void unplugMidWriteEndsTheConnection();

private:
    RunnerResult runEngine(const QStringList &lines, const std::function<void(const QString &)> &onLine = {});
    QString path(const QString &name) const { return dir.filePath(name); }
    // The simulator and the shim must be given the same path, as this is where they meet. It has
    // to fit in a Unix socket address, since the shim reports nothing over a longer one.
    QString socket() const { return path(QStringLiteral("lines.sock")); }

    // Shared by all tests and rows, so a later run overwrites files of the same name; it is
    // deleted with the test object.
    QTemporaryDir dir;
};

void TestEnginePty::initTestCase()
{
    QVERIFY(dir.isValid());
}

// Only the child process gets the shim; this test process keeps its normal terminal calls. The
// preload entry replaces one already in the environment.
RunnerResult TestEnginePty::runEngine(const QStringList &lines, const std::function<void(const QString &)> &onLine)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KORVANE_PTYSHIM_PRELOAD));
    env.insert(QStringLiteral(KORVANE_PTYSHIM_SOCKET_ENV), socket());
    return runEngineRunner(lines, env, QString(), 120000, onLine);
}

void TestEnginePty::flashAndReadBack_data()
{
    QTest::addColumn<QString>("pid");
    QTest::addColumn<int>("unitSize");       // erase unit at the flash base
    QTest::addColumn<QString>("eraseFrame"); // the erase command the program must pick

    // A command goes out as its code and the complement of that code: 0x43 with 0xBC, 0x44 with
    // 0xBB.
    QTest::newRow("F1, 1 KiB pages, Erase") << "0x410" << 1024 << "43 BC";
    QTest::newRow("F4, sectors, Extended Erase") << "0x413" << 16384 << "44 BB";
}

void TestEnginePty::flashAndReadBack()
{
    QFETCH(QString, pid);
    QFETCH(int, unitSize);
    QFETCH(QString, eraseFrame);

    const QString hexFile = QStringLiteral(KORVANE_FIXTURE_DIR "/fw.hex");
    // The hex file is what gets flashed; the binary form of the firmware is what the results are
    // compared with.
    const QByteArray firmware = readFile(QStringLiteral(KORVANE_FIXTURE_DIR "/fw.bin"));
    QVERIFY(!firmware.isEmpty());
    const int n = int(firmware.size());

    // The board starts in its application, so connect can only succeed if the reset sequence
    // really reaches the simulated lines.
    SimProcess sim({QStringLiteral("--pid"), pid, QStringLiteral("--boot"), QStringLiteral("application"),
                    QStringLiteral("--lines-socket"), socket(), QStringLiteral("--flash-out"),
                    path(QStringLiteral("flash.bin")), QStringLiteral("--transcript"), path(QStringLiteral("t.txt"))});
    QVERIFY(sim.start());
    const QString back = path(QStringLiteral("back.bin"));
    // Built after start(), because the commands need the name of the running simulator's terminal.
    const QStringList commands = {
        QStringLiteral("connect %1 115200 --reset direct").arg(sim.pty()),
        QStringLiteral("flash %1").arg(hexFile),
        QStringLiteral("read 0x08000000 %1 %2").arg(QString::number(n), back),
    };
    const RunnerResult r = runEngine(commands);
    QVERIFY2(r.exitCode == 0, qPrintable(r.lines.join(QLatin1Char('\n'))));
    for (const QString &c : commands)
        QVERIFY2(r.lines.contains(QStringLiteral("commandFinished\t%1\t0").arg(c)), qPrintable(c));

    // Blocks of 256 bytes, the last padded to the 8-byte write alignment;
    // verify reads whole words.
    const int blocks = (n + 255) / 256;
    // For n = 1001 there are 4 blocks: 768 bytes in full ones and 233 padded to 240, so 1008 are
    // written. Verify rounds the same size to 1004.
    const int written = 256 * (blocks - 1) + roundUp(n - 256 * (blocks - 1), 8);
    QStringList units;
    // Lists the erase units the written range touches, counted from 0: 3000 bytes in 1024-byte
    // units give 0 1 2. It takes all units to be of one size, which on the F4 holds for the first
    // four sectors, 64 KiB.
    for (int u = 0; u * unitSize < written; ++u)
        units << QString::number(u);
    // Fixed texts are escaped because dots and brackets in them would act as pattern signs. Only
    // the lines with measured times and speeds are real patterns.
    const QStringList expected = {
        QRegularExpression::escape(QStringLiteral("Mở %1 @ 115200 baud, 8E1").arg(sim.pty())),
        QRegularExpression::escape(QStringLiteral("Reset vào bootloader: rts=0,dtr=1,w100,dtr=0,w100")),
        QRegularExpression::escape(QStringLiteral("Xóa %1 page/sector: %2").arg(QString::number(units.size()), units.join(QLatin1Char(' ')))),
        QStringLiteral("Xóa xong sau \\d+ ms"),
        QRegularExpression::escape(QStringLiteral("Ghi %1 byte (%2 khối)...").arg(QString::number(written), QString::number(blocks))),
        QStringLiteral("Ghi xong %1 byte trong \\d+\\.\\d\\d s \\(\\d+\\.\\d KB/s\\)").arg(written),
        QRegularExpression::escape(QStringLiteral("Verify %1 byte bằng Read Memory...").arg(roundUp(n, 4))),
        QStringLiteral("Verify OK"),
        QStringLiteral("NẠP THÀNH CÔNG"),
        QRegularExpression::escape(QStringLiteral("Đã lưu %1 byte vào %2").arg(QString::number(n), back)),
    };
    QString missing;
    QVERIFY2(inOrder(infoLines(r.lines), expected, &missing),
             qPrintable(missing + QLatin1String("\n--- log:\n") + infoLines(r.lines).join(QLatin1Char('\n'))));

    // Every block's progress line, in place between the messages around it.
    QCOMPARE(linesBetween(r.lines, QStringLiteral("Ghi %1 byte").arg(written), QStringLiteral("Ghi xong")),
             progressSteps(written, QStringLiteral("Ghi")));
    // The verify steps run to the word-rounded size, which can be smaller than the padded size
    // written.
    QCOMPARE(linesBetween(r.lines, QStringLiteral("Verify %1 byte").arg(roundUp(n, 4)), QStringLiteral("Verify OK")),
             progressSteps(roundUp(n, 4), QStringLiteral("Verify")));
    QCOMPARE(r.lines.last(), QStringLiteral("commandFinished\t%1\t0").arg(commands.last()));

    QVERIFY(readFile(back) == firmware);
    QVERIFY(sim.waitForEvent(QStringLiteral("framing 115200 8E1")));
    QVERIFY(sim.waitForEvent(QStringLiteral("reset released -> bootloader")));
    // The simulator is stopped before its flash image and transcript are read.
    QVERIFY(sim.stop());
    const QByteArray flash = readFile(path(QStringLiteral("flash.bin")));
    QVERIFY(flash.left(n) == firmware);
    // Everything past the firmware must read as erased flash, which also requires the padding of
    // the last block to be 0xFF.
    QVERIFY(flash.mid(n) == QByteArray(flash.size() - n, char(0xFF)));
    const QString transcript = QString::fromUtf8(readFile(path(QStringLiteral("t.txt"))));
    QVERIFY(transcript.contains(QLatin1String("> ") + eraseFrame + QLatin1Char('\n')));
}

void TestEnginePty::runStartsTheApplication_data()
{
    QTest::addColumn<QString>("preset");
    QTest::newRow("direct") << "direct";
    QTest::newRow("inverted") << "inverted";
}

// The preset goes to both sides, the simulator's wiring and the program's reset sequence. The
// board must first come up in the bootloader for connect, then in the application for run.
void TestEnginePty::runStartsTheApplication()
{
    QFETCH(QString, preset);
    SimProcess sim({QStringLiteral("--wiring"), preset, QStringLiteral("--boot"), QStringLiteral("application"),
                    QStringLiteral("--lines-socket"), socket()});
    QVERIFY(sim.start());
    const RunnerResult r = runEngine({QStringLiteral("connect %1 115200 --reset %2").arg(sim.pty(), preset),
                                      QStringLiteral("run")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.lines.join(QLatin1Char('\n'))));
    QVERIFY(sim.waitForEvent(QStringLiteral("reset released -> bootloader")));
    QVERIFY(sim.waitForEvent(QStringLiteral("reset released -> application")));
}

void TestEnginePty::unplugMidWriteEndsTheConnection()
{
    // Each block's ACK comes 20 ms late, so the write takes seconds.
    QByteArray noise(0x10000, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run. The 65536 bytes make 256 blocks, so the
    // delays alone add up to about 5 seconds, ample time to pull the adapter mid-write.
    QRandomGenerator gen(3);
    for (char &c : noise)
        c = char(gen.bounded(256));
    const QString file = path(QStringLiteral("noise.bin"));
    QVERIFY(writeFile(file, noise));
    SimProcess sim({QStringLiteral("--boot"), QStringLiteral("application"), QStringLiteral("--lines-socket"), socket(),
                    QStringLiteral("--fault"), QStringLiteral("delay,cmd=0x31,ms=20,count=0")});
    QVERIFY(sim.start());
    // Two more commands wait behind the flash, so the run also covers what happens to commands
    // queued when the device goes.
    const QStringList lines = {QStringLiteral("connect %1 115200 --reset direct").arg(sim.pty()),
                               QStringLiteral("flash %1").arg(file), QStringLiteral("info"),
                               QStringLiteral("verify %1").arg(file)};
    // Killing the simulator closes its end of the pseudo-terminal, which stands for pulling the
    // adapter. The run goes through runEngine() so that the shim is loaded here too.
    const PulledAdapterRun run = runPullingTheAdapter(
        [this](const QStringList &l, const std::function<void(const QString &)> &onLine) { return runEngine(l, onLine); },
        lines, QStringLiteral("Ghi 65536 byte"), [&sim] { sim.kill(); });
    // An empty string means no fault; comparing with it puts the description in the test output.
    // The address is a pattern because the block being written at the kill varies with timing.
    QCOMPARE(pulledAdapterFault(run, lines,
                                QStringLiteral("^Ghi thất bại tại 0x080[0-9A-F]{5}: Mất kết nối cổng \\(thiết bị bị rút\\?\\)$"),
                                noise.size()),
             QString());
    // No retry of a device that is gone.
    QCOMPARE(run.result.texts(2), QStringList{});
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestEnginePty)
#include "tst_enginepty.moc"
