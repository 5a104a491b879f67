/*
 * Drives UartSession against a simulated STM32 board and checks both what the user is told (error
 * texts, log lines, progress) and what reached the chip (command counts, flash contents, bytes on
 * the wire). A test builds its own Rig, may change the board's boot mode, protection or faults,
 * connects, and then calls session operations. The session reports through callbacks into the
 * Rig's lists while the board keeps its own transcript, so the two sides can be compared.
 * Connecting itself sends commands and logs lines, which is why many tests call clearRecords()
 * right after it. Message texts are compared exactly, so a change of wording in the session has to
 * be repeated here.
 */
#include "UartSession.h"

#include "BorrowedTransport.h"
#include "ResetSequence.h"
#include "SimSerialTransport.h"
#include "SimStm32Board.h"
#include "Util.h"

#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

namespace {

const QString kNotConnected =
    QStringLiteral("Chưa kết nối chip (dùng lệnh: connect <port> [baud] hoặc connect stlink)");
const QString kCancelled = QStringLiteral("Đã hủy bởi người dùng");
// Also expected as the tail of a longer message when synchronising again after a chip reset fails,
// see resyncFailureAfterReset().
const QString kNoSync = QStringLiteral("Không đồng bộ được với bootloader (không phản hồi 0x7F). Kiểm tra BOOT0=1, "
                                       "đã reset chip, TX/RX không bị đảo, đúng cổng.");

// One call of the progress callback, stored as received. The label says which operation reported,
// and doneValues() filters on it.
struct Progress {
    qint64 done;
    qint64 total;
    QString label;
};

// Builds the chip to simulate. PID 0x999 plays a chip that ChipDb does not know: it behaves like
// 0x410, with its 128 KB of flash, and differs in the reported PID. A negative flashSizeValue
// keeps the register value the personality came with, so 0 and 0xFFFF remain usable as register
// contents.
Stm32Personality personality(quint16 pid, int flashSizeValue = -1)
{
    // Apart from 0x999, the PID has to be one that forPid() knows, because the result is
    // dereferenced at once.
    Stm32Personality p = *Stm32Personality::forPid(pid == 0x999 ? 0x410 : pid);
    p.pid = pid;
    if (flashSizeValue >= 0)
        p.flashSizeValue = quint16(flashSizeValue);
    return p;
}

// Parses a fault written as text. A bad text ends the whole test program through qFatal(), since a
// test running without its intended fault could pass for the wrong reason.
Stm32Fault fault(const char *spec)
{
    const std::optional<Stm32Fault> f = Stm32Fault::parse(QString::fromLatin1(spec));
    if (!f)
        qFatal("bad fault %s", spec);
    return *f;
}

// A UartSession on a simulated board, through in-process transports on a
// virtual clock (time-outs cost nothing), with its log, progress and cancel
// flag captured.
struct Rig {
    explicit Rig(const Stm32Personality &chip = personality(0x410))
        : board(chip)
    {
        // The session calls this factory when it needs a transport. The Rig keeps the simulated
        // transport and hands out a borrowing wrapper, so a test can still ask port->isOpen()
        // after the session has dropped its side. The lambda captures this, so the Rig has to stay
        // at one address.
        session = std::make_unique<UartSession>([this] {
            transports.push_back(std::make_unique<SimSerialTransport>(&board));
            SimSerialTransport *t = transports.back().get();
            t->setVirtualTime(true);
            // The hook runs before the session receives the transport, so settings such as missing
            // modem lines or a slow wire are in force from the opening of the port.
            if (tweak)
                tweak(*t);
            // Points to the newest transport and stays null as long as the session has not asked
            // for one; connectFailures() relies on that for options refused before the port is
            // touched.
            port = t;
            return std::unique_ptr<ISerialTransport>(new BorrowedTransport(t));
        });
        session->cancelFlag = &cancel;
        session->logCallback = [this](int level, const QString &text) {
            // The record is stored before the hook runs, so a hook finds the current line already
            // in the list.
            logs.append({level, text});
            if (onLog)
                onLog(level, text);
        };
        session->progressCallback = [this](qint64 done, qint64 total, const QString &label) {
            // Stored first here as well: cancelAtEachPhase() looks at progress.size() inside its
            // hook and counts the current report.
            progress.append({done, total, label});
            if (onProgress)
                onProgress(done, total, label);
        };
    }

    // Fills in COM3 when the test names no port; the expected texts "Mở COM3" and "Không mở được
    // COM3" depend on this name.
    bool connect(ConnectOptions options = ConnectOptions())
    {
        if (options.port.isEmpty())
            options.port = QStringLiteral("COM3");
        return session->connectChip(options);
    }

    // Returns the logged lines of one level in the order they came. The tests find trace lines at
    // level 0, information at level 1 and warnings at level 2.
    QStringList texts(int level) const
    {
        QStringList out;
        for (const auto &entry : logs) {
            if (entry.first == level)
                out.append(entry.second);
        }
        return out;
    }

    // Returns the done values reported under one label, in order, which shows both the step size
    // and the number of steps of an operation.
    QList<qint64> doneValues(const QString &label) const
    {
        QList<qint64> out;
        for (const Progress &p : progress) {
            if (p.label == label)
                out.append(p.done);
        }
        return out;
    }

    // Empties the logs, the progress list and the board's transcript. The board's command counters
    // keep running, so a count taken later still includes the commands of the connect; that is the
    // 1 in sums such as 1 + 2. Faults already added stay in force too.
    void clearRecords()
    {
        logs.clear();
        progress.clear();
        board.clearTranscript();
    }

    // Declared before the transports, which hold a pointer to it, so that it is destroyed after
    // them.
    SimStm32Board board;
    std::vector<std::unique_ptr<SimSerialTransport>> transports;
    SimSerialTransport *port = nullptr;
    std::function<void(SimSerialTransport &)> tweak;
    std::function<void(int, const QString &)> onLog;
    std::function<void(qint64, qint64, const QString &)> onProgress;
    std::atomic<bool> cancel{false};
    QList<QPair<int, QString>> logs;
    QList<Progress> progress;
    // Declared last so that it is destroyed first: the session holds a pointer to cancel,
    // callbacks that write to logs and progress, and a wrapper around one of the transports.
    std::unique_ptr<UartSession> session;
};

MemoryImage imageAt(quint32 address, const QByteArray &bytes)
{
    MemoryImage image;
    image.addData(address, bytes);
    return image;
}

// Makes test data in which neighbouring bytes differ, so a shifted or lost byte shows up. Values
// wrap at 256: byte 0 is 3, byte 1 is 10, byte 36 is 255 and byte 37 is 6. The pattern repeats
// after 256 bytes.
QByteArray counting(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + 3);
    return bytes;
}

