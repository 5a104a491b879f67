/*
 * Drives an Esp32Session end to end against a simulated board and checks the error texts, the log
 * and progress records, the flash contents and the DTR/RTS line changes that result. Each test
 * builds its own Rig, which joins session, transport and board under one virtual clock, so no
 * state passes between tests and long timeouts cost no real waiting. A test usually connects
 * first, clears the records that connecting left behind, then runs one operation. Failures are
 * provoked by wiring settings or by fault strings queued on the board, and both the message and
 * the state left behind are checked.
 */
#include "Esp32Session.h"

#include "SimEspBoard.h"
#include "SerialTransport.h"
#include "SimSerialTransport.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Bytes that compress about as well as code and hold the SLIP specials.
QByteArray codeLike(int size, quint32 seed)
{
    // A linear congruential generator makes the bytes, so one seed gives the same data on every
    // run and different seeds tell segments apart. Roughly one step in four appends a fixed
    // four-byte run, which is what gives the compressor something to find.
    QByteArray b;
    b.reserve(size);
    quint32 x = seed;
    while (b.size() < size) {
        x = x * 1103515245u + 12345u;
        if ((x >> 16) % 4 == 0)
            b.append("\xC0\xDB\x00\x40", 4);
        else
            b.append(char(x >> 24));
    }
    // The four-byte run can overshoot the requested size by up to three bytes, so the excess is
    // cut off here.
    b.truncate(size);
    return b;
}

// The reset sequences as the board sees them: the line set and the time
// before it when any passed.
const QString kClassic = QStringLiteral("dtr=0 rts=1 dtr=0 +100 dtr=1 rts=0 dtr=1 +50 dtr=0 rts=0 dtr=0");
// Differs from kClassic only in the hold before the lines are released: 550 ms where kClassic
// waits 50 ms. That suits boards whose reset line rises slowly.
const QString kClassicLong = QStringLiteral("dtr=0 rts=1 dtr=0 +100 dtr=1 rts=0 dtr=1 +550 dtr=0 rts=0 dtr=0");
// Four steps, each 100 ms apart, where the other boot sequences have three. It first idles both
// lines, then raises DTR before RTS.
const QString kUsbJtag = QStringLiteral(
    "dtr=0 rts=0 dtr=0 +100 dtr=1 rts=0 dtr=1 +100 dtr=0 rts=1 dtr=0 +100 dtr=0 rts=0 dtr=0");
// DTR stays 0 throughout, so the chip is reset without being asked for the loader and starts its
// application.
const QString kHardReset = QStringLiteral("dtr=0 rts=1 dtr=0 +100 dtr=0 rts=0 dtr=0");

// Turns recorded line changes into the text form of the constants above. Changes at 500, 500, 500
// and 600 ms give three entries, then "+100", then the fourth. An empty list gives an empty
// string.
QString timeline(const QList<SimEspBoard::LineChange> &changes)
{
    QStringList parts;
    // Starting from the first change's own time keeps a leading gap out of the text, so a sequence
    // reads the same whenever it began.
    qint64 last = changes.isEmpty() ? 0 : changes.first().ms;
    for (const SimEspBoard::LineChange &c : changes) {
        if (c.ms != last)
            parts << QStringLiteral("+%1").arg(c.ms - last);
        parts << c.set;
        last = c.ms;
    }
    return parts.join(QLatin1Char(' '));
}

// Sequences run one after the other, with any time between them.
QRegularExpression sequences(const QStringList &kinds)
{
    QStringList escaped;
    for (const QString &k : kinds)
        escaped << QRegularExpression::escape(k);
    // The kinds are escaped because their "+100" parts would otherwise act as regex operators. The
    // anchors make the match cover the whole timeline, so an extra or missing reset fails it. The
    // joining gap has to be a non-zero time, since timeline() prints no gap between changes at the
    // same millisecond.
    return QRegularExpression(QLatin1Char('^') + escaped.join(QStringLiteral(" \\+\\d+ ")) + QLatin1Char('$'));
}

MemoryImage imageOf(std::initializer_list<std::pair<quint32, QByteArray>> segments)
{
    MemoryImage image;
    for (const auto &[address, bytes] : segments)
        image.addData(address, bytes);
    return image;
}

// The back-end on a simulated board, in process. Time is virtual: reads
// wait on the transport's clock, resets on the session's pause, and the
// board's clock is the sum of both.
struct Rig
{
    // The defaults describe a 4 MiB ESP32. The flash size and the JEDEC value are independent, so
    // a test can give the board more memory than its ID announces. The key has to name a known
    // personality, because the lookup result is dereferenced at once.
    explicit Rig(const QString &key = QStringLiteral("esp32"), quint32 flashSize = 0x400000,
                 quint32 jedec = 0x1640EF)
        : board(*EspPersonality::forKey(key), flashSize, jedec)
    {
        // The session takes ownership of the transport below, so the raw pointer is taken before
        // the move. It stays usable only as long as the session lives.
        auto transport = std::make_unique<SimSerialTransport>(&board);
        port = transport.get();
        port->setVirtualTime(true);
        // The transport counts microseconds and the session's pauses are milliseconds, hence the
        // division. Leaving out either part would make the reset gaps or the strap delay come out
        // wrong.
        board.setClock([this] { return port->nowUs() / 1000 + pausedMs; });
        session = std::make_unique<Esp32Session>(std::move(transport));
        // Replaces real sleeping: a pause only advances the counter that feeds the board's clock.
        session->pause = [this](int ms) { pausedMs += ms; };
        session->logCallback = [this](int level, const QString &text) {
            log << QStringLiteral("%1\t%2").arg(level).arg(text);
        };
        // Each report is recorded before its number is compared, so cancelAtProgress = 3 raises
        // the flag during the third report. The operation sees it when it next looks at
        // cancelFlag.
        session->progressCallback = [this](qint64 done, qint64 total, const QString &label) {
            progress << QStringLiteral("%1/%2 %3").arg(done).arg(total).arg(label);
            if (cancelAtProgress >= 0 && progress.size() >= cancelAtProgress)
                cancel = true;
        };
        session->cancelFlag = &cancel;
    }

