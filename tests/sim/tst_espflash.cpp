// End to end on a pseudo-terminal: engine_runner drives the program's own
// ESP32 back-end and QtSerialTransport (through the pty shim, so DTR/RTS
// work) against the esp_sim board, which only enters its ROM loader when
// the reset pulses EN with IO0 held low.

#include "EngineRunner.h"
#include "PtyShimProtocol.h"
#include "PulledAdapter.h"
#include "SimProcess.h"
#include "TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Code-like bytes with the SLIP specials in them.
QByteArray firmware(int size, quint32 seed)
{
    QByteArray b;
    quint32 x = seed;
    while (b.size() < size) {
        // The unsigned product wraps at 32 bits, so a seed gives the same bytes on every run and
        // the tests can rebuild or compare them freely.
        x = x * 1664525u + 1013904223u;
        // Five of the sixteen values of the top four bits add the group C0 DB 37 00, the others a
        // single byte. The explicit length 4 keeps the trailing zero, which a plain C string would
        // lose. A group can overshoot size by up to three bytes, hence the truncate below.
        b.append((x >> 28) < 5 ? QByteArray("\xC0\xDB\x37\x00", 4) : QByteArray(1, char(x >> 20)));
    }
    b.truncate(size);
    return b;
}

} // namespace

// The tests share one temporary directory and the three images that initTestCase writes into it.
// Each run then pairs a simulator process with an engine process, tied together by the
// pseudo-terminal's name and the socket path.
class TestEspFlash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void flashThreeFilesAndVerify();
    void flippedByteFailsVerify();
    void dump_data();
    void dump();
    void unplugMidWriteEndsTheConnection();

private:
    RunnerResult runEngine(const QStringList &lines, const std::function<void(const QString &)> &onLine = {});
    QString path(const QString &name) const { return dir.filePath(name); }
    // Both sides must get this same path: simArgs passes it to the simulator and runEngine puts it
    // in the engine's environment. If they differed, DTR and RTS would not reach the board and it
    // would never enter its loader.
    QString socket() const { return path(QStringLiteral("lines.sock")); }
    QStringList simArgs(const QStringList &extra) const
    {
        return QStringList{QStringLiteral("--lines-socket"), socket()} + extra;
    }

    QTemporaryDir dir;
    QByteArray boot;
    QByteArray part;
    QByteArray app;
};

void TestEspFlash::initTestCase()
{
    QVERIFY(dir.isValid());
    // The odd sizes are deliberate test input: 0x5A31 is 23089 and 0x31F05 is 204549, neither a
    // multiple of 4, while 0xC00 (3072) is. The write report expected further down depends on
    // them.
    boot = firmware(0x5A31, 1);
    part = firmware(0xC00, 2);
    app = firmware(0x31F05, 3);
    QVERIFY(writeFile(path(QStringLiteral("boot.bin")), boot));
    QVERIFY(writeFile(path(QStringLiteral("part.bin")), part));
    QVERIFY(writeFile(path(QStringLiteral("app.bin")), app));
}

RunnerResult TestEspFlash::runEngine(const QStringList &lines, const std::function<void(const QString &)> &onLine)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the engine gets this environment; the test process itself runs without the shim. insert
    // replaces an LD_PRELOAD value inherited from the system.
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KORVANE_PTYSHIM_PRELOAD));
    env.insert(QStringLiteral(KORVANE_PTYSHIM_SOCKET_ENV), socket());
    // The commands name their files without a directory, as in boot.bin; these lie in the
    // directory handed over here.
    return runEngineRunner(lines, env, dir.path(), 120000, onLine);
}

