#include "UartSession.h"

#include "MiniBootloader.h"
#include "ScriptedTransport.h"
#include "Util.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

namespace {

const QString kNotConnected =
    QStringLiteral("Chưa kết nối chip (dùng lệnh: connect <port> [baud] hoặc connect stlink)");
const QString kCancelled = QStringLiteral("Đã hủy bởi người dùng");
const QString kNoSync = QStringLiteral("Không đồng bộ được với bootloader (không phản hồi 0x7F). Kiểm tra BOOT0=1, "
                                       "đã reset chip, TX/RX không bị đảo, đúng cổng.");

struct Progress {
    qint64 done;
    qint64 total;
    QString label;
};

// A UartSession wired to a MiniBootloader through scripted transports, with
// its log, progress and cancel flag captured.
struct Rig {
    explicit Rig(const MiniBootloader &device = MiniBootloader())
        : chip(device)
    {
        session = std::make_unique<UartSession>([this] {
            transports.push_back(std::make_unique<ScriptedTransport>());
            ScriptedTransport *t = transports.back().get();
            t->opened = false;
            t->device = [this](const QByteArray &frame) {
                if (onFrame)
                    onFrame(frame);
                return chip.respond(frame);
            };
            if (tweak)
                tweak(*t);
            port = t;
            ++made;
            return std::unique_ptr<ISerialTransport>(new BorrowedTransport(t));
        });
        session->cancelFlag = &cancel;
        session->logCallback = [this](int level, const QString &text) { logs.append({level, text}); };
        session->progressCallback = [this](qint64 done, qint64 total, const QString &label) {
            progress.append({done, total, label});
        };
    }

    bool connect(ConnectOptions options = ConnectOptions())
    {
        if (options.port.isEmpty())
            options.port = QStringLiteral("COM3");
        return session->connectChip(options);
    }

    QStringList texts(int level) const
    {
        QStringList out;
        for (const auto &entry : logs) {
            if (entry.first == level)
                out.append(entry.second);
        }
        return out;
    }

    QList<qint64> doneValues(const QString &label) const
    {
        QList<qint64> out;
        for (const Progress &p : progress) {
            if (p.label == label)
                out.append(p.done);
        }
        return out;
    }

    void clearRecords()
    {
        logs.clear();
        progress.clear();
        chip.log.clear();
    }

    MiniBootloader chip;
    std::vector<std::unique_ptr<ScriptedTransport>> transports;
    ScriptedTransport *port = nullptr;
    int made = 0;
    std::function<void(ScriptedTransport &)> tweak;
    std::function<void(const QByteArray &)> onFrame;
    std::atomic<bool> cancel{false};
    QList<QPair<int, QString>> logs;
    QList<Progress> progress;
    std::unique_ptr<UartSession> session;
};

MemoryImage imageAt(quint32 address, const QByteArray &bytes)
{
    MemoryImage image;
    image.addData(address, bytes);
    return image;
}

QByteArray counting(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + 3);
    return bytes;
}

} // namespace

class TestUartSession : public QObject
{
    Q_OBJECT

private slots:
    void unconnectedBackend();
    void connectIdentifies_data();
    void connectIdentifies();
    void infoTextOfSectorChip();
    void infoTextOfPageChipWithoutExtendedErase();
    void connectWithoutSyncTriesFiveTimes();
    void connectFailures_data();
    void connectFailures();
    void connectRunsResetSequenceEachAttempt();
    void connectCancelled();
    void traceForwardsTransportLines();
    void eraseAutoErasesTouchedPages();
    void eraseAutoListsAtMost24();
    void eraseAutoBatchesWithSizedTimeouts();
    void eraseAutoOutsideFlash();
    void eraseAutoOnUnknownChipMassErases();
    void eraseMassAndNone();
    void eraseRange();
    void writeAndVerifyRoundTrip();
    void writeRetriesThenSucceeds();
    void writeGivesUpAfterThreeAttempts();
    void unplugMidWrite();
    void verifyMismatchAndPadding();
    void verifyOfEmptyImageFails();
    void readInChunks();
    void readRefusedByProtection();
    void readRefusesWrapAround();
    void cancelAtEachPhase_data();
    void cancelAtEachPhase();
    void goDisconnects();
    void runApp();
    void runAppFailsWithoutControlLines();
    void unprotectRead();
    void unprotectWrite();
    void resyncFailureAfterReset();
};