// Formats the command codes as the info text shows them, as upper-case hex pairs separated by
// spaces.
QString codesOf(const Stm32Personality &p)
{
    return QString::fromLatin1(p.commands.toHex(' ').toUpper());
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once for each row. No state passes from one test to
// another, because each builds its own Rig.
class TestUartSession : public QObject
{
    Q_OBJECT

private slots:
    void unconnectedBackend();
    void connectIdentifies_data();
    void connectIdentifies();
    void infoTextOfSectorChip();
    void infoTextOfPageChip();
    void connectWithoutSyncTriesFiveTimes();
    void connectFailures_data();
    void connectFailures();
    void resetPresetsOnWiredBoard_data();
    void resetPresetsOnWiredBoard();
    void connectWithoutModemLines();
    void connectCancelled();
    void traceForwardsTransportLines();
    void lowBaudTransfers();
    void eraseAutoErasesTouchedPages();
    void eraseAutoListsAtMost24();
    void eraseTimeoutsGrowWithErasedSize();
    void eraseBatchesWithoutExtendedErase();
    void eraseAutoOutsideFlash();
    void eraseAutoOnUnknownChipMassErases();
    void eraseMassAndNone_data();
    void eraseMassAndNone();
    void eraseRange();
    void writeAndVerifyRoundTrip();
    void writeRetriesThenSucceeds();
    void writeGivesUpAfterThreeAttempts();
    void unplugMidWrite();
    void vanishedPortEndsEveryStep_data();
    void vanishedPortEndsEveryStep();
    void verifyMismatchAndPadding();
    void verifyOfEmptyImageFails();
    void readInChunks();
    void readRefusedByProtection();
    void readRefusesWrapAround();
    void cancelAtEachPhase_data();
    void cancelAtEachPhase();
    void goDisconnects();
    void runAppStartsApplication();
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
    // Even EraseNone, which has nothing to send, has to fail without a connection; on a connected
    // chip it succeeds, see eraseMassAndNone().
    const QList<std::function<bool()>> operations = {
        [&] { return s.erase(EraseAuto, &image); }, [&] { return s.erase(EraseNone, nullptr); },
        [&] { return s.erase(EraseMass, nullptr); }, [&] { return s.eraseRange(0x08000000, 4); },
        [&] { return s.write(image); },             [&] { return s.verify(image); },
        [&] { return s.read(0x08000000, 4, out); }, [&] { return s.go(0x08000000); },
        [&] { return s.unprotectRead(); },          [&] { return s.unprotectWrite(); },
    };
    for (const auto &operation : operations) {
        // Without this, the message left by the previous operation would satisfy the comparison
        // even if the current one set no error.
        s.lastError.clear();
        QVERIFY(!operation());
        QCOMPARE(s.lastError, kNotConnected);
    }
    // Kept out of the list above because it reports the closed port with a text of its own.
    QVERIFY(!s.runApp());
    QCOMPARE(s.lastError, QStringLiteral("Cổng chưa mở"));
    // The factory was not called, so none of the operations tries to open a port by itself.
    QVERIFY(rig.transports.empty());
    QVERIFY(rig.logs.isEmpty());
}

// The rows pair a flash size register value with the size the session should settle on. 8 and
// 16384 KB are accepted as read, while 4 and 65535 KB are rejected in favour of the chip's
// default, with a warning. An empty warning column means that no warning may be logged.
void TestUartSession::connectIdentifies_data()
{
    QTest::addColumn<int>("pid");
    QTest::addColumn<int>("registerValue");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<quint32>("flashKB");
    QTest::addColumn<QString>("warning");
    QTest::newRow("F1 reads 64") << 0x410 << 64 << QString() << 64u << QString();
    QTest::newRow("F4 reads 512") << 0x413 << 512 << QString() << 512u << QString();
    QTest::newRow("F4 erased register") << 0x413 << 0xFFFF << QString() << 1024u
                                        << "Thanh ghi flash size trả 65535 KB - dùng giá trị mặc định 1024 KB";
    QTest::newRow("F4 implausible 4") << 0x413 << 4 << QString() << 1024u
                                      << "Thanh ghi flash size trả 4 KB - dùng giá trị mặc định 1024 KB";
    QTest::newRow("lowest 8") << 0x410 << 8 << QString() << 8u << QString();
    QTest::newRow("highest 16384") << 0x410 << 16384 << QString() << 16384u << QString();
    // Here the register holds a plausible 32, but the chip refuses the address, so the 64 KB
    // default applies and the connect still succeeds.
    QTest::newRow("register refused") << 0x466 << 32 << "nack,cmd=0x11,stage=1" << 64u
                                      << "Không đọc được thanh ghi flash size (Read Memory: địa chỉ 0x1FFF75E0 bị từ "
                                         "chối) - dùng 64 KB";
    // The register would give 64, yet 0 KB is expected, because the session does not read the
    // register of a chip it does not know.
    QTest::newRow("unknown chip") << 0x999 << 64 << QString() << 0u << QString();
}

void TestUartSession::connectIdentifies()
{
    QFETCH(int, pid);
    QFETCH(int, registerValue);
    QFETCH(QString, fault);
    QFETCH(quint32, flashKB);
    QFETCH(QString, warning);
    Rig rig(personality(quint16(pid), registerValue));
    if (!fault.isEmpty())
        rig.board.addFault(*Stm32Fault::parse(fault));
    QVERIFY2(rig.connect(), qPrintable(rig.session->lastError));
    QVERIFY(rig.session->isConnected());
    QCOMPARE(rig.session->productId(), quint16(pid));
    QCOMPARE(rig.session->flashKB(), flashKB);
    QCOMPARE(rig.session->flashBase(), 0x08000000u);
    // Compares the complete list of warnings, so an unexpected extra warning fails the row as
    // well.
    QCOMPARE(rig.texts(2), warning.isEmpty() ? QStringList() : QStringList{warning});
    const QStringList info = rig.texts(1);
    QCOMPARE(info.first(), QStringLiteral("Mở COM3 @ 115200 baud, 8E1"));
    QCOMPARE(info.last(), rig.session->infoText());
    QCOMPARE(rig.board.commandCount(0x00), 1);
    QCOMPARE(rig.board.commandCount(0x02), 1);
    const ChipInfo chip = ChipDb::lookup(quint16(pid));
    // The read of the flash size register is the one Read Memory command of a connect. The count
    // is 1 in the row with the refused register too, so a refusal is not tried again. For an
    // unknown chip the command is left out.
    QCOMPARE(rig.board.commandCount(0x11), chip.known ? 1 : 0);
    if (!chip.known) {
        QVERIFY(rig.session->infoText().startsWith(QStringLiteral("Chip: STM32 (PID chưa có trong bảng) (PID 0x999)")));
        QVERIFY(rig.session->infoText().endsWith(
            QStringLiteral("Flash: 0 KB tại 0x08000000\nCảnh báo: PID chưa có trong ChipDb -> chỉ hỗ trợ mass erase")));
    }
}

// With 512 KB this chip has four sectors of 16 KB, one of 64 KB and three of 128 KB: 64 + 64 + 384
// = 512 KB, which gives the 8 sectors in the text. The register value is passed in to choose that
// size.
void TestUartSession::infoTextOfSectorChip()
{
    const Stm32Personality chip = personality(0x413, 512);
    Rig rig(chip);
    QVERIFY(rig.connect());
    QCOMPARE(rig.session->infoText(),
             QStringLiteral("Chip: STM32F405/407/415/417 (PID 0x413)\nBootloader: v3.1, lệnh hỗ trợ: %1\nErase: "
                            "Extended Erase (0x44)\nFlash: 512 KB tại 0x08000000, sector không đều (8 sector)")
                 .arg(codesOf(chip)));
}

// Counterpart for a chip with pages of equal size: the text gives the page size in place of a
// sector count, and names the plain Erase command.
void TestUartSession::infoTextOfPageChip()
{
    const Stm32Personality chip = personality(0x410);
    Rig rig(chip);
    QVERIFY(rig.connect());
    QCOMPARE(rig.session->infoText(),
             QStringLiteral("Chip: STM32F10x medium-density (PID 0x410)\nBootloader: v2.2, lệnh hỗ trợ: %1\nErase: "
                            "Erase (0x43)\nFlash: 128 KB tại 0x08000000, page 1024 byte")
                 .arg(codesOf(chip)));
}

void TestUartSession::connectWithoutSyncTriesFiveTimes()
{
    Rig rig;
    rig.board.powerOn(SimStm32Board::Mode::Application); // BOOT0 low: nobody answers
    QVERIFY(!rig.connect());
    QCOMPARE(rig.session->lastError, kNoSync);
    QVERIFY(!rig.session->isConnected());
    QCOMPARE(rig.texts(2), (QStringList{"Lần 1/5: chưa đồng bộ được", "Lần 2/5: chưa đồng bộ được",
                                        "Lần 3/5: chưa đồng bộ được", "Lần 4/5: chưa đồng bộ được",
                                        "Lần 5/5: chưa đồng bộ được"}));
    // One sync byte for each attempt and nothing else: without an answer to 0x7F, no command
    // follows.
    QCOMPARE(rig.board.transcript().hostBytes(), QByteArray(5, char(0x7F)));
    QVERIFY(!rig.port->isOpen());
    QCOMPARE(rig.session->infoText(), QStringLiteral("Chưa kết nối"));
    // Each attempt waited its full 500 ms for an answer.
    QVERIFY(rig.port->nowUs() >= 5 * 500 * 1000);
}

// The transportsMade column tells how far a connect got. The two rows with bad sequences expect 0,
// as both texts are checked before a transport is created; the others expect 1. Messages from the
// Get and Get ID steps name the step first and then the cause.
void TestUartSession::connectFailures_data()
{
    QTest::addColumn<QString>("reset");
    QTest::addColumn<QString>("exit");
    QTest::addColumn<bool>("unplugged");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("transportsMade");
    QTest::newRow("bad reset text") << "dtr=1,w" << QString() << false << QString() << "Bước chờ không hợp lệ: 'w'" << 0;
    // The exit sequence is used by runApp() at the end of a session, but a mistake in it already
    // stops the connect.
    QTest::newRow("bad exit text") << "none" << "rts=2" << false << QString()
                                   << "Bước không hợp lệ: 'rts=2' (dùng dtr=0|1, rts=0|1, w<ms>)" << 0;
    QTest::newRow("port will not open") << QString() << QString() << true << QString()
                                        << "Không mở được COM3: No such file or directory" << 1;
    QTest::newRow("get refused") << QString() << QString() << false << "nack,cmd=0x00,stage=0"
                                 << "Lệnh Get thất bại: Bootloader trả NACK (lệnh)" << 1;
    // The chip delivers 3 bytes and then stops, fewer than the reply needs.
    QTest::newRow("get short") << QString() << QString() << false << "short,cmd=0x00,stage=1,value=3"
                               << "Lệnh Get thất bại: Get: thiếu dữ liệu" << 1;
    QTest::newRow("get id refused") << QString() << QString() << false << "nack,cmd=0x02,stage=0"
                                    << "Lệnh Get ID thất bại: Bootloader trả NACK (lệnh)" << 1;
    QTest::newRow("get id odd byte") << QString() << QString() << false << "wrongbyte,cmd=0x02,stage=2"
                                     << "Lệnh Get ID thất bại: Byte lạ 0x5A thay vì ACK (Get ID)" << 1;
}

void TestUartSession::connectFailures()
{
    QFETCH(QString, reset);
    QFETCH(QString, exit);
    QFETCH(bool, unplugged);
    QFETCH(QString, fault);
    QFETCH(QString, error);
    QFETCH(int, transportsMade);
    Rig rig;
    if (unplugged)
        rig.board.unplug();
    if (!fault.isEmpty())
        rig.board.addFault(*Stm32Fault::parse(fault));
    ConnectOptions options;
    options.resetSequence = reset;
    options.exitSequence = exit;
    QVERIFY(!rig.connect(options));
    QCOMPARE(rig.session->lastError, error);
    QVERIFY(!rig.session->isConnected());
    QCOMPARE(int(rig.transports.size()), transportsMade);
    // If a transport was created, the failed connect has to close it again. In the rows without
    // one, port is still null.
    if (rig.port)
        QVERIFY(!rig.port->isOpen());
}

void TestUartSession::resetPresetsOnWiredBoard_data()
{
    QTest::addColumn<int>("wiring");
    QTest::addColumn<QString>("preset");
    QTest::addColumn<bool>("ok");
    // The wiring is stored as int, a type Qt's metatype system knows without a declaration, and is
    // cast back in the test.
    QTest::newRow("direct on direct wiring") << int(SimStm32Board::Wiring::Direct) << "direct" << true;
    QTest::newRow("inverted on inverted wiring") << int(SimStm32Board::Wiring::Inverted) << "inverted" << true;
    QTest::newRow("inverted on direct wiring") << int(SimStm32Board::Wiring::Direct) << "inverted" << false;
}

void TestUartSession::resetPresetsOnWiredBoard()
{
    QFETCH(int, wiring);
    QFETCH(QString, preset);
    QFETCH(bool, ok);
    Rig rig;
    rig.board.setWiring(SimStm32Board::Wiring(wiring));
    rig.board.powerOn(SimStm32Board::Mode::Application); // the application runs until the reset
    ConnectOptions options;
    // Fills both the reset and the exit sequence of the options, which is why runApp() can be
    // called further down.
    QVERIFY(ResetSequence::preset(preset, options.resetSequence, options.exitSequence));
    // The row that must fail gets two attempts, which matches the count of 2 reset lines at the
    // end of the test.
    options.attempts = ok ? 5 : 2;
    const int startsBefore = rig.board.resetCount();
    QCOMPARE(rig.connect(options), ok);
    // Entry 0 is the line about opening the port, so the first reset line is entry 1.
    QCOMPARE(rig.texts(1).at(1), QStringLiteral("Reset vào bootloader: ") + options.resetSequence);
    // Holds for the failing row too: the wrong preset does restart the chip, but no bootloader
    // answers afterwards.
    QVERIFY(rig.board.resetCount() > startsBefore);
    if (ok) {
        QCOMPARE(rig.board.mode(), SimStm32Board::Mode::Bootloader);
        QVERIFY(rig.texts(2).isEmpty());
        // The exit sequence starts the application again.
        QVERIFY(rig.session->runApp());
        QCOMPARE(rig.board.mode(), SimStm32Board::Mode::Application);
        QCOMPARE(rig.texts(1).last(), QStringLiteral("Reset chạy app: ") + options.exitSequence);
        QVERIFY(!rig.session->isConnected());
    } else {
        QCOMPARE(rig.session->lastError, kNoSync);
        // The reset sequence is run again before each attempt, so two attempts log it twice.
        QCOMPARE(rig.texts(1).count(QStringLiteral("Reset vào bootloader: ") + options.resetSequence), 2);
    }
}

// Missing control over DTR and RTS is a warning while connecting, not an error, since the chip may
// already be in its bootloader. runAppFailsWithoutControlLines() covers the case where it is an
// error.
void TestUartSession::connectWithoutModemLines()
{
    Rig rig;
    rig.tweak = [](SimSerialTransport &t) { t.setModemLines(false); };
    ConnectOptions options;
    options.resetSequence = QStringLiteral("dtr=1,dtr=0");
    QVERIFY(rig.connect(options)); // BOOT0 was already set: the chip listens anyway
    QCOMPARE(rig.texts(2), QStringList{"Không điều khiển được DTR/RTS trên cổng này"});
}

// The hook raises the cancel flag at the first warning, that is after attempt 1 of 5. The second
// attempt must not be reported, and the error must be the cancel text instead of the sync failure.
void TestUartSession::connectCancelled()
{
    Rig rig;
    rig.board.powerOn(SimStm32Board::Mode::Application);
    rig.onLog = [&](int level, const QString &) {
        if (level == 2)
            rig.cancel = true;
    };
    QVERIFY(!rig.connect());
    QCOMPARE(rig.session->lastError, kCancelled);
    QCOMPARE(rig.texts(2), QStringList{"Lần 1/5: chưa đồng bộ được"});
    QVERIFY(!rig.session->isConnected());
    QVERIFY(!rig.port->isOpen());
}

void TestUartSession::traceForwardsTransportLines()
{
    Rig rig;
    rig.session->setTrace(true);
    QVERIFY(rig.connect());
    // The start of a session on the wire: the sync byte, the chip's ACK 0x79, then Get as the code
    // 0x00 followed by its complement 0xFF. In the same way Read Memory appears below as 11 EE.
    QCOMPARE(rig.texts(0).mid(0, 3), (QStringList{"TX 7F", "RX 79", "TX 00 FF"}));
    // Tracing can be switched on a live connection in both directions: the first read leaves no
    // trace line, the second one does.
    rig.session->setTrace(false);
    rig.clearRecords();
    QByteArray out;
    QVERIFY(rig.session->read(0x08000000, 4, out));
    QVERIFY(rig.texts(0).isEmpty());
    rig.session->setTrace(true);
    QVERIFY(rig.session->read(0x08000000, 4, out));
    QCOMPARE(rig.texts(0).first(), QStringLiteral("TX 11 EE"));
}

void TestUartSession::lowBaudTransfers()
{
    // At 1200 baud 256 bytes need 2.35 s on the wire, more than the
    // protocol's fixed second.
    Rig rig;
    // 11 is the number of bits for a byte sent as 8E1: start bit, eight data bits, parity and stop
    // bit. 256 x 11 / 1200 gives the 2.35 s above.
    rig.tweak = [](SimSerialTransport &t) { t.setWireModel({true, 11, 1000}); };
    ConnectOptions options;
    options.baud = 1200;
    QVERIFY2(rig.connect(options), qPrintable(rig.session->lastError));
    // 512 bytes make two full blocks, so the longest transfer occurs in writing, reading and
    // verifying alike.
    const MemoryImage image = imageAt(0x08000000, counting(512));
    QVERIFY2(rig.session->write(image), qPrintable(rig.session->lastError));
    QByteArray out;
    QVERIFY2(rig.session->read(0x08000000, 512, out), qPrintable(rig.session->lastError));
    QCOMPARE(out, counting(512));
    QVERIFY(rig.session->verify(image));
}

void TestUartSession::eraseAutoErasesTouchedPages()
{
    Rig rig;
    // Filled with zeros, because a fresh erase leaves 0xFF and the difference shows which pages
    // were erased.
    rig.board.loadFlash(QByteArray(128 * 1024, char(0)));
    QVERIFY(rig.connect());
    rig.clearRecords();
    // With pages of 0x400 bytes, 0x500 bytes touch pages 0 and 1, and the piece at 0xC00 lies in
    // page 3. Page 2 falls into the gap and must keep its contents.
    MemoryImage image = imageAt(0x08000000, QByteArray(0x500, 'a'));
    image.addData(0x08000C00, QByteArray(4, 'b'));
    QVERIFY(rig.session->erase(EraseAuto, &image));
    QCOMPARE(rig.texts(1).first(), QStringLiteral("Xóa 3 page/sector: 0 1 3"));
    QVERIFY(rig.texts(1).last().startsWith(QStringLiteral("Xóa xong sau ")));
    // Progress is reported once at 0, before the batch, and once at the end; three pages fit into
    // a single batch.
    QCOMPARE(rig.doneValues(QStringLiteral("Xóa")), (QList<qint64>{0, 3}));
    const QByteArray flash = rig.board.flash();
    QCOMPARE(flash.left(0x800), QByteArray(0x800, char(0xFF)));
    QCOMPARE(flash.mid(0x800, 0x400), QByteArray(0x400, char(0))); // page 2 untouched
    QCOMPARE(flash.mid(0xC00, 0x400), QByteArray(0x400, char(0xFF)));
    QCOMPARE(flash.mid(0x1000, 0x400), QByteArray(0x400, char(0)));
}

// The log line names the first 24 pages and sums up the rest: 30 - 24 = 6 gives "(+6)". The limit
// concerns the text; the first number is still the full 30.
void TestUartSession::eraseAutoListsAtMost24()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.clearRecords();
    const MemoryImage image = imageAt(0x08000000, QByteArray(30 * 1024, 'x'));
    QVERIFY(rig.session->erase(EraseAuto, &image));
    QCOMPARE(rig.texts(1).first(), QStringLiteral("Xóa 30 page/sector: 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 "
                                                  "18 19 20 21 22 23 ... (+6)"));
}