    // Fills in a port name if the test gave none and keeps the error text of a failed attempt, so
    // a test can print or compare it after later calls have replaced lastError.
    bool connect(Esp32Options options = Esp32Options())
    {
        if (options.port.isEmpty())
            options.port = QStringLiteral("sim");
        const bool ok = session->connectChip(options);
        if (!ok)
            failure = session->lastError;
        return ok;
    }
    // Returns the texts logged at one level, in order. Entries are stored as the level, a tab and
    // the text, so dropping two characters is right for one-digit levels only.
    QStringList logAt(int level) const
    {
        QStringList out;
        for (const QString &line : log) {
            if (line.startsWith(QString::number(level) + QLatin1Char('\t')))
                out << line.mid(2);
        }
        return out;
    }
    // Forgets the log, the progress and the line changes, but not the board's command counts:
    // commandCount() still includes what connecting sent. Emptying the progress list also restarts
    // the count that cancelAtProgress is compared with.
    void clearRecords()
    {
        log.clear();
        progress.clear();
        board.clearLineChanges();
    }

    // Members are destroyed in reverse order, so the session, declared last, goes first. The board
    // it talks to, the cancel flag it points to and the lists its callbacks fill all outlive it.
    SimEspBoard board;
    SimSerialTransport *port = nullptr;
    // Milliseconds spent in session pauses. Tests also add to it directly to let board time pass
    // when the session itself is not waiting.
    qint64 pausedMs = 0;
    std::atomic<bool> cancel{false};
    // Number of the progress report that triggers a cancel; a negative value turns this off.
    int cancelAtProgress = -1;
    QStringList log;
    QStringList progress;
    QString failure;
    std::unique_ptr<Esp32Session> session;
};

} // namespace

// Qt Test runs the private slots in the order declared. A slot with a matching _data slot runs
// once per row, and QFETCH picks up that row's columns by name.
class TestEsp32Session : public QObject
{
    Q_OBJECT

private slots:
    void connectIdentifiesTheChip_data();
    void connectIdentifiesTheChip();
    void chipOption_data();
    void chipOption();
    void resetStrategies_data();
    void resetStrategies();
    void givesUpAfterSixAttempts();
    void cancelWhileConnecting();
    void flashBaud();
    void connectStepFailures_data();
    void connectStepFailures();
    void writeThenVerify();
    void writePadsToWords();
    void segmentPastTheFlashEnd();
    void sharedSectorIsWrittenOnce_data();
    void sharedSectorIsWrittenOnce();
    void writeFailures_data();
    void writeFailures();
    void writeFitsAtTheFlashEnd();
    void vanishedAdapterEndsTheSession_data();
    void vanishedAdapterEndsTheSession();
    void cancelWhileWriting();
    void eraseModes();
    void massEraseTimeout_data();
    void massEraseTimeout();
    void eraseRange_data();
    void eraseRange();
    void readBack();
    void readNeedsThePlainEsp32();
    void runAppThenWriteEntersTheLoaderAgain();
    void disconnectResetsIntoTheApplication();
    void refusals();
    void trace();
};

// The JEDEC value holds the maker in its low byte and the capacity in its high byte: 0x1640EF
// prints as "ef 4016", and 0x16 = 22 stands for 2^22 bytes, or 4096 KB. The rows also cover a
// capacity that is not recognised, where 4 MB is assumed and a warning logged.
void TestEsp32Session::connectIdentifiesTheChip_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<quint32>("jedec");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QStringList>("warnings");

    QTest::newRow("ESP32, chip by magic")
        << "esp32" << quint32(0x1640EF)
        << "Chip: ESP32\nMAC: 24:0a:c4:12:34:56\nFlash: 4096 KB (JEDEC ef 4016)\nNạp qua bootloader ROM, 460800 baud"
        << QStringList{};
    QTest::newRow("ESP32-S2, short security info")
        << "esp32s2" << quint32(0x1840C8)
        << "Chip: ESP32-S2\nMAC: 24:0a:c4:12:34:56\nFlash: 16384 KB (JEDEC c8 4018)\nNạp qua bootloader ROM, 460800 baud"
        << QStringList{};
    QTest::newRow("ESP32-C6, chip id")
        << "esp32c6" << quint32(0x1570EF)
        << "Chip: ESP32-C6\nMAC: 24:0a:c4:12:34:56\nFlash: 2048 KB (JEDEC ef 7015)\nNạp qua bootloader ROM, 460800 baud"
        << QStringList{};
    QTest::newRow("unknown capacity") << "esp32c3" << quint32(0x1B40EF)
                                      << "Chip: ESP32-C3\nMAC: 24:0a:c4:12:34:56\nFlash: 4096 KB (JEDEC ef 401b)\n"
                                         "Nạp qua bootloader ROM, 460800 baud"
                                      << QStringList{"Không nhận ra dung lượng flash (JEDEC 0x1b40ef), giả định 4 MB"};
    // Here the ID cannot be read, so the session reports zeros and falls back to 4 MB. The jedec
    // column still has to name a 4 MiB part, because the flashKB check in the test derives its
    // expectation from that column and not from what the session read.
    QTest::newRow("ESP32-P4, no SPI registers, no MAC")
        << "esp32p4" << quint32(0x1640EF) << "Chip: ESP32-P4\nFlash: 4096 KB (JEDEC 00 0000)\nNạp qua bootloader ROM, 460800 baud"
        << QStringList{"Không đọc được JEDEC ID của flash: Chưa hỗ trợ đọc SPI flash trên chip này",
                       "Không nhận ra dung lượng flash (JEDEC 0x000000), giả định 4 MB",
                       "Không đọc được MAC: Chưa biết vị trí MAC trên chip này"};
}