void TestUartSession::unconnectedBackend()
{
    Rig rig;
    UartSession &s = *rig.session;
    QCOMPARE(s.kind(), QStringLiteral("UART"));
    QVERIFY(!s.isConnected());
    QCOMPARE(s.infoText(), QStringLiteral("Chưa kết nối"));
    QCOMPARE(s.flashBase(), 0x08000000u);
    QCOMPARE(s.flashKB(), 0u);
    const MemoryImage image = imageAt(0x08000000, "abcd");
    QByteArray out;
    const QList<std::function<bool()>> operations = {
        [&] { return s.erase(EraseAuto, &image); },    [&] { return s.erase(EraseNone, nullptr); },
        [&] { return s.erase(EraseMass, nullptr); },   [&] { return s.eraseRange(0x08000000, 4); },
        [&] { return s.write(image); },                [&] { return s.verify(image); },
        [&] { return s.read(0x08000000, 4, out); },    [&] { return s.go(0x08000000); },
        [&] { return s.unprotectRead(); },             [&] { return s.unprotectWrite(); },
    };
    for (const auto &operation : operations) {
        s.lastError.clear();
        QVERIFY(!operation());
        QCOMPARE(s.lastError, kNotConnected);
    }
    QVERIFY(!s.runApp());
    QCOMPARE(s.lastError, QStringLiteral("Cổng chưa mở"));
    QCOMPARE(rig.made, 0);
    QVERIFY(rig.logs.isEmpty());
}

void TestUartSession::connectIdentifies_data()
{
    QTest::addColumn<int>("pid");
    QTest::addColumn<int>("registerValue");
    QTest::addColumn<bool>("registerReadable");
    QTest::addColumn<quint32>("flashKB");
    QTest::addColumn<QString>("warning");
    QTest::newRow("F1 reads 64") << 0x410 << 64 << true << 64u << QString();
    QTest::newRow("F4 reads 512") << 0x413 << 512 << true << 512u << QString();
    QTest::newRow("F4 erased register") << 0x413 << 0xFFFF << true << 1024u
                                        << "Thanh ghi flash size trả 65535 KB - dùng giá trị mặc định 1024 KB";
    QTest::newRow("F4 implausible 4") << 0x413 << 4 << true << 1024u
                                      << "Thanh ghi flash size trả 4 KB - dùng giá trị mặc định 1024 KB";
    QTest::newRow("bounds 8") << 0x410 << 8 << true << 8u << QString();
    QTest::newRow("bounds 16384") << 0x410 << 16384 << true << 16384u << QString();
    QTest::newRow("register refused") << 0x466 << 64 << false << 64u
                                      << "Không đọc được thanh ghi flash size (Read Memory: địa chỉ 0x1FFF75E0 bị từ "
                                         "chối) - dùng 64 KB";
    QTest::newRow("unknown chip") << 0x999 << 64 << true << 0u << QString();
}

void TestUartSession::connectIdentifies()
{
    QFETCH(int, pid);
    QFETCH(int, registerValue);
    QFETCH(bool, registerReadable);
    QFETCH(quint32, flashKB);
    QFETCH(QString, warning);
    MiniBootloader device(quint16(pid), 64);
    device.flashSizeValue = quint16(registerValue);
    device.nackFlashSizeRead = !registerReadable;
    Rig rig(device);
    QVERIFY2(rig.connect(), qPrintable(rig.session->lastError));
    QVERIFY(rig.session->isConnected());
    QCOMPARE(rig.session->productId(), quint16(pid));
    QCOMPARE(rig.session->flashKB(), flashKB);
    QCOMPARE(rig.session->flashBase(), 0x08000000u);
    QCOMPARE(rig.texts(2), warning.isEmpty() ? QStringList() : QStringList{warning});
    const QStringList info = rig.texts(1);
    QCOMPARE(info.first(), QStringLiteral("Mở COM3 @ 115200 baud, 8E1"));
    QCOMPARE(info.last(), rig.session->infoText());
    const ChipInfo chip = ChipDb::lookup(quint16(pid));
    if (chip.known && registerReadable) {
        // The size register is read as the aligned word that holds it.
        QCOMPARE(rig.chip.log, QStringList{QStringLiteral("read %1 4").arg(util::hex32(chip.flashSizeReg & ~3u))});
    } else if (!chip.known) {
        QVERIFY(rig.chip.log.isEmpty());
        QVERIFY(rig.session->infoText().startsWith(QStringLiteral("Chip: STM32 (PID chưa có trong bảng) (PID 0x999)")));
        QVERIFY(rig.session->infoText().endsWith(
            QStringLiteral("Flash: 0 KB tại 0x08000000\nCảnh báo: PID chưa có trong ChipDb -> chỉ hỗ trợ mass erase")));
    }
}