void TestUartSession::eraseTimeoutsGrowWithErasedSize()
{
    // 20 pages of 2 KiB with Extended Erase: 16 pages (2000 + 40 x 32 = 3280 ms)
    // and 4 pages (2000 + 40 x 8 = 2320 ms). A chip taking 80 ms a KiB needs
    // 2560 ms for the first batch: more than a fixed 2 s, within the budget.
    const MemoryImage image = imageAt(0x08000000, QByteArray(20 * 2048, 'x'));
    Rig rig(personality(0x466));
    QVERIFY(rig.connect());
    rig.board.setEraseTime(80);
    rig.clearRecords();
    QVERIFY2(rig.session->erase(EraseAuto, &image), qPrintable(rig.session->lastError));
    QCOMPARE(rig.board.commandCount(0x44), 2);
    // Erase reports before each batch and once after the last: 0 before pages 0 to 15, 16 before
    // pages 16 to 19, and 20 at the end.
    QCOMPARE(rig.doneValues(QStringLiteral("Xóa")), (QList<qint64>{0, 16, 20}));

    // 110 x 32 exceeds the 3280 ms allowed for the first batch by 240 ms, so the error names pages
    // 0 to 15 and the time actually waited.
    rig.board.setEraseTime(110); // 3520 ms for 32 KiB
    QVERIFY(!rig.session->erase(EraseAuto, &image));
    QCOMPARE(rig.session->lastError, QStringLiteral("Xóa page/sector 0..15 thất bại: Không nhận được ACK (xóa page): "
                                                    "Timeout: nhận 0/1 byte sau 3280 ms"));
}