void TestEsp32Session::connectIdentifiesTheChip()
{
    QFETCH(QString, key);
    QFETCH(quint32, jedec);
    QFETCH(QString, info);
    // The board gets 16 MiB whatever the row's ID says, so the reported size can only come from
    // the ID or from the fallback.
    Rig rig(key, 0x1000000, jedec);
    QVERIFY2(rig.connect(), qPrintable(rig.failure));
    QVERIFY(rig.session->isConnected());
    QCOMPARE(rig.session->infoText(), info);
    // A chip that cannot be fully identified still connects; the gaps show up as warnings at level
    // 2, and in this exact order.
    QTEST(rig.logAt(2), "warnings");
    QCOMPARE(rig.logAt(1), (QStringList{"Kết nối ESP32 trên sim (bootloader ROM)", info}));
    // Zero from flashSizeFromJedec means an unknown capacity, and then the 4096 KB fallback is
    // expected.
    QCOMPARE(rig.session->flashKB(), EspRomLoader::flashSizeFromJedec(jedec) ? EspRomLoader::flashSizeFromJedec(jedec) / 1024 : 4096u);
    // The loader has to be told the same size that the session reports, here in bytes instead of
    // KB.
    QCOMPARE(rig.board.spiParamsSize(), rig.session->flashKB() * 1024);
    QCOMPARE(rig.session->kind(), QStringLiteral("ESP32"));
    QCOMPARE(rig.session->flashBase(), quint32(0));
    QCOMPARE(rig.board.mode(), SimEspBoard::Mode::Loader);
}

// Dashes, underscores and letter case in the option do not matter. The last row guards against
// prefix matching: "esp32c6" is also the start of "esp32c61" but names a different chip.
void TestEsp32Session::chipOption_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("failure");
    QTest::newRow("dashed") << "esp32s3" << "esp32-s3" << "";
    QTest::newRow("underscore, upper case") << "esp32s3" << "ESP32_S3" << "";
    QTest::newRow("plain") << "esp32s3" << "esp32s3" << "";
    QTest::newRow("empty is auto") << "esp32s3" << "" << "";
    QTest::newRow("another chip") << "esp32s3" << "esp32" << "Chip trên board là ESP32-S3, không phải esp32";
    QTest::newRow("C6 asked, C61 found") << "esp32c61" << "esp32c6" << "Chip trên board là ESP32-C61, không phải esp32c6";
}

void TestEsp32Session::chipOption()
{
    QFETCH(QString, key);
    QFETCH(QString, option);
    QFETCH(QString, failure);
    Rig rig(key);
    Esp32Options options;
    options.chip = option;
    QCOMPARE(rig.connect(options), failure.isEmpty());
    QCOMPARE(rig.failure, failure);
    if (failure.isEmpty())
        return;
    // Found in the loader, so no other reset is tried; the port is closed.
    QCOMPARE(timeline(rig.board.lineChanges()), kClassic);
    QVERIFY(!rig.port->isOpen());
    QVERIFY(!rig.session->isConnected());
}

// The strap delay decides which reset succeeds. With 20 ms the 50 ms hold of the first sequence is
// enough; with 300 ms it is not, but the 550 ms hold of the second is. The chip's own USB port
// needs the third sequence.
void TestEsp32Session::resetStrategies_data()
{
    QTest::addColumn<int>("wiring");
    QTest::addColumn<int>("strapMs");
    QTest::addColumn<QStringList>("kinds");

    QTest::newRow("auto-reset circuit") << int(SimEspBoard::Wiring::AutoReset) << 20 << QStringList{kClassic};
    QTest::newRow("slow EN needs the long hold")
        << int(SimEspBoard::Wiring::AutoReset) << 300 << QStringList{kClassic, kClassicLong};
    QTest::newRow("USB serial of the chip")
        << int(SimEspBoard::Wiring::UsbJtag) << 0 << QStringList{kClassic, kClassicLong, kUsbJtag};
}

void TestEsp32Session::resetStrategies()
{
    QFETCH(int, wiring);
    QFETCH(int, strapMs);
    QFETCH(QStringList, kinds);
    Rig rig(QStringLiteral("esp32c3"));
    rig.board.setWiring(SimEspBoard::Wiring(wiring));
    rig.board.setStrapDelayMs(strapMs);
    // Failed attempts are logged at level 0, which needs tracing on.
    rig.session->setTrace(true);
    QVERIFY2(rig.connect(), qPrintable(rig.failure));
    QVERIFY2(sequences(kinds).match(timeline(rig.board.lineChanges())).hasMatch(),
             qPrintable(timeline(rig.board.lineChanges())));
    QStringList attempts;
    for (const QString &line : rig.logAt(0)) {
        if (line.startsWith(QStringLiteral("Lần thử")))
            attempts << line;
    }
    // The last sequence in the list is the one that worked, so n sequences leave n - 1 failure
    // lines: three kinds give attempts 1 and 2.
    QStringList expected;
    for (int n = 1; n < kinds.size(); ++n)
        expected << QStringLiteral("Lần thử %1: Không đồng bộ được với bootloader ROM").arg(n);
    QCOMPARE(attempts, expected);
}

// With no reset wiring the three sequences are tried in turn, twice over, before the session gives
// up. The message then tells the user to hold BOOT by hand.
void TestEsp32Session::givesUpAfterSixAttempts()
{
    Rig rig;
    rig.board.setWiring(SimEspBoard::Wiring::None); // no auto-reset, BOOT not held
    QVERIFY(!rig.connect());
    QCOMPARE(rig.failure, QStringLiteral("Không kết nối được bootloader ROM của ESP32 - kiểm tra đúng cổng và driver "
                                         "USB-UART (CP210x / CH340); board không có mạch auto-reset: giữ nút BOOT "
                                         "khi bấm Kết nối"));
    const QString lines = timeline(rig.board.lineChanges());
    QVERIFY2(sequences({kClassic, kClassicLong, kUsbJtag, kClassic, kClassicLong, kUsbJtag}).match(lines).hasMatch(),
             qPrintable(lines));
    // The loader never started, so it has counted no sync command although the session kept
    // sending them.
    QCOMPARE(rig.board.commandCount(0x08), 0);
    QVERIFY(!rig.port->isOpen());
    // Tracing off: the failed attempts are not logged.
    QCOMPARE(rig.logAt(0), QStringList{});
}