void TestUartSession::infoTextOfSectorChip()
{
    MiniBootloader device(0x413, 512);
    Rig rig(device);
    QVERIFY(rig.connect());
    QCOMPARE(rig.session->infoText(),
             QStringLiteral("Chip: STM32F405/407/415/417 (PID 0x413)\nBootloader: v3.1, lệnh hỗ trợ: 00 01 02 11 21 31 "
                            "44 63 73 82 92\nErase: Extended Erase (0x44)\nFlash: 512 KB tại 0x08000000, sector không "
                            "đều (8 sector)"));
}

void TestUartSession::infoTextOfPageChipWithoutExtendedErase()
{
    MiniBootloader device(0x410, 128, false);
    device.version = 0x22;
    Rig rig(device);
    QVERIFY(rig.connect());
    QCOMPARE(rig.session->infoText(),
             QStringLiteral("Chip: STM32F10x medium-density (PID 0x410)\nBootloader: v2.2, lệnh hỗ trợ: 00 01 02 11 21 "
                            "31 43 63 73 82 92\nErase: Erase (0x43)\nFlash: 128 KB tại 0x08000000, page 1024 byte"));
}

void TestUartSession::connectWithoutSyncTriesFiveTimes()
{
    MiniBootloader device;
    device.silent = true;
    Rig rig(device);
    QVERIFY(!rig.connect());
    QCOMPARE(rig.session->lastError, kNoSync);
    QVERIFY(!rig.session->isConnected());
    QCOMPARE(rig.texts(2), (QStringList{"Lần 1/5: chưa đồng bộ được", "Lần 2/5: chưa đồng bộ được",
                                        "Lần 3/5: chưa đồng bộ được", "Lần 4/5: chưa đồng bộ được",
                                        "Lần 5/5: chưa đồng bộ được"}));
    QCOMPARE(rig.port->written(), QByteArray(5, char(0x7F)));
    QVERIFY(!rig.port->isOpen());
    QCOMPARE(rig.session->infoText(), QStringLiteral("Chưa kết nối"));
}

void TestUartSession::connectFailures_data()
{
    QTest::addColumn<QString>("reset");
    QTest::addColumn<QString>("exit");
    QTest::addColumn<bool>("failOpen");
    QTest::addColumn<int>("nackCode");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("transportsMade");
    QTest::newRow("bad reset text") << "dtr=1,w" << QString() << false << 0xFF << "Bước chờ không hợp lệ: 'w'" << 0;
    QTest::newRow("bad exit text") << "none" << "rts=2" << false << 0xFF
                                   << "Bước không hợp lệ: 'rts=2' (dùng dtr=0|1, rts=0|1, w<ms>)" << 0;
    QTest::newRow("port will not open") << QString() << QString() << true << 0xFF << "Không mở được COM3: no such port"
                                        << 1;
    QTest::newRow("get refused") << QString() << QString() << false << 0x00
                                 << "Lệnh Get thất bại: Bootloader trả NACK (lệnh)" << 1;
    QTest::newRow("get id refused") << QString() << QString() << false << 0x02
                                    << "Lệnh Get ID thất bại: Bootloader trả NACK (lệnh)" << 1;
}

void TestUartSession::connectFailures()
{
    QFETCH(QString, reset);
    QFETCH(QString, exit);
    QFETCH(bool, failOpen);
    QFETCH(int, nackCode);
    QFETCH(QString, error);
    QFETCH(int, transportsMade);
    MiniBootloader device;
    device.nackCommand = quint8(nackCode);
    Rig rig(device);
    rig.tweak = [failOpen](ScriptedTransport &t) { t.failOpen = failOpen; };
    ConnectOptions options;
    options.resetSequence = reset;
    options.exitSequence = exit;
    QVERIFY(!rig.connect(options));
    QCOMPARE(rig.session->lastError, error);
    QVERIFY(!rig.session->isConnected());
    QCOMPARE(rig.made, transportsMade);
    if (rig.port)
        QVERIFY(!rig.port->isOpen());
}