// The plain Erase command takes up to 32 pages in a batch, against 16 with Extended Erase: 40
// pages become 32 + 8, hence two commands.
void TestUartSession::eraseBatchesWithoutExtendedErase()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.clearRecords();
    const MemoryImage image = imageAt(0x08000000, QByteArray(40 * 1024, 'x'));
    QVERIFY(rig.session->erase(EraseAuto, &image));
    QCOMPARE(rig.board.commandCount(0x43), 2);
    QCOMPARE(rig.doneValues(QStringLiteral("Xóa")), (QList<qint64>{0, 32, 40}));
}

// Data outside the flash, here at a RAM address, is no error: the erase succeeds with two warnings
// and sends no erase command. The 100 bytes are reported as 104 because the image is rounded up to
// blocks of 8 bytes, as it is for writing.
void TestUartSession::eraseAutoOutsideFlash()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.clearRecords();
    const MemoryImage image = imageAt(0x20000000, QByteArray(100, 'x'));
    QVERIFY(rig.session->erase(EraseAuto, &image));
    QCOMPARE(rig.texts(2), (QStringList{"104 byte nằm ngoài vùng flash đã biết - không xóa phần đó",
                                        "Không có page nào cần xóa"}));
    QCOMPARE(rig.board.commandCount(0x43), 0);
}