void TestEsp32Session::cancelWhileConnecting()
{
    Rig rig;
    rig.board.setWiring(SimEspBoard::Wiring::None);
    // Cancelled during the first attempt: the second is never started.
    rig.session->pause = [&rig](int ms) {
        rig.pausedMs += ms;
        rig.cancel = true;
    };
    QVERIFY(!rig.connect());
    QCOMPARE(rig.failure, QStringLiteral("Đã hủy bởi người dùng"));
    QCOMPARE(timeline(rig.board.lineChanges()), kClassic);
    QVERIFY(!rig.port->isOpen());
}

// The baud change command is sent only when the flash rate differs from the connect rate. With
// both at 115200 its count stays 0; with 921600 requested it is sent exactly once, and the loader
// and the info text both show the new rate.
void TestEsp32Session::flashBaud()
{
    {
        Rig rig;
        Esp32Options options;
        options.baud = 115200;
        options.flashBaud = 115200;
        QVERIFY2(rig.connect(options), qPrintable(rig.failure));
        QCOMPARE(rig.board.commandCount(0x0F), 0);
        QCOMPARE(rig.board.loaderBaud(), 115200);
    }
    Rig rig;
    Esp32Options options;
    options.flashBaud = 921600;
    QVERIFY2(rig.connect(options), qPrintable(rig.failure));
    QCOMPARE(rig.board.commandCount(0x0F), 1);
    QCOMPARE(rig.board.loaderBaud(), 921600);
    QVERIFY(rig.session->infoText().endsWith(QStringLiteral("Nạp qua bootloader ROM, 921600 baud")));
    // The link works at the new rate.
    QByteArray out;
    QVERIFY2(rig.session->read(0, 4, out), qPrintable(rig.session->lastError));
}

// Each fault hits one step after the loader has answered. The message names the step first, then
// the cause. In a fault string, op selects the command, nth the occurrence at which it starts and
// value the error code returned.
void TestEsp32Session::connectStepFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("failure");

    QTest::newRow("detection") << "error,op=0x0a,nth=1"
                               << "Nhận diện chip: Lệnh 0x0a bị từ chối: chip không thực hiện được lệnh (0x06)";
    QTest::newRow("attach") << "error,op=0x0d" << "Gắn SPI flash: Lệnh 0x0d bị từ chối: chip không thực hiện được lệnh (0x06)";
    QTest::newRow("parameters") << "error,op=0x0b,value=0x05"
                                << "Cấu hình SPI flash: Lệnh 0x0b bị từ chối: gói lệnh không hợp lệ (0x05)";
    QTest::newRow("baud change") << "drop,op=0x0f" << "Đổi baud: Chip không phản hồi lệnh 0x0f sau 3000 ms";
    // ESP32: the magic word, USR, USR2, two polls and W0 come first.
    QTest::newRow("lost after the baud change") << "drop,op=0x0a,nth=7,count=2"
                                                << "Mất liên lạc sau khi đổi sang 921600 baud - thử baud nạp thấp hơn";
}

// A failure after a successful sync is final: the port is closed and, as the single kClassic
// shows, no further reset sequence is tried.
void TestEsp32Session::connectStepFailures()
{
    QFETCH(QString, fault);
    Rig rig;
    rig.board.addFault(*EspFault::parse(fault));
    Esp32Options options;
    options.flashBaud = 921600;
    QVERIFY(!rig.connect(options));
    QTEST(rig.failure, "failure");
    QVERIFY(!rig.port->isOpen());
    QCOMPARE(timeline(rig.board.lineChanges()), kClassic);
}

// Writes three separate regions, checks the board's memory directly, then lets verify() compare by
// MD5, first on good data and then with one bit changed.
void TestEsp32Session::writeThenVerify()
{
    Rig rig;
    QVERIFY2(rig.connect(), qPrintable(rig.failure));
    const QByteArray boot = codeLike(0x4A10, 1);
    const QByteArray part = codeLike(0xC00, 2);
    const QByteArray app = codeLike(0x23456, 3);
    const MemoryImage image = imageOf({{0x1000, boot}, {0x8000, part}, {0x10000, app}});
    rig.clearRecords();
    QVERIFY2(rig.session->write(image), qPrintable(rig.session->lastError));
    QCOMPARE(rig.board.flashBytes(0x1000, boot.size()), boot);
    QCOMPARE(rig.board.flashBytes(0x8000, part.size()), part);
    QCOMPARE(rig.board.flashBytes(0x10000, app.size()), app);
    QCOMPARE(rig.board.flashBytes(0x10000 + app.size(), 2), hex("ffff"));

    const QStringList info = rig.logAt(1);
    // One heading, one line per region and one closing line make five, so index 3 is the third
    // region, the application.
    QCOMPARE(info.size(), 5);
    QCOMPARE(info.first(), QStringLiteral("Ghi %1 byte (3 vùng)...").arg(image.totalBytes()));
    // 0x23456 is 144470 bytes, which is not a multiple of four, so 144472 are written. The
    // compressed size depends on the compressor and is matched loosely.
    QVERIFY2(QRegularExpression(QStringLiteral("^  0x00010000: 144472 byte \\(nén còn \\d+ byte\\)$")).match(info.at(3)).hasMatch(),
             qPrintable(info.at(3)));
    QCOMPARE(info.last(), QStringLiteral("Ghi xong, MD5 từng vùng khớp"));
    // Progress counts the image's own bytes, not the padded or compressed ones: 18960 + 3072 +
    // 144470 = 166502 in total.
    QCOMPARE(rig.progress.first(), QStringLiteral("0/%1 Ghi").arg(image.totalBytes()));
    QCOMPARE(rig.progress.last(), QStringLiteral("%1/%1 Ghi").arg(image.totalBytes()));
    // One MD5 request per region; the write checks its own result without a separate verify().
    QCOMPARE(rig.board.commandCount(0x13), 3);

    rig.clearRecords();
    QVERIFY2(rig.session->verify(image), qPrintable(rig.session->lastError));
    QCOMPARE(rig.logAt(1), (QStringList{QStringLiteral("Verify %1 byte (so MD5 với flash)...").arg(image.totalBytes()),
                                        "Verify OK"}));
    QCOMPARE(rig.progress, (QStringList{"0/3 Verify", "1/3 Verify", "2/3 Verify", "3/3 Verify"}));

    // One flipped bit in the application.
    rig.board.loadFlash(QByteArray(1, char(app.at(0x1234) ^ 0x10)), 0x11234);
    QVERIFY(!rig.session->verify(image));
    QCOMPARE(rig.session->lastError, QStringLiteral("VERIFY SAI: vùng 0x00010000 (144470 byte) khác với file"));
    // A mismatch is a result, not a broken link, so the session stays open.
    QVERIFY(rig.session->isConnected());
}