void TestUartSession::connectRunsResetSequenceEachAttempt()
{
    MiniBootloader device;
    int syncs = 0;
    Rig rig(device);
    // The chip answers only the third 0x7F, as if the first resets came too early.
    rig.onFrame = [&](const QByteArray &frame) {
        if (frame == QByteArray(1, char(0x7F)))
            rig.chip.silent = ++syncs < 3;
    };
    rig.tweak = [](ScriptedTransport &t) { t.failRts = true; };
    ConnectOptions options;
    options.resetSequence = QStringLiteral("RTS=0, dtr=1, dtr=0");
    options.baud = 57600;
    QVERIFY(rig.connect(options));
    QCOMPARE(rig.port->events.count(QStringLiteral("DTR=1")), 3);
    QCOMPARE(rig.texts(1).count(QStringLiteral("Reset vào bootloader: rts=0,dtr=1,dtr=0")), 3);
    QCOMPARE(rig.texts(2), (QStringList{"Không điều khiển được DTR/RTS trên cổng này", "Lần 1/5: chưa đồng bộ được",
                                        "Không điều khiển được DTR/RTS trên cổng này", "Lần 2/5: chưa đồng bộ được",
                                        "Không điều khiển được DTR/RTS trên cổng này"}));
    QCOMPARE(rig.texts(1).first(), QStringLiteral("Mở COM3 @ 57600 baud, 8E1"));
}

void TestUartSession::connectCancelled()
{
    MiniBootloader device;
    device.silent = true;
    Rig rig(device);
    int syncs = 0;
    rig.onFrame = [&](const QByteArray &) {
        if (++syncs == 2)
            rig.cancel = true;
    };
    QVERIFY(!rig.connect());
    QCOMPARE(rig.session->lastError, kCancelled);
    QCOMPARE(syncs, 2);
    QVERIFY(!rig.session->isConnected());
    QVERIFY(!rig.port->isOpen());
}

void TestUartSession::traceForwardsTransportLines()
{
    Rig rig;
    rig.session->setTrace(true);
    QVERIFY(rig.connect());
    QCOMPARE(rig.texts(0).mid(0, 3), (QStringList{"TX 7F", "RX 79", "TX 00 FF"}));
    rig.session->setTrace(false);
    rig.clearRecords();
    QByteArray out;
    QVERIFY(rig.session->read(0x08000000, 4, out));
    QVERIFY(rig.texts(0).isEmpty());
    rig.session->setTrace(true);
    QVERIFY(rig.session->read(0x08000000, 4, out));
    QCOMPARE(rig.texts(0).first(), QStringLiteral("TX 11 EE"));
}

void TestUartSession::eraseAutoErasesTouchedPages()
{
    MiniBootloader device(0x410, 128);
    device.flash.fill(char(0x00));
    Rig rig(device);
    QVERIFY(rig.connect());
    rig.clearRecords();
    MemoryImage image = imageAt(0x08000000, QByteArray(0x500, 'a'));
    image.addData(0x08000C00, QByteArray(4, 'b'));
    QVERIFY(rig.session->erase(EraseAuto, &image));
    QCOMPARE(rig.chip.log, QStringList{QStringLiteral("erase 0 1 3")});
    QCOMPARE(rig.texts(1).first(), QStringLiteral("Xóa 3 page/sector: 0 1 3"));
    QVERIFY(rig.texts(1).last().startsWith(QStringLiteral("Xóa xong sau ")));
    QCOMPARE(rig.doneValues(QStringLiteral("Xóa")), (QList<qint64>{0, 3}));
    QCOMPARE(rig.chip.flash.left(0x800), QByteArray(0x800, char(0xFF)));
    QCOMPARE(rig.chip.flash.mid(0x800, 0x400), QByteArray(0x400, char(0x00))); // page 2 untouched
}

void TestUartSession::eraseAutoListsAtMost24()
{
    Rig rig(MiniBootloader(0x410, 128));
    QVERIFY(rig.connect());
    rig.clearRecords();
    const MemoryImage image = imageAt(0x08000000, QByteArray(30 * 1024, 'x'));
    QVERIFY(rig.session->erase(EraseAuto, &image));
    QCOMPARE(rig.texts(1).first(), QStringLiteral("Xóa 30 page/sector: 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 "
                                                  "18 19 20 21 22 23 ... (+6)"));
    QCOMPARE(rig.doneValues(QStringLiteral("Xóa")), (QList<qint64>{0, 16, 30}));
}