// Without a page layout the session cannot tell which pages an image touches. An automatic erase
// therefore falls back to erasing everything and warns about it, whereas eraseRange() refuses,
// since the caller asked for a limited area.
void TestUartSession::eraseAutoOnUnknownChipMassErases()
{
    Rig rig(personality(0x999));
    rig.board.loadFlash(QByteArray(1024, char(0)));
    QVERIFY(rig.connect());
    rig.clearRecords();
    const MemoryImage image = imageAt(0x08000000, "abcd");
    QVERIFY(rig.session->erase(EraseAuto, &image));
    QCOMPARE(rig.texts(2), QStringList{"Không biết layout page của chip -> chuyển sang mass erase"});
    // 128 KB, because the simulated unknown chip borrows the flash of 0x410.
    QCOMPARE(rig.board.flash(), QByteArray(128 * 1024, char(0xFF)));
    QVERIFY(!rig.session->eraseRange(0x08000000, 4));
    QCOMPARE(rig.session->lastError, QStringLiteral("Chip chưa có trong ChipDb - chỉ dùng được 'erase mass'"));
}

void TestUartSession::eraseMassAndNone_data()
{
    QTest::addColumn<int>("pid");
    QTest::addColumn<int>("eraseCode");
    QTest::newRow("Erase 0x43") << 0x410 << 0x43;
    QTest::newRow("Extended Erase 0x44") << 0x466 << 0x44;
}

void TestUartSession::eraseMassAndNone()
{
    QFETCH(int, pid);
    QFETCH(int, eraseCode);
    Rig rig(personality(quint16(pid)));
    const int size = int(rig.board.personality().flashKB) * 1024;
    rig.board.loadFlash(QByteArray(size, char(0)));
    QVERIFY(rig.connect());
    rig.clearRecords();
    // Succeeds without sending a single byte.
    QVERIFY(rig.session->erase(EraseNone, nullptr));
    QVERIFY(rig.board.transcript().hostBytes().isEmpty());

    // A slow chip: the whole flash takes most of the two minutes allowed.
    rig.board.setEraseTime(100000 / int(rig.board.personality().flashKB));
    QVERIFY2(rig.session->erase(EraseMass, nullptr), qPrintable(rig.session->lastError));
    QCOMPARE(rig.board.commandCount(eraseCode), 1);
    QCOMPARE(rig.board.flash(), QByteArray(size, char(0xFF)));
    QCOMPARE(rig.texts(1).first(), QStringLiteral("Mass erase toàn bộ flash (có thể mất tới vài chục giây)..."));
    QVERIFY(QRegularExpression(QStringLiteral("^Mass erase xong sau \\d+ ms$")).match(rig.texts(1).last()).hasMatch());
    // The chip gives no sign of how far it is, so a mass erase counts as one step: 0 before it, 1
    // after it.
    QCOMPARE(rig.doneValues(QStringLiteral("Mass erase")), (QList<qint64>{0, 1}));

    rig.board.setEraseTime(0);
    // The code is inserted in decimal, for example cmd=67 for 0x43.
    rig.board.addFault(*Stm32Fault::parse(QStringLiteral("nack,cmd=%1,stage=0").arg(eraseCode)));
    QVERIFY(!rig.session->erase(EraseMass, nullptr));
    QCOMPARE(rig.session->lastError, QStringLiteral("Mass erase thất bại: Bootloader trả NACK (lệnh)"));
    // A NACK is an answer from a chip that is still there, so the session stays open. A vanished
    // port ends it, see vanishedPortEndsEveryStep().
    QVERIFY(rig.session->isConnected());
}