// Five bytes are padded with FF to eight for writing, but verify() covers only the five from the
// file. So small an input grows when compressed, from 8 to 16 bytes, and that must not upset the
// write.
void TestEsp32Session::writePadsToWords()
{
    Rig rig;
    QVERIFY2(rig.connect(), qPrintable(rig.failure));
    const MemoryImage image = imageOf({{0x20000, hex("0102030405")}});
    QVERIFY2(rig.session->write(image), qPrintable(rig.session->lastError));
    QCOMPARE(rig.board.flashBytes(0x20000, 9), hex("0102030405ffffffff"));
    QVERIFY(rig.logAt(1).contains(QStringLiteral("  0x00020000: 8 byte (nén còn 16 byte)")));
    // The changed byte lies inside the five that are compared; a change in the padding would not
    // be the image's concern.
    rig.board.loadFlash(hex("00"), 0x20001);
    QVERIFY(!rig.session->verify(image));
    QCOMPARE(rig.session->lastError, QStringLiteral("VERIFY SAI: vùng 0x00020000 (5 byte) khác với file"));
}

void TestEsp32Session::segmentPastTheFlashEnd()
{
    Rig rig(QStringLiteral("esp32"), 0x200000, 0x1540EF);
    QVERIFY2(rig.connect(), qPrintable(rig.failure));
    // The second segment is 0x101 bytes, padded to 0x104, so it ends at 0x1FFF00 + 0x104 - 1 =
    // 0x200003, just beyond the 2 MiB flash. The first segment would fit.
    const MemoryImage image = imageOf({{0x1000, hex("aa")}, {0x1FFF00, QByteArray(0x101, 'x')}});
    QVERIFY(!rig.session->write(image));
    QCOMPARE(rig.session->lastError,
             QStringLiteral("Vùng 0x001FFF00..0x00200003 vượt quá dung lượng flash (2048 KB)"));
    // No write was begun even for the valid first segment: all ranges are checked before the flash
    // is touched.
    QCOMPARE(rig.board.commandCount(0x10), 0);
}

// The loader erases whole 4 KiB sectors when a write begins, so pieces that share a sector have to
// go out as one region. In the second row the first piece runs from 0x10F80 to 0x1107F and the
// next starts at 0x11F80, both in sector 0x11000, which leaves one region.
void TestEsp32Session::sharedSectorIsWrittenOnce_data()
{
    QTest::addColumn<QList<quint32>>("starts");
    QTest::addColumn<int>("regions");
    // Two pieces of one sector, and a third in the next sector.
    QTest::newRow("one sector") << QList<quint32>{0x10000, 0x10800, 0x11000} << 2;
    // The first ends in the sector where the second begins.
    QTest::newRow("across a sector edge") << QList<quint32>{0x10F80, 0x11F80} << 1;
    QTest::newRow("separate sectors") << QList<quint32>{0x10000, 0x11000, 0x12000} << 3;
}

void TestEsp32Session::sharedSectorIsWrittenOnce()
{
    QFETCH(QList<quint32>, starts);
    QFETCH(int, regions);
    Rig rig;
    QVERIFY2(rig.connect(), qPrintable(rig.failure));
    MemoryImage image;
    // Lengths and seeds differ from piece to piece, so data that landed in the wrong place would
    // be noticed.
    for (int i = 0; i < starts.size(); ++i)
        image.addData(starts.at(i), codeLike(0x100 + i, quint32(10 + i)));
    rig.clearRecords();
    QVERIFY2(rig.session->write(image), qPrintable(rig.session->lastError));
    // No piece was erased by the one written after it.
    for (auto it = image.segments.cbegin(); it != image.segments.cend(); ++it)
        QCOMPARE(rig.board.flashBytes(it.key(), it.value().size()), it.value());
    QCOMPARE(rig.board.commandCount(0x10), regions);
    QCOMPARE(rig.logAt(1).first(), QStringLiteral("Ghi %1 byte (%2 vùng)...").arg(image.totalBytes()).arg(regions));
    // Joining pieces gives a single warning; with nothing to join there is none.
    QCOMPARE(rig.logAt(2).size(), regions < starts.size() ? 1 : 0);
    QVERIFY2(rig.session->verify(image), qPrintable(rig.session->lastError));
    QCOMPARE(rig.progress.last(), QStringLiteral("%1/%1 Verify").arg(regions));
}

void TestEsp32Session::writeFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("failure");
    QTest::newRow("begin refused") << "error,op=0x10"
                                   << "Bắt đầu ghi 0x00010000: Lệnh 0x10 bị từ chối: chip không thực hiện được lệnh (0x06)";
    QTest::newRow("bad checksum on block 2") << "error,op=0x11,nth=2,value=0x07"
                                             << "Ghi khối 2/5 tại 0x00010000: Lệnh 0x11 bị từ chối: sai checksum dữ liệu (0x07)";
    QTest::newRow("block unanswered") << "drop,op=0x11,nth=5"
                                      << "Ghi khối 5/5 tại 0x00010000: Chip không phản hồi lệnh 0x11 sau 10000 ms";
    QTest::newRow("md5 unanswered") << "drop,op=0x13" << "Đọc MD5 tại 0x00010000: Chip không phản hồi lệnh 0x13 sau 3000 ms";
}