void TestUartSession::eraseAutoBatchesWithSizedTimeouts()
{
    // 20 pages of 2 KiB: 16 with 2000 + 40 x 32 ms, then 4 with 2000 + 40 x 8 ms.
    Rig rig(MiniBootloader(0x466, 64));
    QVERIFY(rig.connect());
    rig.clearRecords();
    rig.port->readTimeouts.clear();
    const MemoryImage image = imageAt(0x08000000, QByteArray(20 * 2048, 'x'));
    QVERIFY(rig.session->erase(EraseAuto, &image));
    QVERIFY(rig.port->readTimeouts.contains(3280));
    QVERIFY(rig.port->readTimeouts.contains(2320));
    QCOMPARE(rig.chip.log.size(), 2);

    // Without Extended Erase a batch holds 32 pages.
    Rig standard(MiniBootloader(0x410, 128, false));
    QVERIFY(standard.connect());
    standard.clearRecords();
    const MemoryImage big = imageAt(0x08000000, QByteArray(40 * 1024, 'x'));
    QVERIFY(standard.session->erase(EraseAuto, &big));
    QCOMPARE(standard.chip.log.size(), 2);
    QCOMPARE(standard.doneValues(QStringLiteral("Xóa")), (QList<qint64>{0, 32, 40}));
}

void TestUartSession::eraseAutoOutsideFlash()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.clearRecords();
    const MemoryImage image = imageAt(0x20000000, QByteArray(100, 'x'));
    QVERIFY(rig.session->erase(EraseAuto, &image));
    QCOMPARE(rig.texts(2), (QStringList{"104 byte nằm ngoài vùng flash đã biết - không xóa phần đó",
                                        "Không có page nào cần xóa"}));
    QVERIFY(rig.chip.log.isEmpty());
}

void TestUartSession::eraseAutoOnUnknownChipMassErases()
{
    MiniBootloader device(0x999, 32);
    device.flash.fill(char(0));
    Rig rig(device);
    QVERIFY(rig.connect());
    rig.clearRecords();
    const MemoryImage image = imageAt(0x08000000, "abcd");
    QVERIFY(rig.session->erase(EraseAuto, &image));
    QCOMPARE(rig.texts(2), QStringList{"Không biết layout page của chip -> chuyển sang mass erase"});
    QCOMPARE(rig.chip.log, QStringList{"mass erase"});
    QVERIFY(!rig.session->eraseRange(0x08000000, 4));
    QCOMPARE(rig.session->lastError, QStringLiteral("Chip chưa có trong ChipDb - chỉ dùng được 'erase mass'"));
}

void TestUartSession::eraseMassAndNone()
{
    for (bool extended : {true, false}) {
        MiniBootloader device(0x410, 128, extended);
        device.flash.fill(char(0));
        Rig rig(device);
        QVERIFY(rig.connect());
        rig.clearRecords();
        const int writesBefore = int(rig.port->writes.size());
        QVERIFY(rig.session->erase(EraseNone, nullptr));
        QCOMPARE(int(rig.port->writes.size()), writesBefore);

        QVERIFY(rig.session->erase(EraseMass, nullptr));
        QCOMPARE(rig.chip.log, QStringList{"mass erase"});
        QCOMPARE(rig.chip.flash, QByteArray(128 * 1024, char(0xFF)));
        QCOMPARE(rig.texts(1).first(), QStringLiteral("Mass erase toàn bộ flash (có thể mất tới vài chục giây)..."));
        QVERIFY(rig.texts(1).last().startsWith(QStringLiteral("Mass erase xong sau ")));
        QCOMPARE(rig.doneValues(QStringLiteral("Mass erase")), (QList<qint64>{0, 1}));
        QVERIFY(rig.port->readTimeouts.contains(120000));

        rig.chip.nackCommand = extended ? 0x44 : 0x43;
        QVERIFY(!rig.session->erase(EraseMass, nullptr));
        QCOMPARE(rig.session->lastError, QStringLiteral("Mass erase thất bại: Bootloader trả NACK (lệnh)"));
        QVERIFY(rig.session->isConnected());
    }
}

void TestUartSession::eraseRange()
{
    Rig rig(MiniBootloader(0x413, 1024));
    QVERIFY(rig.connect());
    rig.clearRecords();
    QVERIFY(rig.session->eraseRange(0x0800C000, 0x4001));
    QCOMPARE(rig.chip.log, QStringList{"erase 3 4"});
    QCOMPARE(rig.texts(1), QStringList{"Xóa 2 page/sector"});

    QVERIFY(!rig.session->eraseRange(0x20000000, 16));
    QCOMPARE(rig.session->lastError, QStringLiteral("Vùng 0x20000000 không nằm trong flash"));

    rig.chip.nackCommand = 0x44;
    QVERIFY(!rig.session->eraseRange(0x08000000, 1));
    QCOMPARE(rig.session->lastError, QStringLiteral("Xóa page/sector 0..0 thất bại: Bootloader trả NACK (lệnh)"));
}