void TestEspFlash::flashThreeFilesAndVerify()
{
    const QString flashOut = path(QStringLiteral("flash.bin"));
    SimProcess sim(QStringLiteral("esp_sim"), simArgs({QStringLiteral("--flash-out"), flashOut}));
    QVERIFY(sim.start());
    const QStringList commands = {
        QStringLiteral("connect esp32 %1 115200 --flash-baud 921600").arg(sim.pty()),
        QStringLiteral("loadbin 0x1000 boot.bin 0x8000 part.bin 0x10000 app.bin"),
        QStringLiteral("flash --erase auto"),
        QStringLiteral("verify"),
    };
    const RunnerResult r = runEngine(commands);
    QVERIFY2(r.exitCode == 0, qPrintable(r.all()));
    // An exit code of 0 alone would not show that each command ran, so every one must also report
    // its own end with result 0.
    for (const QString &c : commands)
        QVERIFY2(r.lines.contains(QStringLiteral("commandFinished\t%1\t0").arg(c)), qPrintable(c));

    // This is the sum of the file sizes, 23089 + 3072 + 204549 = 230710. The lines for the single
    // regions show sizes rounded up to 4 bytes instead, 23092 and 204552, so the two do not add up
    // to the same number.
    const qint64 total = boot.size() + part.size() + app.size();
    // Line feeds reach the output as "\n".
    const QString info = QStringLiteral("Chip: ESP32\\nMAC: 24:0a:c4:12:34:56\\nFlash: 4096 KB (JEDEC ef 4016)\\n"
                                        "Nạp qua bootloader ROM, 921600 baud");
    const QStringList texts = r.texts(1);
    const int from = int(texts.indexOf(QStringLiteral("Bootloader ROM tự xóa các sector cần thiết khi ghi")));
    // indexOf gives -1 if the line is absent, and 0 is wrong too, because the connection message
    // must come first.
    QVERIFY2(from > 0, qPrintable(texts.join(QLatin1Char('\n'))));
    QCOMPARE(texts.first(), QStringLiteral("Kết nối ESP32 trên %1 (bootloader ROM)").arg(sim.pty()));
    QVERIFY(texts.contains(info));
    QStringList flow = texts.mid(from);
    // The compressed sizes depend on zlib; the rest is exact.
    flow.replaceInStrings(QRegularExpression(QStringLiteral("nén còn \\d+ byte")), QStringLiteral("nén còn N byte"));
    // The whole tail is compared, so an extra, missing or reordered message fails. The verify pair
    // stands there twice: flash verifies by itself after writing, then the separate verify command
    // does it again.
    QCOMPARE(flow, (QStringList{
                       "Bootloader ROM tự xóa các sector cần thiết khi ghi",
                       QStringLiteral("Ghi %1 byte (3 vùng)...").arg(total),
                       "  0x00001000: 23092 byte (nén còn N byte)",
                       "  0x00008000: 3072 byte (nén còn N byte)",
                       "  0x00010000: 204552 byte (nén còn N byte)",
                       "Ghi xong, MD5 từng vùng khớp",
                       QStringLiteral("Verify %1 byte (so MD5 với flash)...").arg(total),
                       "Verify OK",
                       "NẠP THÀNH CÔNG",
                       QStringLiteral("Verify %1 byte (so MD5 với flash)...").arg(total),
                       "Verify OK",
                   }));
    // Writing is counted in file bytes, verifying in regions, which is why one ends at the total
    // and the other at 3 of 3.
    QVERIFY(r.lines.contains(QStringLiteral("progressChanged\t%1\t%1\tGhi").arg(total)));
    QVERIFY(r.lines.contains(QStringLiteral("progressChanged\t3\t3\tVerify")));

    // These events come from the board's side. They show that the reset lines really selected the
    // loader and that the faster rate was really set, which the engine's own messages could not
    // prove.
    QVERIFY2(sim.waitForEvent(QStringLiteral("IO0 low at boot -> loader")), qPrintable(sim.events().join(" / ")));
    QVERIFY(sim.waitForEvent(QStringLiteral("baud 921600")));
    QVERIFY(sim.stop());
    // The image is read after the simulator has stopped, so the process can no longer change it.
    const QByteArray flash = readFile(flashOut);
    QCOMPARE(flash.size(), 0x400000);
    QVERIFY(flash.mid(0x1000, boot.size()) == boot);
    QVERIFY(flash.mid(0x8000, part.size()) == part);
    QVERIFY(flash.mid(0x10000, app.size()) == app);
    // The application ends at 0x10000 + 0x31F05 = 0x41F05 and its rounded size reaches 0x41F08.
    // The three bytes between must read 0xFF, so padding has to look like erased flash.
    QCOMPARE(flash.mid(0x10000 + app.size(), 3), QByteArray(3, char(0xFF)));
}

void TestEspFlash::flippedByteFailsVerify()
{
    // The application's byte flips once the write has checked its MD5.
    SimProcess sim(QStringLiteral("esp_sim"),
                   simArgs({QStringLiteral("--fault"), QStringLiteral("flip,op=0x13,nth=3,addr=0x10010")}));
    QVERIFY(sim.start());
    // The three regions are checked by MD5 in the order of loadbin, so the third request with
    // opcode 0x13 belongs to the application. With --no-verify the flash command skips its second
    // pass and succeeds, which leaves the damage for verify to find.
    const RunnerResult r = runEngine({
        QStringLiteral("connect esp32 %1").arg(sim.pty()),
        QStringLiteral("loadbin 0x1000 boot.bin 0x8000 part.bin 0x10000 app.bin"),
        QStringLiteral("flash --erase auto --no-verify"),
        QStringLiteral("verify"),
    });
    QCOMPARE(r.exitCode, 4);
    QCOMPARE(r.texts(3), QStringList{QStringLiteral("VERIFY SAI: vùng 0x00010000 (%1 byte) khác với file").arg(app.size())});
    QVERIFY(r.lines.contains(QStringLiteral("commandFinished\tverify\t4")));
    // Two regions pass before the third fails, so progress stops at 2 of 3.
    QVERIFY(r.lines.contains(QStringLiteral("progressChanged\t2\t3\tVerify")));
}