// A refused or unanswered command makes write() fail with the block and address in the message,
// but the port still works, so the session stays connected.
void TestEsp32Session::writeFailures()
{
    QFETCH(QString, fault);
    Rig rig;
    QVERIFY2(rig.connect(), qPrintable(rig.failure));
    rig.board.addFault(*EspFault::parse(fault));
    // Random bytes do not compress: 4500 bytes make 5 blocks.
    QByteArray data;
    for (int i = 0; i < 4500; ++i)
        data.append(char(QRandomGenerator::global()->generate()));
    QVERIFY(!rig.session->write(imageOf({{0x10000, data}})));
    QTEST(rig.session->lastError, "failure");
    QVERIFY(rig.session->isConnected());
}

void TestEsp32Session::writeFitsAtTheFlashEnd()
{
    // The erase, a whole KiB, would reach past the end of the flash.
    Rig rig;
    QVERIFY2(rig.connect(), qPrintable(rig.failure));
    // 0x3FFFE0 + 32 is exactly 0x400000, the end of the flash, so the data itself fits to the last
    // byte.
    const QByteArray tail = codeLike(32, 5);
    const MemoryImage image = imageOf({{0x3FFFE0, tail}});
    QVERIFY2(rig.session->write(image), qPrintable(rig.session->lastError));
    QVERIFY2(rig.session->verify(image), qPrintable(rig.session->lastError));
    QCOMPARE(rig.board.flashBytes(0x3FFFE0, 32), tail);
}

// Losing the port is different from a failed command. The runFirst row starts the application
// beforehand, so that write() has to enter the loader again and the adapter disappears during that
// sync.
void TestEsp32Session::vanishedAdapterEndsTheSession_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("runFirst");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("failure");
    const QString lost = QStringLiteral("Mất kết nối cổng (thiết bị bị rút?)");
    QTest::newRow("writing a block") << "unplug,op=0x11,nth=3" << false << "write"
                                     << QStringLiteral("Ghi khối 3/5 tại 0x00010000: ") + lost;
    QTest::newRow("reading the MD5") << "unplug,op=0x13" << false << "verify"
                                     << QStringLiteral("Đọc MD5 tại 0x00010000: ") + lost;
    // Six resets would not reach it either.
    QTest::newRow("entering the loader again") << "unplug,op=0x08" << true << "write" << lost;
}

void TestEsp32Session::vanishedAdapterEndsTheSession()
{
    QFETCH(QString, fault);
    QFETCH(bool, runFirst);
    QFETCH(QString, operation);
    Rig rig;
    QVERIFY2(rig.connect(), qPrintable(rig.failure));
    if (runFirst)
        QVERIFY(rig.session->runApp());
    // Queued after connecting, so the sync commands of the first connection cannot trigger the
    // 0x08 fault.
    rig.board.addFault(*EspFault::parse(fault));
    QByteArray data;
    for (int i = 0; i < 4500; ++i)
        data.append(char(QRandomGenerator::global()->generate()));
    const MemoryImage image = imageOf({{0x10000, data}});
    // Drops the resets of connecting and of runApp(), leaving only what the failing operation does
    // to the lines.
    rig.board.clearLineChanges();
    QVERIFY(operation == QLatin1String("write") ? !rig.session->write(image) : !rig.session->verify(image));
    QTEST(rig.session->lastError, "failure");
    // The session closes itself: later calls are refused as not connected, and the info text
    // returns to its unconnected form.
    QVERIFY(!rig.session->isConnected());
    QVERIFY(!rig.port->isOpen());
    QCOMPARE(rig.session->infoText(), QStringLiteral("Chưa kết nối"));
    // Entering the loader again stopped at its first reset.
    QCOMPARE(timeline(rig.board.lineChanges()), runFirst ? kClassic : QString());
    QVERIFY(!rig.session->verify(image));
    QCOMPARE(rig.session->lastError, FlashBackend::notConnectedText());
}

// The first report is the 0 at the start and each block adds one, so the third report comes after
// block 2. The flag is then seen before block 3 is sent, and the loader has counted two blocks.
void TestEsp32Session::cancelWhileWriting()
{
    Rig rig;
    QVERIFY2(rig.connect(), qPrintable(rig.failure));
    QByteArray data;
    for (int i = 0; i < 8192; ++i)
        data.append(char(QRandomGenerator::global()->generate()));
    rig.clearRecords();
    rig.cancelAtProgress = 3; // the start, then two blocks
    QVERIFY(!rig.session->write(imageOf({{0x10000, data}})));
    QCOMPARE(rig.session->lastError, QStringLiteral("Đã hủy bởi người dùng"));
    QCOMPARE(rig.board.commandCount(0x11), 2);
    QVERIFY(rig.session->isConnected());
}

// Automatic and no erase both succeed without sending an erase command, because the ROM loader
// erases sectors itself as it writes. The second logs a warning, since the request to skip erasing
// cannot be honoured.
void TestEsp32Session::eraseModes()
{
    Rig rig;
    const MemoryImage image = imageOf({{0x1000, hex("aa")}});
    QVERIFY(!rig.session->erase(EraseAuto, &image));
    QCOMPARE(rig.session->lastError, FlashBackend::notConnectedText());
    QVERIFY2(rig.connect(), qPrintable(rig.failure));
    rig.clearRecords();
    QVERIFY(rig.session->erase(EraseAuto, &image));
    QVERIFY(rig.session->erase(EraseNone, nullptr));
    QCOMPARE(rig.log, (QStringList{"1\tBootloader ROM tự xóa các sector cần thiết khi ghi",
                                   "2\tESP32: bootloader ROM luôn xóa sector trước khi ghi, không bỏ qua bước xóa được"}));
    QCOMPARE(rig.board.commandCount(0x02), 0);

    // Zeros in the last three sectors show that the mass erase reaches the end of the flash.
    rig.board.loadFlash(QByteArray(0x3000, '\0'), 0x3FD000);
    QVERIFY2(rig.session->erase(EraseMass, nullptr), qPrintable(rig.session->lastError));
    QCOMPARE(rig.board.flashBytes(0x3FD000, 0x3000), QByteArray(0x3000, char(0xFF)));
    QCOMPARE(rig.progress, (QStringList{"0/1 Mass erase", "1/1 Mass erase"}));
    // The first level 1 line is still the one from the automatic erase above, so it is skipped.
    QCOMPARE(rig.logAt(1).mid(1), (QStringList{"Xóa toàn bộ flash ESP32 (4096 KB, có thể mất tới vài phút)...",
                                               "Đã xóa toàn bộ flash"}));
}