void TestUartSession::writeAndVerifyRoundTrip()
{
    Rig rig(MiniBootloader(0x410, 128));
    QVERIFY(rig.connect());
    rig.clearRecords();
    const QByteArray firmware = counting(300);
    const MemoryImage image = imageAt(0x08000000, firmware);
    QVERIFY(rig.session->write(image));
    // 300 bytes with 8-byte alignment: 256, then 44 padded to 48.
    QCOMPARE(rig.chip.log, (QStringList{"write 0x08000000 256", "write 0x08000100 48"}));
    QCOMPARE(rig.texts(1).first(), QStringLiteral("Ghi 304 byte (2 khối)..."));
    QVERIFY(QRegularExpression(QStringLiteral("^Ghi xong 304 byte trong \\d+\\.\\d\\d s \\(\\d+\\.\\d KB/s\\)$"))
                .match(rig.texts(1).last())
                .hasMatch());
    QCOMPARE(rig.doneValues(QStringLiteral("Ghi")), (QList<qint64>{256, 304}));
    QCOMPARE(rig.chip.flash.left(300), firmware);
    QCOMPARE(rig.chip.flash.mid(300, 4), QByteArray(4, char(0xFF)));

    rig.clearRecords();
    QVERIFY(rig.session->verify(image));
    QCOMPARE(rig.chip.log, (QStringList{"read 0x08000000 256", "read 0x08000100 44"}));
    QCOMPARE(rig.texts(1), (QStringList{"Verify 300 byte bằng Read Memory...", "Verify OK"}));
    QCOMPARE(rig.doneValues(QStringLiteral("Verify")), (QList<qint64>{256, 300}));
}

void TestUartSession::writeRetriesThenSucceeds()
{
    MiniBootloader device;
    device.nackData = 2;
    Rig rig(device);
    QVERIFY(rig.connect());
    rig.clearRecords();
    QVERIFY(rig.session->write(imageAt(0x08000000, counting(16))));
    const QString failure = QStringLiteral("Ghi thất bại tại 0x08000000: Bootloader trả NACK (ghi dữ liệu)");
    QCOMPARE(rig.texts(2), (QStringList{QStringLiteral("Ghi 0x08000000 lỗi (lần 1): ") + failure,
                                        QStringLiteral("Ghi 0x08000000 lỗi (lần 2): ") + failure}));
    QCOMPARE(rig.chip.flash.left(16), counting(16));
    // Each retry cleared the input and synchronised again.
    QCOMPARE(rig.port->events.count(QStringLiteral("clear")), 1 + 2 * 2);
}

void TestUartSession::writeGivesUpAfterThreeAttempts()
{
    MiniBootloader device;
    Rig rig(device);
    QVERIFY(rig.connect());
    rig.chip.readProtected = true;
    QVERIFY(!rig.session->write(imageAt(0x08000100, counting(8))));
    QCOMPARE(rig.session->lastError,
             QStringLiteral("Ghi thất bại tại 0x08000100: Write Memory bị từ chối - chip có thể đang bật RDP"));
    QCOMPARE(rig.texts(2).size(), 3);
    QVERIFY(rig.session->isConnected());
}

void TestUartSession::unplugMidWrite()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.clearRecords();
    int blocks = 0;
    rig.chip.onWriteData = [&] {
        if (++blocks == 3) {
            rig.port->failWrites = true;
            rig.chip.silent = true;
        }
    };
    QVERIFY(!rig.session->write(imageAt(0x08000000, counting(4096))));
    QCOMPARE(rig.session->lastError, QStringLiteral("Ghi thất bại tại 0x08000200: Write Memory bị từ chối - chip có thể "
                                                    "đang bật RDP"));
    QCOMPARE(rig.chip.log.size(), 2);
}