void TestUartSession::eraseRange()
{
    Rig rig(personality(0x413));
    rig.board.loadFlash(QByteArray(0x40000, char(0)));
    QVERIFY(rig.connect());
    rig.clearRecords();
    // The range ends at 0x08010001, one byte into sector 4, and a sector can be erased only as a
    // whole.
    QVERIFY(rig.session->eraseRange(0x0800C000, 0x4001)); // the end of sector 3, one byte of sector 4
    QCOMPARE(rig.texts(1), QStringList{"Xóa 2 page/sector"});
    const QByteArray flash = rig.board.flash();
    // Sector 2, just below the range, keeps its zeros.
    QCOMPARE(flash.mid(0x8000, 0x4000), QByteArray(0x4000, char(0)));
    // Sector 3 (0x4000 bytes) and sector 4 (0x10000 bytes) together give 0x14000. Sector 5 starts
    // at 0x20000 and must be untouched.
    QCOMPARE(flash.mid(0xC000, 0x14000), QByteArray(0x14000, char(0xFF)));
    QCOMPARE(flash.mid(0x20000, 0x100), QByteArray(0x100, char(0)));

    QVERIFY(!rig.session->eraseRange(0x20000000, 16));
    QCOMPARE(rig.session->lastError, QStringLiteral("Vùng 0x20000000 không nằm trong flash"));

    rig.board.addFault(fault("nack,cmd=0x44,stage=1"));
    QVERIFY(!rig.session->eraseRange(0x08000000, 1));
    QCOMPARE(rig.session->lastError, QStringLiteral("Xóa page/sector 0..0 thất bại: Bootloader trả NACK (xóa page)"));
}

void TestUartSession::writeAndVerifyRoundTrip()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.clearRecords();
    const QByteArray firmware = counting(300);
    const MemoryImage image = imageAt(0x08000000, firmware);
    QVERIFY(rig.session->write(image));
    // 300 bytes with 8-byte alignment: 256, then 44 padded to 48.
    QCOMPARE(rig.board.commandCount(0x31), 2);
    QCOMPARE(rig.texts(1).first(), QStringLiteral("Ghi 304 byte (2 khối)..."));
    QVERIFY(QRegularExpression(QStringLiteral("^Ghi xong 304 byte trong \\d+\\.\\d\\d s \\(\\d+\\.\\d KB/s\\)$"))
                .match(rig.texts(1).last())
                .hasMatch());
    // Write reports after each block and counts the padding, so the last value is 304 and there is
    // no report at 0.
    QCOMPARE(rig.doneValues(QStringLiteral("Ghi")), (QList<qint64>{256, 304}));
    QCOMPARE(rig.board.flash().left(300), firmware);
    // The padding is 0xFF, the value of erased flash, so the bytes behind the firmware still look
    // erased.
    QCOMPARE(rig.board.flash().mid(300, 4), QByteArray(4, char(0xFF)));

    rig.clearRecords();
    QVERIFY(rig.session->verify(image));
    // One read comes from the connect, two from the blocks of 256 and 44 bytes. Verify rounds to 4
    // bytes, not 8, so 300 stays 300 here while the write sent 304.
    QCOMPARE(rig.board.commandCount(0x11), 1 + 2);
    QCOMPARE(rig.texts(1), (QStringList{"Verify 300 byte bằng Read Memory...", "Verify OK"}));
    QCOMPARE(rig.doneValues(QStringLiteral("Verify")), (QList<qint64>{256, 300}));
}

void TestUartSession::writeRetriesThenSucceeds()
{
    Rig rig;
    QVERIFY(rig.connect());
    // The chip refuses the data twice, so the third attempt at the same block is the one that
    // succeeds. Both failures are logged as numbered warnings, and the write as a whole returns
    // true.
    rig.board.addFault(fault("nack,cmd=0x31,stage=2,count=2"));
    rig.clearRecords();
    QVERIFY(rig.session->write(imageAt(0x08000000, counting(16))));
    const QString failure = QStringLiteral("Ghi thất bại tại 0x08000000: Bootloader trả NACK (ghi dữ liệu)");
    QCOMPARE(rig.texts(2), (QStringList{QStringLiteral("Ghi 0x08000000 lỗi (lần 1): ") + failure,
                                        QStringLiteral("Ghi 0x08000000 lỗi (lần 2): ") + failure}));
    QCOMPARE(rig.board.flash().left(16), counting(16));
    QCOMPARE(rig.board.commandCount(0x31), 3);
}

void TestUartSession::writeGivesUpAfterThreeAttempts()
{
    Rig rig;
    QVERIFY(rig.connect());
    // Set after connecting, so that the read of the flash size register is not refused as well.
    rig.board.setReadoutProtected(true);
    QVERIFY(!rig.session->write(imageAt(0x08000100, counting(8))));
    QCOMPARE(rig.session->lastError,
             QStringLiteral("Ghi thất bại tại 0x08000100: Write Memory bị từ chối - chip có thể đang bật RDP"));
    // One warning for each of the three attempts. lastError holds the plain reason, without the
    // attempt number.
    QCOMPARE(rig.texts(2).size(), 3);
    QVERIFY(rig.session->isConnected());
}

void TestUartSession::unplugMidWrite()
{
    Rig rig;
    QVERIFY(rig.connect());
    // The first two blocks, at offsets 0x000 and 0x100, are written; the device disappears during
    // the third. That explains the address 0x08000200 in the error and the last progress value of
    // 512.
    rig.board.addFault(fault("unplug,cmd=0x31,nth=3"));
    rig.clearRecords();
    QVERIFY(!rig.session->write(imageAt(0x08000000, counting(4096))));
    // The transport's reason, not a protection hint; no retry of a device
    // that is gone, and the session is over.
    QCOMPARE(rig.session->lastError,
             QStringLiteral("Ghi thất bại tại 0x08000200: Mất kết nối cổng (thiết bị bị rút?)"));
    QCOMPARE(rig.texts(2), QStringList{});
    QCOMPARE(rig.doneValues(QStringLiteral("Ghi")), (QList<qint64>{256, 512}));
    QVERIFY(!rig.session->isConnected());
    QVERIFY(!rig.port->isOpen());
    QCOMPARE(rig.session->infoText(), QStringLiteral("Chưa kết nối"));
    QVERIFY(!rig.session->verify(imageAt(0x08000000, counting(4096))));
    QCOMPARE(rig.session->lastError, kNotConnected);
}

// Takes the device away during different operations. In each case the error must give the loss of
// the port as its cause, after the operation's own prefix where it has one.
void TestUartSession::vanishedPortEndsEveryStep_data()
{
    QTest::addColumn<QString>("faultSpec");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("text");
    const QString lost = QStringLiteral("Mất kết nối cổng (thiết bị bị rút?)");
    // Read Memory would otherwise give its protection hint.
    QTest::newRow("read") << "unplug,cmd=0x11,stage=0" << "read" << lost;
    QTest::newRow("verify") << "unplug,cmd=0x11,stage=3" << "verify"
                            << QStringLiteral("Đọc lại tại 0x08000000 thất bại: ") + lost;
    QTest::newRow("page erase") << "unplug,cmd=0x43" << "erase"
                                << QStringLiteral("Xóa page/sector 0..0 thất bại: ") + lost;
    QTest::newRow("go") << "unplug,cmd=0x21,stage=0" << "go" << QStringLiteral("Lệnh Go thất bại: ") + lost;
}