// The timeout grows with the flash at 40 s per MiB but is at least 120 s: 2 MiB would give 80 s
// and gets 120, 4 MiB gives 160 and 16 MiB gives 640.
void TestEsp32Session::massEraseTimeout_data()
{
    QTest::addColumn<quint32>("jedec");
    QTest::addColumn<QString>("failure");
    QTest::newRow("2 MiB") << quint32(0x1540EF) << "Xóa flash thất bại: Chip không phản hồi lệnh 0x02 sau 120000 ms";
    QTest::newRow("4 MiB") << quint32(0x1640EF) << "Xóa flash thất bại: Chip không phản hồi lệnh 0x02 sau 160000 ms";
    QTest::newRow("16 MiB") << quint32(0x1840EF) << "Xóa flash thất bại: Chip không phản hồi lệnh 0x02 sau 640000 ms";
}

void TestEsp32Session::massEraseTimeout()
{
    QFETCH(quint32, jedec);
    Rig rig(QStringLiteral("esp32"), 0x1000000, jedec);
    QVERIFY2(rig.connect(), qPrintable(rig.failure));
    rig.board.addFault(*EspFault::parse(QStringLiteral("drop,op=0x02")));
    QVERIFY(!rig.session->erase(EraseMass, nullptr));
    QTEST(rig.session->lastError, "failure");
}

// The range is widened to whole sectors and cut at the end of the flash. One byte at 0x1234 erases
// 0x1000 to 0x1FFF, and 0x3FF800 plus 0x10000 is cut at 0x400000. In the last row address plus
// length wraps to 0 in 32 bits, and the range still has to be refused. erasedTo is exclusive.
void TestEsp32Session::eraseRange_data()
{
    QTest::addColumn<quint32>("address");
    QTest::addColumn<quint32>("length");
    QTest::addColumn<QString>("message");
    QTest::addColumn<quint32>("erasedFrom");
    QTest::addColumn<quint32>("erasedTo");

    QTest::newRow("one byte") << quint32(0x1234) << quint32(1) << "Xóa vùng 0x00001000..0x00001FFF" << quint32(0x1000)
                              << quint32(0x2000);
    QTest::newRow("across the end is cut") << quint32(0x3FF800) << quint32(0x10000)
                                           << "Xóa vùng 0x003FF000..0x003FFFFF" << quint32(0x3FF000) << quint32(0x400000);
    QTest::newRow("past the end") << quint32(0x400000) << quint32(1) << "" << quint32(0) << quint32(0);
    QTest::newRow("at the end of the address space") << quint32(0xFFFFFFFF) << quint32(1) << "" << quint32(0)
                                                     << quint32(0);
}

void TestEsp32Session::eraseRange()
{
    QFETCH(quint32, address);
    QFETCH(quint32, length);
    QFETCH(QString, message);
    QFETCH(quint32, erasedFrom);
    QFETCH(quint32, erasedTo);
    Rig rig;
    QVERIFY2(rig.connect(), qPrintable(rig.failure));
    // With the flash full of zeros, every FF found afterwards was erased.
    rig.board.loadFlash(QByteArray(0x400000, '\0'));
    rig.clearRecords();
    if (message.isEmpty()) {
        QVERIFY(!rig.session->eraseRange(address, length));
        QCOMPARE(rig.session->lastError, QStringLiteral("Vùng xóa nằm ngoài flash"));
        QCOMPARE(rig.board.commandCount(0x02), 0);
        return;
    }
    QVERIFY2(rig.session->eraseRange(address, length), qPrintable(rig.session->lastError));
    QCOMPARE(rig.logAt(1), QStringList{message});
    const QByteArray flash = rig.board.flash();
    // First position, last position and count together prove one unbroken erased block with
    // nothing outside it changed.
    QCOMPARE(flash.indexOf(char(0xFF)), int(erasedFrom));
    QCOMPARE(flash.lastIndexOf(char(0xFF)), int(erasedTo - 1));
    QCOMPARE(flash.count(char(0xFF)), int(erasedTo - erasedFrom));
    QCOMPARE(rig.progress, QStringList{});
}

void TestEsp32Session::readBack()
{
    Rig rig;
    QVERIFY2(rig.connect(), qPrintable(rig.failure));
    const QByteArray bytes = codeLike(100, 7);
    rig.board.loadFlash(bytes, 0x9000);
    rig.clearRecords();
    QByteArray out;
    QVERIFY2(rig.session->read(0x9000, 100, out), qPrintable(rig.session->lastError));
    QCOMPARE(out, bytes);
    // The ROM command returns at most 64 bytes, so 100 bytes take two reads, of 64 and 36, with
    // one progress report after each.
    QCOMPARE(rig.board.commandCount(0x0E), 2);
    QCOMPARE(rig.progress, (QStringList{"64/100 Đọc", "100/100 Đọc"}));

    QVERIFY(!rig.session->read(0x3FFFF0, 0x20, out));
    QCOMPARE(rig.session->lastError, QStringLiteral("Vùng 0x003FFFF0..0x0040000F vượt quá dung lượng flash (4096 KB)"));
    // An answer cut short (zero bytes, so that its tail reads as status 0).
    rig.board.loadFlash(QByteArray(64, '\0'), 0xA000);
    rig.board.addFault(*EspFault::parse(QStringLiteral("short,op=0x0e,value=40")));
    // The status looks like success, so only the length check can reject this answer.
    QVERIFY(!rig.session->read(0xA000, 64, out));
    QCOMPARE(rig.session->lastError, QStringLiteral("Đọc flash tại 0x0000A000: nhận 28/64 byte"));
}