void TestUartSession::verifyMismatchAndPadding()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.chip.flash.replace(0, 8, QByteArray::fromHex("0102037700000000"));
    rig.clearRecords();
    // Three bytes are read as one 4-byte block; the fourth is padding.
    QVERIFY(rig.session->verify(imageAt(0x08000000, QByteArray::fromHex("010203"))));
    QCOMPARE(rig.chip.log, QStringList{"read 0x08000000 4"});
    QCOMPARE(rig.texts(1).first(), QStringLiteral("Verify 4 byte bằng Read Memory..."));

    QVERIFY(!rig.session->verify(imageAt(0x08000000, QByteArray::fromHex("01020304"))));
    QCOMPARE(rig.session->lastError, QStringLiteral("VERIFY SAI tại 0x08000003: flash = 0x77, file = 0x04"));

    rig.chip.nackReads = 3;
    QVERIFY(!rig.session->verify(imageAt(0x08000000, QByteArray::fromHex("01020304"))));
    QCOMPARE(rig.session->lastError, QStringLiteral("Đọc lại tại 0x08000000 thất bại: Read Memory bị từ chối - chip "
                                                    "có thể đang bật Readout Protection (RDP)"));
    rig.chip.nackReads = 2;
    QVERIFY(rig.session->verify(imageAt(0x08000000, QByteArray::fromHex("010203"))));
}

void TestUartSession::verifyOfEmptyImageFails()
{
    Rig rig;
    QVERIFY(rig.connect());
    QVERIFY(!rig.session->verify(MemoryImage()));
    QCOMPARE(rig.session->lastError, QStringLiteral("Ảnh firmware rỗng - không có gì để verify"));
}

void TestUartSession::readInChunks()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.chip.flash.replace(0, 600, counting(600));
    rig.clearRecords();
    QByteArray out("stale");
    QVERIFY(rig.session->read(0x08000000, 600, out));
    QCOMPARE(out, counting(600));
    QCOMPARE(rig.chip.log, (QStringList{"read 0x08000000 256", "read 0x08000100 256", "read 0x08000200 88"}));
    QCOMPARE(rig.doneValues(QStringLiteral("Đọc")), (QList<qint64>{256, 512, 600}));
    QVERIFY(rig.session->read(0x08000000, 0, out));
    QVERIFY(out.isEmpty());
}

void TestUartSession::readRefusedByProtection()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.chip.readProtected = true;
    QByteArray out;
    QVERIFY(!rig.session->read(0x08000000, 16, out));
    QCOMPARE(rig.session->lastError,
             QStringLiteral("Read Memory bị từ chối - chip có thể đang bật Readout Protection (RDP)"));
    QVERIFY(rig.session->isConnected());
}

void TestUartSession::readRefusesWrapAround()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.clearRecords();
    QByteArray out;
    QVERIFY(!rig.session->read(0xFFFFFFF0, 0x100, out));
    QCOMPARE(rig.session->lastError, QStringLiteral("Vùng đọc vượt quá địa chỉ 0xFFFFFFFF: 0xFFFFFFF0 + 256 byte"));
    QVERIFY(rig.chip.log.isEmpty());
}

void TestUartSession::cancelAtEachPhase_data()
{
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("deviceSteps"); // device commands done when the cancel takes effect
    QTest::newRow("write") << "write" << kCancelled + QStringLiteral(" - flash đang ở trạng thái DỞ DANG") << 2;
    QTest::newRow("verify") << "verify" << kCancelled << 2;
    QTest::newRow("read") << "read" << kCancelled << 2;
    // Erase reports progress before each batch, so the batch under way still goes out.
    QTest::newRow("erase") << "erase" << kCancelled << 3;
}

void TestUartSession::cancelAtEachPhase()
{
    QFETCH(QString, phase);
    QFETCH(QString, error);
    QFETCH(int, deviceSteps);
    Rig rig(MiniBootloader(0x410, 128));
    QVERIFY(rig.connect());
    rig.clearRecords();
    // The user presses Cancel while the second step is on the wire.
    const int cancelAt = phase == QLatin1String("erase") ? deviceSteps - 1 : deviceSteps;
    rig.session->progressCallback = [&](qint64, qint64, const QString &) {
        if (rig.chip.log.size() == cancelAt)
            rig.cancel = true;
    };
    const MemoryImage image = imageAt(0x08000000, QByteArray(64 * 1024, 'x'));
    rig.chip.flash.replace(0, 64 * 1024, QByteArray(64 * 1024, 'x'));
    QByteArray out;
    bool ok = true;
    if (phase == QLatin1String("write"))
        ok = rig.session->write(image);
    else if (phase == QLatin1String("verify"))
        ok = rig.session->verify(image);
    else if (phase == QLatin1String("read"))
        ok = rig.session->read(0x08000000, 4096, out);
    else
        ok = rig.session->erase(EraseAuto, &image);
    QVERIFY(!ok);
    QCOMPARE(rig.session->lastError, error);
    QCOMPARE(rig.chip.log.size(), deviceSteps);
    QVERIFY(rig.session->isConnected());
}