void TestUartSession::vanishedPortEndsEveryStep()
{
    QFETCH(QString, faultSpec);
    QFETCH(QString, step);
    Rig rig;
    QVERIFY(rig.connect());
    // The temporary byte array lives until the end of the statement, and fault() copies the text,
    // so the pointer stays valid long enough.
    rig.board.addFault(fault(faultSpec.toLatin1().constData()));
    const MemoryImage image = imageAt(0x08000000, counting(64));
    QByteArray out;
    bool ok = true;
    if (step == QLatin1String("read"))
        ok = rig.session->read(0x08000000, 64, out);
    else if (step == QLatin1String("verify"))
        ok = rig.session->verify(image);
    else if (step == QLatin1String("erase"))
        ok = rig.session->erase(EraseAuto, &image);
    else
        ok = rig.session->go(0x08000000);
    QVERIFY(!ok);
    // QTEST compares with the "text" column of the current row directly, so that column needs no
    // QFETCH.
    QTEST(rig.session->lastError, "text");
    QVERIFY(!rig.session->isConnected());
}

void TestUartSession::verifyMismatchAndPadding()
{
    Rig rig;
    rig.board.loadFlash(QByteArray::fromHex("0102037700000000"));
    QVERIFY(rig.connect());
    rig.clearRecords();
    // Three bytes are read as one 4-byte block; the fourth is padding.
    QVERIFY(rig.session->verify(imageAt(0x08000000, QByteArray::fromHex("010203"))));
    // One read for the connect and one for the block.
    QCOMPARE(rig.board.commandCount(0x11), 2);
    QCOMPARE(rig.texts(1).first(), QStringLiteral("Verify 4 byte bằng Read Memory..."));

    // Now the fourth byte belongs to the file, so the 0x77 that was ignored as padding above
    // counts as a mismatch. The address points at the differing byte, not at the start of the
    // block.
    QVERIFY(!rig.session->verify(imageAt(0x08000000, QByteArray::fromHex("01020304"))));
    QCOMPARE(rig.session->lastError, QStringLiteral("VERIFY SAI tại 0x08000003: flash = 0x77, file = 0x04"));

    // Three refusals use up the attempts for one block, so the verify fails with the reason for
    // the last one.
    rig.board.addFault(fault("nack,cmd=0x11,stage=0,count=3"));
    QVERIFY(!rig.session->verify(imageAt(0x08000000, QByteArray::fromHex("010203"))));
    QCOMPARE(rig.session->lastError, QStringLiteral("Đọc lại tại 0x08000000 thất bại: Read Memory bị từ chối - chip "
                                                    "có thể đang bật Readout Protection (RDP)"));
    rig.board.clearFaults();
    // Two silent answers leave the third attempt, which succeeds. This also shows that verify
    // repeats a read after a time-out.
    rig.board.addFault(fault("silence,cmd=0x11,stage=3,count=2"));
    QVERIFY(rig.session->verify(imageAt(0x08000000, QByteArray::fromHex("010203"))));
}

// An empty image must not count as verified merely because no byte differs. The session is
// connected, so the error can only concern the image.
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
    rig.board.loadFlash(counting(600));
    QVERIFY(rig.connect());
    rig.clearRecords();
    // Old contents show that read() replaces the buffer instead of appending to it.
    QByteArray out("stale");
    QVERIFY(rig.session->read(0x08000000, 600, out));
    QCOMPARE(out, counting(600));
    // One read for the connect, then 600 = 256 + 256 + 88 in three blocks.
    QCOMPARE(rig.board.commandCount(0x11), 1 + 3);
    QCOMPARE(rig.doneValues(QStringLiteral("Đọc")), (QList<qint64>{256, 512, 600}));
    // Reading nothing is a success and leaves the buffer empty, not with the 600 bytes from
    // before.
    QVERIFY(rig.session->read(0x08000000, 0, out));
    QVERIFY(out.isEmpty());

    rig.board.addFault(fault("short,cmd=0x11,stage=3,value=10"));
    QVERIFY(!rig.session->read(0x08000100, 64, out));
    QCOMPARE(rig.session->lastError, QStringLiteral("Read Memory: nhận 10/64 byte tại 0x08000100"));
}

void TestUartSession::readRefusedByProtection()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.board.setReadoutProtected(true);
    QByteArray out;
    QVERIFY(!rig.session->read(0x08000000, 16, out));
    QCOMPARE(rig.session->lastError,
             QStringLiteral("Read Memory bị từ chối - chip có thể đang bật Readout Protection (RDP)"));
    QVERIFY(rig.session->isConnected());
}

// 0xFFFFFFF0 + 0x100 goes past the 32-bit address space. The request is refused before a byte is
// sent, as the empty transcript shows.
void TestUartSession::readRefusesWrapAround()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.clearRecords();
    QByteArray out;
    QVERIFY(!rig.session->read(0xFFFFFFF0, 0x100, out));
    QCOMPARE(rig.session->lastError, QStringLiteral("Vùng đọc vượt quá địa chỉ 0xFFFFFFFF: 0xFFFFFFF0 + 256 byte"));
    QVERIFY(rig.board.transcript().hostBytes().isEmpty());
}

void TestUartSession::cancelAtEachPhase_data()
{
    QTest::addColumn<QString>("phase");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("error");
    // A cancelled write adds that the flash is left half written; the other phases give the plain
    // cancel text.
    QTest::newRow("write") << "write" << 0x31 << kCancelled + QStringLiteral(" - flash đang ở trạng thái DỞ DANG");
    QTest::newRow("verify") << "verify" << 0x11 << kCancelled;
    QTest::newRow("read") << "read" << 0x11 << kCancelled;
    QTest::newRow("erase") << "erase" << 0x43 << kCancelled;
}

void TestUartSession::cancelAtEachPhase()
{
    QFETCH(QString, phase);
    QFETCH(int, code);
    QFETCH(QString, error);
    Rig rig;
    const MemoryImage image = imageAt(0x08000000, QByteArray(128 * 1024, 'x'));
    // The flash matches the image, so that verify runs into the cancel and not into a mismatch.
    rig.board.loadFlash(QByteArray(128 * 1024, 'x'));
    QVERIFY(rig.connect());
    // The connect has already used Read Memory once, so the test works with the difference.
    const int before = rig.board.commandCount(code);
    // The user presses Cancel while the second step is under way.
    rig.onProgress = [&](qint64, qint64, const QString &) {
        // For write, verify and read the second report follows the second block. Erase reports 0
        // before the first batch and 32 before the second; the batch just announced is still sent,
        // so two commands are expected here too.
        if (rig.progress.size() == 2)
            rig.cancel = true;
    };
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
    // Write, verify and read report after each step, erase before each batch.
    QCOMPARE(rig.board.commandCount(code) - before, 2);
    QVERIFY(rig.session->isConnected());
}