// Connecting works on this chip and only reading is refused, with a message that names the chip.
void TestEsp32Session::readNeedsThePlainEsp32()
{
    Rig rig(QStringLiteral("esp32c3"));
    QVERIFY2(rig.connect(), qPrintable(rig.failure));
    QByteArray out;
    QVERIFY(!rig.session->read(0, 16, out));
    QCOMPARE(rig.session->lastError, QStringLiteral("Bootloader ROM của ESP32-C3 không hỗ trợ đọc flash (chỉ ESP32 đời "
                                                    "đầu có READ_FLASH_SLOW)"));
}

// runApp() leaves the port open and the session connected although the loader is gone. The next
// write() notices this and resets into the loader before it sends anything.
void TestEsp32Session::runAppThenWriteEntersTheLoaderAgain()
{
    Rig rig;
    QVERIFY2(rig.connect(), qPrintable(rig.failure));
    rig.clearRecords();
    QVERIFY(rig.session->runApp());
    QCOMPARE(rig.logAt(1), QStringList{"Reset ESP32 để chạy app"});
    QCOMPARE(timeline(rig.board.lineChanges()), kHardReset);
    rig.pausedMs += 1000; // the chip starts a moment after EN rises
    QCOMPARE(rig.board.mode(), SimEspBoard::Mode::Application);
    QVERIFY(rig.session->isConnected());

    rig.clearRecords();
    QVERIFY2(rig.session->write(imageOf({{0x10000, hex("0011223344556677")}})), qPrintable(rig.session->lastError));
    QCOMPARE(rig.logAt(1).first(), QStringLiteral("Đưa ESP32 vào bootloader..."));
    QCOMPARE(timeline(rig.board.lineChanges()), kClassic);
    QCOMPARE(rig.board.flashBytes(0x10000, 8), hex("0011223344556677"));
}

// The chip is reset while the port is still open, because the lines cannot be driven once it is
// closed. The board is therefore left running its application.
void TestEsp32Session::disconnectResetsIntoTheApplication()
{
    Rig rig;
    QVERIFY2(rig.connect(), qPrintable(rig.failure));
    rig.clearRecords();
    rig.session->disconnectChip();
    QVERIFY(!rig.session->isConnected());
    QVERIFY(!rig.port->isOpen());
    QCOMPARE(timeline(rig.board.lineChanges()), kHardReset);
    rig.pausedMs += 1000;
    QCOMPARE(rig.board.mode(), SimEspBoard::Mode::Application);
    QCOMPARE(rig.session->infoText(), QStringLiteral("Chưa kết nối"));
    rig.session->disconnectChip(); // harmless
}

// Without a connection each operation fails with its own text. go() and the unprotect calls report
// that the chip lacks the feature instead of asking for a connection.
void TestEsp32Session::refusals()
{
    Rig rig;
    const MemoryImage image = imageOf({{0x1000, hex("aa")}});
    QByteArray out;
    const QString notConnected = FlashBackend::notConnectedText();
    QVERIFY(!rig.session->write(image));
    QCOMPARE(rig.session->lastError, notConnected);
    QVERIFY(!rig.session->verify(image));
    QCOMPARE(rig.session->lastError, notConnected);
    QVERIFY(!rig.session->read(0, 1, out));
    QCOMPARE(rig.session->lastError, notConnected);
    QVERIFY(!rig.session->eraseRange(0, 1));
    QCOMPARE(rig.session->lastError, notConnected);
    QVERIFY(!rig.session->runApp());
    QCOMPARE(rig.session->lastError, notConnected);
    QVERIFY(!rig.session->go(0));
    QCOMPARE(rig.session->lastError, QStringLiteral("ESP32 không có lệnh Go - dùng \"reset chạy app\""));
    const QString noRdp = QStringLiteral("ESP32 không có Readout Protection kiểu STM32 (bảo mật dùng Flash Encryption / eFuse)");
    QVERIFY(!rig.session->unprotectRead());
    QCOMPARE(rig.session->lastError, noRdp);
    QVERIFY(!rig.session->unprotectWrite());
    QCOMPARE(rig.session->lastError, noRdp);
    QCOMPARE(rig.session->flashKB(), 0u);
    // A refused call does not touch the reset lines, so a running board is not disturbed.
    QCOMPARE(rig.board.lineChanges().size(), 0);
}

void TestEsp32Session::trace()
{
    Rig rig;
    rig.session->setTrace(true);
    QVERIFY2(rig.connect(), qPrintable(rig.failure));
    const QStringList lines = rig.logAt(0);
    QVERIFY(lines.contains(QStringLiteral("RTS=1")));
    // This is the sync request as it goes over the wire: C0 delimiters around a header with
    // command 08, the length 0x0024 stored low byte first (36 = 4 + 32), a zero checksum, and the
    // 36 data bytes.
    QVERIFY(lines.contains(QStringLiteral("TX ")
                           + QtSerialTransport::traceBytes(hex("c0000824000000000007071220") + QByteArray(32, 0x55)
                                                           + hex("c0"))));
    rig.session->setTrace(false);
    rig.log.clear();
    // runApp() toggles the lines, which would be logged with tracing on, so the empty level 0 log
    // shows that switching it off takes effect on an open session.
    QVERIFY(rig.session->runApp());
    QCOMPARE(rig.logAt(0), QStringList{});
}

// The GUI-less main is enough because nothing here needs a window. The moc output is included
// after the class because a Q_OBJECT class defined in a source file needs it in the same
// translation unit.
QTEST_GUILESS_MAIN(TestEsp32Session)
#include "tst_esp32session.moc"