void TestEspFlash::dump_data()
{
    QTest::addColumn<QString>("chip");
    QTest::addColumn<int>("result");
    QTest::newRow("ESP32 reads 64 bytes at a time") << "esp32" << 0;
    QTest::newRow("later chips cannot read") << "esp32c3" << 3;
}

void TestEspFlash::dump()
{
    QFETCH(QString, chip);
    QFETCH(int, result);
    const QString flashIn = path(QStringLiteral("flash-in.bin"));
    // The 0x1000 filler bytes put boot at flash address 0x1000, so the dump from there must return
    // its first 100 bytes.
    QVERIFY(writeFile(flashIn, QByteArray(0x1000, char(0xFF)) + boot));
    const QString transcript = path(QStringLiteral("transcript.txt"));
    SimProcess sim(QStringLiteral("esp_sim"), simArgs({QStringLiteral("--chip"), chip, QStringLiteral("--flash-in"),
                                                       flashIn, QStringLiteral("--transcript"), transcript}));
    QVERIFY(sim.start());
    // Both rows ask for esp32. The refusal expected for the other chip still names the ESP32-C3,
    // so the engine has to learn the model from the device.
    const RunnerResult r = runEngine({QStringLiteral("connect esp32 %1").arg(sim.pty()),
                                      QStringLiteral("dump 0x1000 100")});
    QCOMPARE(r.exitCode, result);
    QVERIFY(sim.stop());
    if (result != 0) {
        QCOMPARE(r.texts(3), QStringList{QStringLiteral("Bootloader ROM của ESP32-C3 không hỗ trợ đọc flash (chỉ ESP32 "
                                                        "đời đầu có READ_FLASH_SLOW)")});
        return;
    }
    QVERIFY(r.texts(1).contains(QStringLiteral("Đã đọc 100 byte từ 0x00001000")));
    QVERIFY2(r.lines.contains(QStringLiteral("memoryRead\t0x00001000\t") + QString::fromLatin1(boot.left(100).toHex())),
             qPrintable(r.all()));
    // 100 bytes take two requests, 64 and then 36, and progress is reported after each.
    QCOMPARE(r.lines.filter(QRegularExpression(QStringLiteral("^progressChanged\t\\d+\t100\tĐọc$"))),
             (QStringList{"progressChanged\t64\t100\tĐọc", "progressChanged\t100\t100\tĐọc"}));
    // The two READ_FLASH_SLOW requests, as the host framed them.
    const QString sent = QString::fromUtf8(readFile(transcript));
    // After the eight header bytes come address and length, low byte first: 0x1000 with 0x40 (64),
    // then 0x1040 with 0x24 (36). Neither holds C0 or DB, so no escapes appear.
    QVERIFY(sent.contains(QLatin1String("C0 00 0E 08 00 00 00 00 00 00 10 00 00 40 00 00 00 C0")));
    QVERIFY(sent.contains(QLatin1String("C0 00 0E 08 00 00 00 00 00 40 10 00 00 24 00 00 00 C0")));
}

void TestEspFlash::unplugMidWriteEndsTheConnection()
{
    // At 115200 baud on the modelled wire the write takes seconds.
    QByteArray noise;
    for (quint32 i = 0, x = 7; i < 0x10000; ++i) {
        x = x * 1664525u + 1013904223u;
        // The top byte of each step barely compresses, so the deflated stream stays near 65536
        // bytes. At 11520 bytes a second that is over five seconds, time enough to cut the
        // connection in the middle.
        noise.append(char(x >> 24));
    }
    QVERIFY(writeFile(path(QStringLiteral("noise.bin")), noise));
    SimProcess sim(QStringLiteral("esp_sim"), simArgs({QStringLiteral("--wire")}));
    QVERIFY(sim.start());
    // Two more commands follow the flash, so the run also covers what happens to commands that
    // come after the connection is gone.
    const QStringList lines = {QStringLiteral("connect esp32 %1 115200 --flash-baud 115200").arg(sim.pty()),
                               QStringLiteral("loadbin 0x10000 noise.bin"), QStringLiteral("flash --erase auto"),
                               QStringLiteral("info"), QStringLiteral("verify")};
    // The text is the start of the line printed for the region before its data goes out. Killing
    // the simulator closes its end of the pseudo-terminal, as a pulled adapter would.
    const PulledAdapterRun run = runPullingTheAdapter(
        [this](const QStringList &l, const std::function<void(const QString &)> &onLine) { return runEngine(l, onLine); },
        lines, QStringLiteral("  0x00010000: "), [&sim] { sim.kill(); });
    // An empty string means no fault, so a failure prints its description. The pattern allows two
    // messages because the cut can land on the begin request or on any block.
    QCOMPARE(pulledAdapterFault(run, lines,
                                QStringLiteral("^(Ghi khối \\d+/\\d+ tại|Bắt đầu ghi) 0x00010000: Mất kết nối cổng "
                                               "\\(thiết bị bị rút\\?\\)$"),
                                noise.size()),
             QString());
}

// The class is defined in this source file, so the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestEspFlash)
#include "tst_espflash.moc"