// After a successful Go the chip runs the application and no bootloader is left to talk to, so the
// session closes and runApp() finds no open port. If the chip refuses the address, the bootloader
// is still listening and the session stays connected.
void TestUartSession::goDisconnects()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.clearRecords();
    QVERIFY(rig.session->go(0x08000000));
    QCOMPARE(rig.texts(1), QStringList{"Go -> 0x08000000"});
    QCOMPARE(rig.board.mode(), SimStm32Board::Mode::Application);
    QCOMPARE(rig.board.jumpAddress(), 0x08000000u);
    QVERIFY(!rig.session->isConnected());
    QVERIFY(!rig.session->runApp());
    QCOMPARE(rig.session->lastError, QStringLiteral("Cổng chưa mở"));

    Rig refused;
    QVERIFY(refused.connect());
    QVERIFY(!refused.session->go(0x40000000));
    QCOMPARE(refused.session->lastError, QStringLiteral("Lệnh Go thất bại: Bootloader trả NACK (địa chỉ)"));
    QVERIFY(refused.session->isConnected());
}

void TestUartSession::runAppStartsApplication()
{
    Rig empty;
    QVERIFY(empty.connect());
    // Without an exit sequence there is nothing to play on the control lines. The session refuses
    // and stays connected, so the user can still use Go.
    QVERIFY(!empty.session->runApp());
    QCOMPARE(empty.session->lastError, QStringLiteral("Chưa cấu hình chuỗi reset exit (dùng preset "
                                                      "'direct'/'inverted', hoặc lệnh 'go')"));
    QVERIFY(empty.session->isConnected());

    Rig rig;
    ConnectOptions options;
    options.exitSequence = QStringLiteral("rts=1,dtr=1,dtr=0");
    QVERIFY(rig.connect(options));
    rig.clearRecords();
    QVERIFY(rig.session->runApp());
    QCOMPARE(rig.texts(1), QStringList{"Reset chạy app: rts=1,dtr=1,dtr=0"});
    QCOMPARE(rig.board.mode(), SimStm32Board::Mode::Application);
    // The application has taken over from the bootloader, so the session ends and closes the port,
    // as it does after Go.
    QVERIFY(!rig.session->isConnected());
    QVERIFY(!rig.port->isOpen());
}

// Starting the application this way depends entirely on DTR and RTS, so missing control lines are
// an error here. The chip remains in its bootloader and the session remains usable.
void TestUartSession::runAppFailsWithoutControlLines()
{
    Rig rig;
    rig.tweak = [](SimSerialTransport &t) { t.setModemLines(false); };
    ConnectOptions options;
    options.exitSequence = QStringLiteral("rts=1,dtr=1,w1,dtr=0");
    QVERIFY(rig.connect(options));
    QVERIFY(!rig.session->runApp());
    QCOMPARE(rig.session->lastError, QStringLiteral("Không điều khiển được DTR/RTS trên cổng này"));
    QCOMPARE(rig.board.mode(), SimStm32Board::Mode::Bootloader);
    QVERIFY(rig.session->isConnected());
}

void TestUartSession::unprotectRead()
{
    Rig rig;
    // Set before connecting this time, so the flash size read is refused and the connect falls
    // back to 128 KB with a warning.
    rig.board.setReadoutProtected(true);
    rig.board.loadFlash(QByteArray(4096, char(0x42)));
    QVERIFY(rig.connect());
    QCOMPARE(rig.texts(2), QStringList{"Không đọc được thanh ghi flash size (Read Memory bị từ chối - chip có thể "
                                       "đang bật Readout Protection (RDP)) - dùng 128 KB"});
    rig.clearRecords();
    QVERIFY2(rig.session->unprotectRead(), qPrintable(rig.session->lastError));
    QCOMPARE(rig.texts(2), QStringList{"Readout Unprotect: TOÀN BỘ flash sẽ bị xóa"});
    QCOMPARE(rig.texts(1), QStringList{"Đã gỡ RDP, chip đang reset..."});
    QVERIFY(!rig.board.readoutProtected());
    // Removing the protection erases the whole flash, including the 4096 bytes loaded above.
    QCOMPARE(rig.board.flash(), QByteArray(128 * 1024, char(0xFF)));
    QByteArray out;
    // Works without a new connect(), because unprotectRead() synchronises again after the chip's
    // reset.
    QVERIFY(rig.session->read(0x08000000, 4, out));
    QCOMPARE(rig.board.commandCount(0x00), 2); // Get again after the reset

    rig.board.addFault(fault("nack,cmd=0x92,stage=0"));
    QVERIFY(!rig.session->unprotectRead());
    QCOMPARE(rig.session->lastError, QStringLiteral("Bootloader trả NACK (lệnh)"));
}

// The same write is refused before and accepted after the protection is removed, on one session:
// unprotectWrite() itself brings the connection back after the chip's reset.
void TestUartSession::unprotectWrite()
{
    Rig rig;
    rig.board.setWriteProtected(true);
    QVERIFY(rig.connect());
    QVERIFY(!rig.session->write(imageAt(0x08000000, "abcd")));
    rig.clearRecords();
    QVERIFY(rig.session->unprotectWrite());
    QCOMPARE(rig.texts(1), QStringList{"Đã gỡ write protection, chip đang reset..."});
    QVERIFY(!rig.board.writeProtected());
    QVERIFY(rig.session->write(imageAt(0x08000000, "abcd")));
    QVERIFY(rig.session->isConnected());
}

void TestUartSession::resyncFailureAfterReset()
{
    Rig rig;
    QVERIFY(rig.connect());
    // Added after connecting, so the first synchronisation works and the one after the reset goes
    // unanswered. With count=0 the fault lasts through all ten sync bytes counted below.
    rig.board.addFault(fault("silence,cmd=0x7F,count=0"));
    rig.clearRecords();
    QVERIFY(!rig.session->unprotectWrite());
    QCOMPARE(rig.session->lastError, QStringLiteral("Không đồng bộ lại được sau khi chip reset: ") + kNoSync);
    // Synchronising again after a reset makes ten attempts, twice as many as a connect does by
    // default.
    QCOMPARE(rig.board.transcript().hostBytes().count(char(0x7F)), 10);
    // Unlike a failed connect, a failed synchronisation after the reset leaves the session
    // connected.
    QVERIFY(rig.session->isConnected());
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc file has to be
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestUartSession)
#include "tst_uartsession.moc"