void TestUartSession::goDisconnects()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.clearRecords();
    QVERIFY(rig.session->go(0x08000000));
    QCOMPARE(rig.texts(1), QStringList{"Go -> 0x08000000"});
    QCOMPARE(rig.chip.log, QStringList{"go 0x08000000"});
    QVERIFY(!rig.session->isConnected());
    QVERIFY(!rig.session->runApp());
    QCOMPARE(rig.session->lastError, QStringLiteral("Cổng chưa mở"));

    Rig refused;
    QVERIFY(refused.connect());
    refused.chip.nackCommand = 0x21;
    QVERIFY(!refused.session->go(0x08000000));
    QCOMPARE(refused.session->lastError, QStringLiteral("Lệnh Go thất bại: Bootloader trả NACK (lệnh)"));
    QVERIFY(refused.session->isConnected());
}

void TestUartSession::runApp()
{
    Rig rig;
    ConnectOptions options;
    options.exitSequence = QStringLiteral("rts=1,dtr=1,dtr=0");
    QVERIFY(rig.connect(options));
    rig.clearRecords();
    QVERIFY(rig.session->runApp());
    QCOMPARE(rig.texts(1), QStringList{"Reset chạy app: rts=1,dtr=1,dtr=0"});
    QCOMPARE(rig.port->events.mid(rig.port->events.size() - 4), (QStringList{"RTS=1", "DTR=1", "DTR=0", "close"}));
    QVERIFY(!rig.session->isConnected());

    Rig empty;
    QVERIFY(empty.connect());
    QVERIFY(!empty.session->runApp());
    QCOMPARE(empty.session->lastError, QStringLiteral("Chưa cấu hình chuỗi reset exit (dùng preset "
                                                      "'direct'/'inverted', hoặc lệnh 'go')"));
    QVERIFY(empty.session->isConnected());
}

void TestUartSession::runAppFailsWithoutControlLines()
{
    Rig rig;
    rig.tweak = [](ScriptedTransport &t) { t.failDtr = true; };
    ConnectOptions options;
    options.exitSequence = QStringLiteral("rts=1,dtr=1,w1,dtr=0");
    QVERIFY(rig.connect(options));
    QVERIFY(!rig.session->runApp());
    QCOMPARE(rig.session->lastError, QStringLiteral("Không điều khiển được DTR/RTS trên cổng này"));
    QCOMPARE(rig.port->events.mid(rig.port->events.size() - 3),
             (QStringList{"RTS=1", "DTR=1", "DTR=0"}));
    QVERIFY(rig.session->isConnected());
}

void TestUartSession::unprotectRead()
{
    MiniBootloader device;
    device.readProtected = true;
    device.flash.fill(char(0x42));
    Rig rig(device);
    QVERIFY(rig.connect()); // the size register is refused: default size
    rig.clearRecords();
    QVERIFY2(rig.session->unprotectRead(), qPrintable(rig.session->lastError));
    QCOMPARE(rig.texts(2), QStringList{"Readout Unprotect: TOÀN BỘ flash sẽ bị xóa"});
    QCOMPARE(rig.texts(1), QStringList{"Đã gỡ RDP, chip đang reset..."});
    QCOMPARE(rig.chip.flash, QByteArray(128 * 1024, char(0xFF)));
    QByteArray out;
    QVERIFY(rig.session->read(0x08000000, 4, out));

    rig.chip.nackCommand = 0x92;
    QVERIFY(!rig.session->unprotectRead());
    QCOMPARE(rig.session->lastError, QStringLiteral("Bootloader trả NACK (lệnh)"));
}

void TestUartSession::unprotectWrite()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.clearRecords();
    QVERIFY(rig.session->unprotectWrite());
    QCOMPARE(rig.texts(1), QStringList{"Đã gỡ write protection, chip đang reset..."});
    QCOMPARE(rig.chip.log, QStringList{"write unprotect"});
    QVERIFY(rig.session->isConnected());
}

void TestUartSession::resyncFailureAfterReset()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.chip.silentAfterReset = true;
    QVERIFY(!rig.session->unprotectWrite());
    QCOMPARE(rig.session->lastError, QStringLiteral("Không đồng bộ lại được sau khi chip reset: ") + kNoSync);
    QCOMPARE(rig.port->written().count(char(0x7F)), 1 + 10);
    QVERIFY(rig.session->isConnected());
}

QTEST_GUILESS_MAIN(TestUartSession)
#include "tst_uartsession.moc"
