// The device commands against a recording fake back-end: argument checks and
// limits, the order of back-end calls, results, messages, connection reports
// and cancellation.

#include "CommandEngine.h"
#include "FakeBackend.h"
#include "FileFaults.h"
#include "FlashBackend.h"
#include "IntelHex.h"
#include "SignalLog.h"
#include "SimEspBoard.h"
#include "SimSerialTransport.h"
#include "SimStm32Board.h"
#include "TestFiles.h"
#include "Util.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

// The state of the fake while connected, as SignalLog prints it: flag 1, the kind of link, the
// chip text, the flash base and the size in KB.
const QString kConnected = QStringLiteral("connectionChanged\t1\tUART\tFake STM32F103 (64 KB)\t0x08000000\t64");
const QString kDisconnected = QStringLiteral("connectionChanged\t0\t\t\t0x00000000\t0");

// An engine with a fake back-end attached and the attach calls forgotten.
struct Rig {
    CommandEngine engine;
    FakeBackend *fake = nullptr;
    SignalLog log{&engine};

    // Pass false for a back-end that is attached but has no chip. That is a different state from
    // having no back-end, and the commands react to it in different ways, as the "not connected"
    // rows show.
    explicit Rig(bool connected = true)
    {
        auto backend = std::make_unique<FakeBackend>();
        fake = backend.get();
        fake->connected = connected;
        engine.attach(std::move(backend));
        fake->calls.clear();
    }
    // Each named operation fails with "<operation> failed".
    void failing(const QStringList &operations)
    {
        // The key is the bare operation name, such as "eraseRange", without the address and length
        // that the recorded call carries.
        for (const QString &op : operations)
            fake->failures.insert(op, op + QStringLiteral(" failed"));
    }
};

// An engine whose "connect esp32 sim" and "connect sim" reach simulated
// boards in process, on transports with a virtual clock.
struct SimRig {
    SimEspBoard esp;
    SimStm32Board stm32;
    CommandEngine engine;
    SignalLog log{&engine};

    SimRig()
    {
        engine.espTransportFactory = [this] { return transportOn(&esp); };
        engine.uartTransportFactory = [this] { return transportOn(&stm32); };
    }
    static std::unique_ptr<ISerialTransport> transportOn(SimDevice *device)
    {
        auto transport = std::make_unique<SimSerialTransport>(device);
        transport->setVirtualTime(true);
        return transport;
    }
};

QByteArray noise(int size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(gen.bounded(256));
    return bytes;
}

// A file that cannot be opened yields "<missing>" and not an empty array, so a comparison can tell
// it from an empty file and the failure output says what happened.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestDeviceCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void command_data();
    void command();
    void cancelled_data();
    void cancelled();
    void lostLinkIsReported();
    void dumpLogsAndEmits_data();
    void dumpLogsAndEmits();
    void readWritesRawFile();
    void readReplacesExistingFile();
    void readFailureLeavesFileAlone_data();
    void readFailureLeavesFileAlone();
    void readUnwritablePath();
    void readKeepsOldFileWhenWriteFails();
    void readOntoAFullDisk_data();
    void readOntoAFullDisk();
    void readRefusesATargetThatIsNotARegularFile_data();
    void readRefusesATargetThatIsNotARegularFile();
    void readWritesIntelHex();
    void loadedImageIsUsedAndKept();
    void flashAndReadBackThroughSimulatedBoard();
    void lateAnswerNeverAnswersALaterRequest_data();
    void lateAnswerNeverAnswersALaterRequest();
    void vanishedAdapterEndsTheConnection_data();
    void vanishedAdapterEndsTheConnection();

private:
    // Shared by the tests and removed with the test object. File names have to differ between
    // tests that expect a file to be absent.
    QTemporaryDir dir;
    QString binPath;
};

void TestDeviceCommands::initTestCase()
{
    // Qt Test runs this function before the others, so binPath and the current folder are set when
    // the first row executes.
    QVERIFY(dir.isValid());
    // Relative output names of the cases land here, never in the source tree.
    QDir::setCurrent(dir.path());
    binPath = dir.filePath(QStringLiteral("app.bin"));
    QFile file(binPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The length is given because the data starts with a zero byte, which would end a C string at
    // once. The space after \x08 is needed too: the "f" that follows is a hex digit and would
    // otherwise be read as part of the escape. Eight bytes plus sixteen characters make 24.
    file.write(QByteArray("\x00\x50\x00\x20\x31\x01\x00\x08 firmware bytes!", 24));
}

void TestDeviceCommands::command_data()
{
    // Each row gives a command line, the state of the fake and the operations that fail in it,
    // followed by what must be seen. An empty calls list means that the command was stopped before
    // it reached the back-end.
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("connection");

    const QStringList none;
    const QString notConnected = QStringLiteral("3\t") + FlashBackend::notConnectedText();
    const QString eraseUsage = QStringLiteral("2\tCú pháp: erase [auto|mass|<địa_chỉ> <độ_dài>]");
    const QString goUsage = QStringLiteral("2\tCú pháp: go [địa_chỉ]");
    const QString unprotectUsage = QStringLiteral("2\tCú pháp: unprotect read|write");
    const QString dumpUsage = QStringLiteral("2\tCú pháp: dump <địa_chỉ> <độ_dài>");
    const QString readUsage = QStringLiteral("2\tCú pháp: read <địa_chỉ> <độ_dài> <out.bin|out.hex>");

    // "info" is answered without a recorded operation. When there is no chip it fails with 2 and a
    // shorter text than the one the back-end uses for its operations.
    QTest::newRow("info") << "info" << true << none << none << 0 << QStringList{"5\tFake STM32F103 (64 KB)"}
                          << none;
    QTest::newRow("info not connected") << "info" << false << none << none << 2
                                        << QStringList{"3\tChưa kết nối"} << none;

    // The "-" in the recorded call stands for no image, where "erase auto" shows an address and a
    // size. A mass erase needs no firmware to be loaded.
    QTest::newRow("erase mass") << "erase mass" << true << none << QStringList{"erase mass -"} << 0 << none
                                << none;
    QTest::newRow("erase all") << "erase ALL" << true << none << QStringList{"erase mass -"} << 0 << none << none;
    // A bare "erase" means auto, which takes the range from the loaded image. With nothing loaded
    // there is no range, so it is refused before the back-end is called.
    QTest::newRow("erase auto without image")
        << "erase" << true << none << none << 1
        << QStringList{"3\t'erase auto' cần firmware đã load (hoặc dùng 'erase mass')", eraseUsage} << none;
    // The K suffix multiplies by 1024, so 2K becomes 2048.
    QTest::newRow("erase range") << "erase 0x08000000 2K" << true << none
                                 << QStringList{"eraseRange 0x08000000 2048"} << 0 << none << none;
    // The last valid range: 0xFFFFFFFF + 1 is exactly 2^32, the end of the address space. The sum
    // does not fit in 32 bits, so a check done in quint32 would wrap to 0. Two bytes from the same
    // address, further down, are refused.
    QTest::newRow("erase last byte") << "erase 0xFFFFFFFF 1" << true << none
                                     << QStringList{"eraseRange 0xFFFFFFFF 1"} << 0 << none << none;
    // The largest length that fits in 32 bits. Starting at 0 it ends at 0xFFFFFFFE, so it stays
    // inside the space.
    QTest::newRow("erase whole space") << "erase 0 0xFFFFFFFF" << true << none
                                       << QStringList{"eraseRange 0x00000000 4294967295"} << 0 << none << none;
    QTest::newRow("erase zero length") << "erase 0x08000000 0" << true << none << none << 1
                                       << QStringList{eraseUsage} << none;
    QTest::newRow("erase past the top") << "erase 0xFFFFFFFF 2" << true << none << none << 1
                                        << QStringList{eraseUsage} << none;
    // 0x100000000 needs 33 bits. Cut down to 32 it would become address 0, so it has to be refused
    // and not truncated.
    QTest::newRow("erase address too large") << "erase 0x100000000 1" << true << none << none << 1
                                             << QStringList{eraseUsage} << none;
    QTest::newRow("erase without length") << "erase 0x08000000" << true << none << none << 1
                                          << QStringList{eraseUsage} << none;
    // The call is recorded even though it fails. The fake stays connected here, so there is no
    // connection report.
    QTest::newRow("erase failure") << "erase mass" << true << QStringList{"erase"} << QStringList{"erase mass -"}
                                   << 3 << QStringList{"3\terase failed"} << none;
    // The engine passes the erase on and the back-end refuses it, hence result 3. Since the link
    // is down after that failure, the state is reported as well, in contrast to the row above.
    QTest::newRow("erase not connected") << "erase mass" << false << none << QStringList{"erase mass -"} << 3
                                         << QStringList{notConnected} << QStringList{kDisconnected};

    // Without an address the start of the chip's flash is used. Starting the application may end
    // the link, so the state is reported after a success even when, as here, it has not changed.
    QTest::newRow("go to flash base") << "go" << true << none << QStringList{"go 0x08000000"} << 0 << none
                                      << QStringList{kConnected};
    QTest::newRow("go to address") << "go 0x1FFF0000" << true << none << QStringList{"go 0x1FFF0000"} << 0
                                   << none << QStringList{kConnected};
    QTest::newRow("go bad address") << "go 0x100000000" << true << none << none << 1 << QStringList{goUsage}
                                    << none;
    QTest::newRow("go not a number") << "go start" << true << none << none << 1 << QStringList{goUsage} << none;
    // Nothing was started and the link is still up, so there is no report.
    QTest::newRow("go failure") << "go" << true << QStringList{"go"} << QStringList{"go 0x08000000"} << 3
                                << QStringList{"3\tgo failed"} << none;
    QTest::newRow("go not connected") << "go" << false << none << QStringList{"go 0x08000000"} << 3
                                      << QStringList{notConnected} << QStringList{kDisconnected};

    // "run" takes no arguments and does not complain about extra ones. It asks for runApp, which
    // is a separate back-end operation from "go" and gets no address.
    QTest::newRow("run ignores arguments") << "run now --fast" << true << none << QStringList{"runApp"} << 0
                                           << none << QStringList{kConnected};
    QTest::newRow("run failure") << "run" << true << QStringList{"runApp"} << QStringList{"runApp"} << 3
                                 << QStringList{"3\trunApp failed"} << none;

    QTest::newRow("unprotect read") << "unprotect READ" << true << none << QStringList{"unprotectRead"} << 0
                                    << none << none;
    QTest::newRow("unprotect write") << "unprotect write" << true << none << QStringList{"unprotectWrite"} << 0
                                     << none << none;
    QTest::newRow("unprotect without word") << "unprotect" << true << none << none << 1
                                            << QStringList{unprotectUsage} << none;
    // Removing protection is not guessed at: a missing or unknown word reaches no back-end
    // operation.
    QTest::newRow("unprotect all") << "unprotect all" << true << none << none << 1
                                   << QStringList{unprotectUsage} << none;
    QTest::newRow("unprotect failure") << "unprotect write" << true << QStringList{"unprotectWrite"}
                                       << QStringList{"unprotectWrite"} << 3
                                       << QStringList{"3\tunprotectWrite failed"} << none;

    // One byte above the limit of 0x100000, which is 1 MiB. dumpLogsAndEmits covers the limit
    // itself.
    QTest::newRow("dump too long") << "dump 0 0x100001" << true << none << none << 1 << QStringList{dumpUsage}
                                   << none;
    QTest::newRow("dump zero length") << "dump 0 0" << true << none << none << 1 << QStringList{dumpUsage}
                                      << none;
    // Sixteen bytes are left above 0xFFFFFFF0 and 256 are requested, so the range would run past
    // 2^32.
    QTest::newRow("dump past the top") << "dump 0xFFFFFFF0 0x100" << true << none << none << 1
                                       << QStringList{dumpUsage} << none;
    QTest::newRow("dump without length") << "dump 0x20000000" << true << none << none << 1
                                         << QStringList{dumpUsage} << none;
    QTest::newRow("dump failure") << "dump 0x20000000 16" << true << QStringList{"read"}
                                  << QStringList{"read 0x20000000 16"} << 3 << QStringList{"3\tread failed"}
                                  << none;

    // One byte more than 16 MiB. "read" writes to a file and so allows far more than "dump".
    QTest::newRow("read too long") << "read 0x08000000 0x1000001 x.bin" << true << none << none << 1
                                   << QStringList{readUsage} << none;
    QTest::newRow("read past the top") << "read 0xFFFFFFFF 2 x.bin" << true << none << none << 1
                                       << QStringList{readUsage} << none;
    QTest::newRow("read without file") << "read 0x08000000 16" << true << none << none << 1
                                       << QStringList{readUsage} << none;
    QTest::newRow("read bad length") << "read 0x08000000 lots x.bin" << true << none << none << 1
                                     << QStringList{readUsage} << none;

    // %BIN% is a 24-byte app.bin; without an address it goes to 0x08000000.
    const QString defaultNote = QStringLiteral("1\tFile .bin không có địa chỉ - dùng mặc định 0x08000000");
    // The end of the range is inclusive: 24 bytes from 0x08000000 finish at 0x08000000 + 23 =
    // 0x08000017.
    const QString binLoaded = QStringLiteral("1\tapp.bin: 1 segment, 24 byte, vùng 0x08000000..0x08000017");
    const QString noFirmware =
        QStringLiteral("3\tChưa có firmware - truyền đường dẫn file hoặc dùng 'load <file>' trước");
    const QString flashUsage = QStringLiteral(
        "2\tCú pháp: flash [file [địa_chỉ]] [--erase auto|mass|none] [--no-verify] [--go | --run]");
    const QString succeeded = QStringLiteral("1\tNẠP THÀNH CÔNG");
    // The order matters: flash memory has to be erased before it is written, and the comparison
    // makes sense after the write. The failure rows below cut this list short to show where the
    // command stopped.
    const QStringList flashCalls{"erase auto 0x08000000 24", "write 0x08000000 24", "verify 0x08000000 24"};

    QTest::newRow("flash") << "flash %BIN%" << true << none << flashCalls << 0
                           << QStringList{defaultNote, binLoaded, succeeded} << none;
    // An address on the command line makes the note about the default address disappear. It moves
    // all steps to 0x08004000, and --no-verify removes the third call.
    QTest::newRow("flash mass, no verify, run")
        << "flash %BIN% 0x08004000 --erase MASS --no-verify --run" << true << none
        << QStringList{"erase mass 0x08004000 24", "write 0x08004000 24", "runApp"} << 0
        << QStringList{"1\tapp.bin: 1 segment, 24 byte, vùng 0x08004000..0x08004017", succeeded}
        << QStringList{kConnected};
    // The option value may also follow an equals sign. The erase step is still called with mode
    // "none", which leaves it to the back-end to do nothing.
    QTest::newRow("flash without erasing") << "flash %BIN% --erase=None" << true << none
                                           << QStringList{"erase none 0x08000000 24", "write 0x08000000 24",
                                                          "verify 0x08000000 24"}
                                           << 0 << QStringList{defaultNote, binLoaded, succeeded} << none;
    // Both options are accepted together, and "go" is used whichever comes first. runApp must then
    // be absent from the calls.
    QTest::newRow("flash go wins over run") << "flash %BIN% --run --go" << true << none
                                            << flashCalls + QStringList{"go 0x08000000"} << 0
                                            << QStringList{defaultNote, binLoaded, succeeded}
                                            << QStringList{kConnected};
    // The file is loaded before the option value is judged, so the two load messages precede the
    // error. The chip is not touched.
    QTest::newRow("flash bad erase mode")
        << "flash %BIN% --erase full" << true << none << none << 1
        << QStringList{defaultNote, binLoaded, "3\t--erase phải là auto|mass|none", flashUsage} << none;
    // "flash" checks the connection itself before its first step and returns 2 with its own text.
    // "write" and "verify" leave that to the back-end, so their rows show 3 and 4, a recorded call
    // and a connection report.
    QTest::newRow("flash not connected")
        << "flash %BIN%" << false << none << none << 2
        << QStringList{defaultNote, binLoaded, "3\tChưa kết nối chip (connect <port> [baud])"} << none;
    QTest::newRow("flash without image") << "flash --erase mass" << true << none << none << 1
                                         << QStringList{noFirmware, flashUsage} << none;
    // The reason comes from the system and varies, so the list stays empty and command() checks
    // the number of messages for result 5.
    QTest::newRow("flash missing file") << "flash /nonexistent/fw.hex" << true << none << none << 5
                                        << QStringList() << none;
    // mid(0, 1) keeps the erase alone: a failed step ends the command and the later ones must not
    // run. The write row keeps two calls in the same way.
    QTest::newRow("flash erase fails") << "flash %BIN%" << true << QStringList{"erase"} << flashCalls.mid(0, 1)
                                       << 3 << QStringList{defaultNote, binLoaded, "3\terase failed"} << none;
    QTest::newRow("flash write fails") << "flash %BIN%" << true << QStringList{"write"} << flashCalls.mid(0, 2)
                                       << 3 << QStringList{defaultNote, binLoaded, "3\twrite failed"} << none;
    // A mismatch has its own result, 4, and --go is not carried out, so firmware that does not
    // match is not started.
    QTest::newRow("flash verify mismatch") << "flash %BIN% --go" << true << QStringList{"verify"} << flashCalls
                                           << 4 << QStringList{defaultNote, binLoaded, "3\tverify failed"}
                                           << none;
    // All three steps went through, yet the success message is missing, because it covers starting
    // the application too.
    QTest::newRow("flash go fails") << "flash %BIN% --go" << true << QStringList{"go"}
                                    << flashCalls + QStringList{"go 0x08000000"} << 3
                                    << QStringList{defaultNote, binLoaded, "3\tgo failed"} << none;
    QTest::newRow("flash run fails") << "flash %BIN% --run" << true << QStringList{"runApp"}
                                     << flashCalls + QStringList{"runApp"} << 3
                                     << QStringList{defaultNote, binLoaded, "3\trunApp failed"} << none;

    // "write" neither erases nor verifies, and it prints no success message of its own.
    QTest::newRow("write") << "write %BIN%" << true << none << QStringList{"write 0x08000000 24"} << 0
                           << QStringList{defaultNote, binLoaded} << none;
    QTest::newRow("write without image") << "write" << true << none << none << 1
                                         << QStringList{noFirmware, "2\tCú pháp: write [file [địa_chỉ]]"} << none;
    QTest::newRow("write failure") << "write %BIN%" << true << QStringList{"write"}
                                   << QStringList{"write 0x08000000 24"} << 3
                                   << QStringList{defaultNote, binLoaded, "3\twrite failed"} << none;
    QTest::newRow("write not connected") << "write %BIN%" << false << none << QStringList{"write 0x08000000 24"}
                                         << 3 << QStringList{defaultNote, binLoaded, notConnected}
                                         << QStringList{kDisconnected};

    // The address equals the default one, but since it was typed there is no note about a default.
    QTest::newRow("verify at address") << "verify %BIN% 0x08000000" << true << none
                                       << QStringList{"verify 0x08000000 24"} << 0 << QStringList{binLoaded}
                                       << none;
    QTest::newRow("verify mismatch") << "verify %BIN%" << true << QStringList{"verify"}
                                     << QStringList{"verify 0x08000000 24"} << 4
                                     << QStringList{defaultNote, binLoaded, "3\tverify failed"} << none;
    // The result follows the command and not the cause: "verify" gives 4 for a missing link as
    // well as for a mismatch.
    QTest::newRow("verify not connected") << "verify %BIN%" << false << none
                                          << QStringList{"verify 0x08000000 24"} << 4
                                          << QStringList{defaultNote, binLoaded, notConnected}
                                          << QStringList{kDisconnected};
}

void TestDeviceCommands::command()
{
    QFETCH(QString, line);
    QFETCH(bool, connected);
    QFETCH(QStringList, failing);
    QFETCH(QStringList, calls);
    QFETCH(int, result);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, connection);

    Rig rig(connected);
    rig.failing(failing);
    // The rows are built before the path can be written into them as a constant, so %BIN% is
    // filled in here. QFETCH made a local copy, so replace() leaves the table unchanged.
    QCOMPARE(rig.engine.execute(line.replace(QLatin1String("%BIN%"), binPath)), result);
    QCOMPARE(rig.fake->calls, calls);
    if (result == 5)
        QCOMPARE(rig.log.messages().size(), 1);
    else
        QCOMPARE(rig.log.messages(), messages);
    QCOMPARE(rig.log.only(QStringLiteral("connectionChanged")), connection);
}

void TestDeviceCommands::cancelled_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("operation");
    // True makes the operation fail with an empty text, which leaves the engine to supply the
    // wording.
    QTest::addColumn<bool>("silentFailure");
    QTest::addColumn<QString>("message");

    const QString byUser = QStringLiteral("2\t") + FlashBackend::cancelledText();
    // With silentFailure false no failure is set up, so raising the flag must be enough to end the
    // operation with the back-end's own cancel text.
    QTest::newRow("erase") << "erase mass" << "erase" << false << byUser;
    QTest::newRow("erase range") << "erase 0x08000000 1K" << "eraseRange" << false << byUser;
    QTest::newRow("dump") << "dump 0x20000000 64" << "read" << false << byUser;
    QTest::newRow("read") << "read 0x08000000 64 cancelled.bin" << "read" << false << byUser;
    QTest::newRow("go") << "go" << "go" << false << byUser;
    QTest::newRow("unprotect") << "unprotect read" << "unprotectRead" << false << byUser;
    QTest::newRow("verify") << "verify %BIN% 0x08000000" << "verify" << false << byUser;
    // A cancelled verify must give 6. Checked in the wrong order it would look like a mismatch and
    // give 4.
    QTest::newRow("verify step of flash") << "flash %BIN% 0x08000000" << "verify" << false << byUser;
    QTest::newRow("failure without text") << "run" << "runApp" << true << QStringLiteral("2\tĐã hủy");
}

void TestDeviceCommands::cancelled()
{
    QFETCH(QString, line);
    QFETCH(QString, operation);
    QFETCH(bool, silentFailure);
    QFETCH(QString, message);

    Rig rig;
    CommandEngine *engine = &rig.engine;
    // The flag is raised when the named operation begins, which imitates a user who cancels in the
    // middle of a command. Steps before it, such as erase and write in the "flash" row, run
    // undisturbed.
    rig.fake->onCall = [engine, operation](FakeBackend &, const QString &op) {
        if (op == operation)
            engine->cancelFlag = true;
    };
    if (silentFailure)
        rig.fake->failures.insert(operation, QString());
    QCOMPARE(rig.engine.execute(line.replace(QLatin1String("%BIN%"), binPath)), 6);
    // Rows that load a file also log level 1 messages. Filtering for warnings and errors leaves
    // the cancel message, which has to be there exactly once.
    QCOMPARE(rig.log.messages().filter(QRegularExpression(QStringLiteral("^[23]\t"))), QStringList{message});
    // Data from an interrupted read must reach neither the front end nor the disk.
    QVERIFY(rig.log.only(QStringLiteral("memoryRead")).isEmpty());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("cancelled.bin"))));
}

void TestDeviceCommands::lostLinkIsReported()
{
    // A failure that dropped the link shows the chip as gone.
    Rig rig;
    // The fake gives up its link together with the failure, so the engine has to look at the state
    // after the call and not at the one before it.
    rig.fake->dropLinkOnFailure = true;
    rig.failing({QStringLiteral("eraseRange")});
    QCOMPARE(rig.engine.execute(QStringLiteral("erase 0x08000000 1")), 3);
    QCOMPARE(rig.log.messages(), QStringList{"3\teraseRange failed"});
    QCOMPARE(rig.log.only(QStringLiteral("connectionChanged")), QStringList{kDisconnected});

    // "go" that releases the link announces the new state too.
    Rig uart;
    // The command succeeds here and the link is gone all the same. The report therefore has to
    // carry the state after the start.
    uart.fake->startReleasesLink = true;
    QCOMPARE(uart.engine.execute(QStringLiteral("go")), 0);
    QCOMPARE(uart.log.only(QStringLiteral("connectionChanged")), QStringList{kDisconnected});
}

void TestDeviceCommands::dumpLogsAndEmits_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("dumpLines");

    QTest::newRow("one line") << "0x20000000" << 16 << 1;
    // A line shows 16 bytes, so 4096 bytes make 256 lines. One byte more and the listing is left
    // out completely instead of being cut.
    QTest::newRow("largest logged") << "0x20000000" << 4096 << 256;
    QTest::newRow("too long to log") << "0x20000000" << 4097 << 0;
    // 0xFFFFFFF0 + 16 is exactly 2^32, so the last line may end at the top of the space.
    QTest::newRow("ends at the top") << "0xFFFFFFF0" << 16 << 1;
    QTest::newRow("largest") << "0" << 0x100000 << 0;
}

void TestDeviceCommands::dumpLogsAndEmits()
{
    QFETCH(QString, address);
    QFETCH(int, length);
    QFETCH(int, dumpLines);

    Rig rig;
    const quint32 start = quint32(util::parseNumber(address).value());
    QCOMPARE(rig.engine.execute(QStringLiteral("dump %1 %2").arg(address).arg(length)), 0);
    const QStringList messages = rig.log.messages();
    QCOMPARE(messages.first(),
             QStringLiteral("1\tĐã đọc %1 byte từ %2").arg(QString::number(length), util::hex32(start)));
    // The listing is optional, while the memoryRead signal checked at the end carries the data for
    // all lengths.
    if (dumpLines == 0) {
        QCOMPARE(messages.size(), 1);
    } else {
        QCOMPARE(messages.size(), 2);
        QVERIFY(messages.at(1).startsWith(QLatin1String("5\t")));
        // The log shows line breaks as a backslash and an n, so that pair is the separator. The
        // row count also proves that no line break follows the last row, since that would add an
        // empty one.
        const QStringList rows = messages.at(1).mid(2).split(QLatin1String("\\n"));
        QCOMPARE(rows.size(), dumpLines);
        // A row starts with its address as eight upper-case digits without 0x, so address 0
        // appears as 00000000.
        QVERIFY(rows.first().startsWith(QString::number(start, 16).toUpper().rightJustified(8, QLatin1Char('0'))));
    }
    const QByteArray expected = FakeBackend::bytesAt(start, quint32(length));
    QCOMPARE(rig.log.only(QStringLiteral("memoryRead")),
             QStringList{QStringLiteral("memoryRead\t%1\t%2").arg(util::hex32(start), QString::fromLatin1(expected.toHex()))});
}

void TestDeviceCommands::readWritesRawFile()
{
    Rig rig;
    const QString path = dir.filePath(QStringLiteral("dump.bin"));
    // The path is quoted here and left bare in the next test, so both ways of writing it are
    // covered.
    QCOMPARE(rig.engine.execute(QStringLiteral("read 0x08000000 64K \"%1\"").arg(path)), 0);
    QCOMPARE(rig.fake->calls, QStringList{"read 0x08000000 65536"});
    // bytesAt() derives the expected bytes from the address and the length, so the file can be
    // checked without keeping a copy of what the fake returned.
    QCOMPARE(readAll(path), FakeBackend::bytesAt(0x08000000, 65536));
    QCOMPARE(rig.log.messages(), QStringList{QStringLiteral("1\tĐã lưu 65536 byte vào %1").arg(path)});
}

void TestDeviceCommands::readReplacesExistingFile()
{
    Rig rig;
    const QString path = dir.filePath(QStringLiteral("old.bin"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // The old content is longer than the new: 100 bytes against 16. Overwriting in place without
    // truncation would leave 84 old bytes behind.
    old.write(QByteArray(100, 'x'));
    old.close();
    QCOMPARE(rig.engine.execute(QStringLiteral("read 0xFFFFFFF0 16 ") + path), 0);
    QCOMPARE(readAll(path), FakeBackend::bytesAt(0xFFFFFFF0, 16));
}

void TestDeviceCommands::readFailureLeavesFileAlone_data()
{
    QTest::addColumn<bool>("shortRead");
    QTest::addColumn<QString>("message");

    QTest::newRow("back-end failure") << false << "3\tread failed";
    QTest::newRow("short read reported as success")
        << true << "3\tĐọc từ 0x08000000 trả về 60 byte thay vì 64";
}

void TestDeviceCommands::readFailureLeavesFileAlone()
{
    QFETCH(bool, shortRead);
    QFETCH(QString, message);

    Rig rig;
    // The fake reports success but hands over 64 - 4 = 60 bytes. The engine has to compare the
    // length itself, or a short file would be saved as a complete one.
    if (shortRead)
        rig.fake->readShortBy = 4;
    else
        rig.failing({QStringLiteral("read")});
    const QString kept = dir.filePath(QStringLiteral("kept.bin"));
    QFile file(kept);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("earlier dump");
    file.close();
    const QString fresh = dir.filePath(QStringLiteral("fresh.bin"));

    // One target exists and the other does not. The first must keep its content and the second
    // must not appear, not even as an empty file.
    QCOMPARE(rig.engine.execute(QStringLiteral("read 0x08000000 64 ") + kept), 3);
    QCOMPARE(rig.engine.execute(QStringLiteral("read 0x08000000 64 ") + fresh), 3);
    QCOMPARE(rig.log.messages(), (QStringList{message, message}));
    QCOMPARE(readAll(kept), QByteArray("earlier dump"));
    QVERIFY(!QFile::exists(fresh));
}

void TestDeviceCommands::readUnwritablePath()
{
    // The path is printed as typed, "%2" included.
    Rig rig;
    // The folder does not exist, so the file cannot be created. The "%2" in the name is there
    // because a chained QString::arg() would take it for a placeholder and garble the message.
    const QString path = dir.filePath(QStringLiteral("no such dir/a%2b.bin"));
    QCOMPARE(rig.engine.execute(QStringLiteral("read 0x08000000 16 \"%1\"").arg(path)), 5);
    const QStringList messages = rig.log.messages();
    QCOMPARE(messages.size(), 1);
    const QString prefix = QStringLiteral("3\tKhông ghi được %1: ").arg(path);
    // After the prefix comes the system's reason, whose wording is not fixed, so the test checks
    // that it is not empty.
    QVERIFY2(messages.first().startsWith(prefix) && messages.first().size() > prefix.size(),
             qPrintable(messages.first()));
    QVERIFY(!QFile::exists(path));
}

void TestDeviceCommands::readKeepsOldFileWhenWriteFails()
{
#ifdef Q_OS_UNIX
    // A file-size limit makes the write fail half-way, like a full disk.
    QTemporaryDir out;
    // The folder belongs to this test alone, because the listing at the end must contain nothing
    // but the image.
    const QString path = out.filePath(QStringLiteral("image.bin"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("previous image");
    old.close();

    Rig rig;
    // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is ignored
    // the write returns an error, as it does on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    rlimit limited = saved;
    // Lowering the soft limit and leaving the hard one as it was allows the process to raise it
    // again afterwards. The read asks for 65536 bytes, sixteen times this limit.
    limited.rlim_cur = 4096;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    const int result = rig.engine.execute(QStringLiteral("read 0x08000000 64K ") + path);
    // The limit applies to the whole process, so it is lifted before any QCOMPARE. A failing
    // comparison returns from the function and would leave it in force for the following tests.
    setrlimit(RLIMIT_FSIZE, &saved);

    QCOMPARE(result, 5);
    QVERIFY(rig.log.messages().first().startsWith(QStringLiteral("3\tKhông ghi được %1: ").arg(path)));
    QCOMPARE(readAll(path), QByteArray("previous image"));
    // A temporary file left over from the failed attempt would appear as a second entry.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"image.bin"});
#else
    QSKIP("needs a file-size limit");
#endif
}

void TestDeviceCommands::readOntoAFullDisk_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("length");
    // Files smaller than Qt's write buffer of 16 KiB fail only when it is
    // flushed, which a plain commit did not check.
    QTest::newRow("12 KiB as raw bytes") << "b.bin" << "12K";
    // A record of 16 bytes takes 45 characters with its line end. 4 KiB make 256 records, about
    // 11.5 KB: too much for the 8 KiB disk and still below the write buffer. With 12 KiB there are
    // 768 records, about 34.5 KB, so the buffer overflows during writing.
    QTest::newRow("4 KiB as Intel HEX, 11 KiB of text") << "b.hex" << "4K";
    QTest::newRow("12 KiB as Intel HEX, written at once") << "b.hex" << "12K";
}

void TestDeviceCommands::readOntoAFullDisk()
{
#ifndef Q_OS_LINUX
    QSKIP("needs tmpfs or a file size limit");
#else
    QFETCH(QString, name);
    QFETCH(QString, length);
    FullDisk disk(8 * 1024);
    if (!disk.isTmpfs())
        qInfo("no tmpfs can be mounted here: a file size limit stands in for the full disk");
    const QString path = disk.filePath(name);
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("earlier dump");
    old.close();

    Rig rig;
    int result = 0;
    {
        const auto fault = disk.fault();
        result = rig.engine.execute(QStringLiteral("read 0x08000000 %1 %2").arg(length, path));
    }
    QCOMPARE(result, 5);
    QCOMPARE(rig.log.messages(), QStringList{QStringLiteral("3\tKhông ghi được %1: %2").arg(path, disk.reason())});
    QCOMPARE(readAll(path), QByteArray("earlier dump"));
    QCOMPARE(disk.files(), QStringList{name});
#endif
}

void TestDeviceCommands::readRefusesATargetThatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("node");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("device node") << "device";
}

// Renaming a finished file over the target would replace a device node or a
// FIFO with a plain file; the device node is made in the test's own folder
// so that such a fault harms nothing.
void TestDeviceCommands::readRefusesATargetThatIsNotARegularFile()
{
#ifndef Q_OS_LINUX
    QSKIP("needs FIFOs and device nodes");
#else
    QFETCH(QString, node);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("target.bin"));
    const SpecialTarget target(node, path);
    // Making a device node needs privileges that a test run may lack, so such a row is skipped and
    // not failed.
    if (!target.isMade())
        QSKIP("cannot make the node here (a device node needs root)");

    Rig rig;
    QCOMPARE(rig.engine.execute(QStringLiteral("read 0x08000000 16 ") + path), 5);
    // Opening a FIFO for writing waits until a reader appears. The command has to find out what
    // the target is without opening it, or it could hang here.
    QVERIFY(!target.blockedAnOpen());
    QCOMPARE(rig.log.messages(),
             QStringList{QStringLiteral("3\tKhông ghi được %1: không phải file thường").arg(path)});
    QVERIFY(target.isIntact());
    // QDir leaves FIFOs and device nodes out unless QDir::System is given. Without that flag the
    // list would be empty even with the target in place.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("target.bin")});
#endif
}

void TestDeviceCommands::readWritesIntelHex()
{
    Rig rig;
    const QString path = dir.filePath(QStringLiteral("dump.hex"));
    QCOMPARE(rig.engine.execute(QStringLiteral("read 0x08000000 64K ") + path), 0);
    QCOMPARE(rig.log.messages(), QStringList{QStringLiteral("1\tĐã lưu 65536 byte vào %1").arg(path)});
    // The ending .hex selects the format. The first record sets the upper half of the address to
    // 0x0800, and its checksum is F2 because 02 + 04 + 08 = 0E and 0E + F2 = 100. The next record
    // holds 0x10 bytes at offset 0000.
    QVERIFY(readAll(path).startsWith(":020000040800F2\r\n:10000000"));

    MemoryImage back;
    QString err;
    QVERIFY2(IntelHex::parseFile(path, back, &err), qPrintable(err));
    // The 4096 data records have to join into one segment when read back. 64 KiB fill the offsets
    // 0000 to FFFF exactly, so a single upper address is enough.
    QCOMPARE(back.segments.keys(), QList<quint32>{0x08000000});
    QCOMPARE(back.segments.first(), FakeBackend::bytesAt(0x08000000, 65536));
}

void TestDeviceCommands::loadedImageIsUsedAndKept()
{
    // A file given to "write" works on that file alone; the loaded image stays.
    Rig rig;
    const QString other = dir.filePath(QStringLiteral("other.bin"));
    QFile file(other);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The size of 100 sets this file apart from the 24-byte app.bin, so the recorded calls show
    // which image was used.
    file.write(QByteArray(100, '\x5A'));
    file.close();

    // The first "write" names a file and uses it at the default address. The bare "erase", "write"
    // and "flash" after it must all go back to the loaded image at 0x08001000.
    QCOMPARE(rig.engine.execute(QStringLiteral("load %1 0x08001000; write %2; erase; write; flash --no-verify")
                                    .arg(binPath, other)),
             0);
    QCOMPARE(rig.fake->calls, (QStringList{"write 0x08000000 100", "erase auto 0x08001000 24",
                                           "write 0x08001000 24", "erase auto 0x08001000 24",
                                           "write 0x08001000 24"}));
    QCOMPARE(rig.fake->lastWritten.segments, (QMap<quint32, QByteArray>{{0x08001000, readAll(binPath)}}));
}

void TestDeviceCommands::flashAndReadBackThroughSimulatedBoard()
{
    const QString fixtures = QStringLiteral(KORVANE_FIXTURE_DIR);
    const QByteArray firmware = readAll(fixtures + QStringLiteral("/fw.bin"));
    // readAll() returns the nine characters "<missing>" for an absent file, so this bound also
    // catches a wrong fixture folder. The test relies on fw.bin and fw.hex holding the same image.
    QVERIFY(firmware.size() > 64);

    SimStm32Board board;
    CommandEngine engine;
    // Each "connect" gets a new transport to the same board, so what was flashed in the first
    // session is still there in the second.
    engine.uartTransportFactory = [&board] {
        auto transport = std::make_unique<SimSerialTransport>(&board);
        transport->setVirtualTime(true);
        return transport;
    };
    SignalLog log(&engine);
    const QString back = dir.filePath(QStringLiteral("back.bin"));
    // "--go" starts the application and the boot loader stops answering, so the second connect
    // needs the reset sequence to get back into it before it can read.
    QCOMPARE(engine.execute(QStringLiteral("connect sim --reset direct; flash %1/fw.hex --go; connect sim --reset direct; "
                                           "read 0x08000000 %2 %3")
                                .arg(fixtures, QString::number(firmware.size()), back)),
             0);
    const QStringList messages = log.messages();
    QVERIFY(messages.contains(QStringLiteral("1\tVerify OK")));
    QVERIFY(messages.contains(QStringLiteral("1\tNẠP THÀNH CÔNG")));
    // The board's memory is inspected directly first. The file read back over the protocol is
    // compared separately, so an error that write and read have in common cannot hide.
    QCOMPARE(board.memory(0x08000000, int(firmware.size())), firmware);
    QCOMPARE(board.jumpAddress(), 0x08000000u);
    QCOMPARE(readAll(back), firmware);
}

void TestDeviceCommands::lateAnswerNeverAnswersALaterRequest_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("timedOut"); // the line whose answer comes after its time-out
    QTest::addColumn<QString>("next");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("saved"); // what "next" saved, to hold the flash's bytes

    // The MD5 of 0x10000 must not pass for that of a region never written.
    QTest::newRow("MD5 of a write") << "delay,op=0x13,value=3500" << "flash app64.bin 0x10000 --no-verify"
                                    << "verify app64.bin 0x110000" << 4 << "";
    // Nor one 64-byte chunk for the next.
    QTest::newRow("chunk of a read") << "delay,op=0x0e,nth=5,value=3500" << "read 0x10000 7000 first.bin"
                                     << "read 0x10000 7000 second.bin" << 0 << "second.bin";
}

void TestDeviceCommands::lateAnswerNeverAnswersALaterRequest()
{
    QFETCH(QString, fault);
    QFETCH(QString, timedOut);
    QFETCH(QString, next);
    QFETCH(QString, saved);
    QVERIFY(writeFile(dir.filePath(QStringLiteral("app64.bin")), noise(0x10000, 1)));
    SimRig rig;
    rig.esp.loadFlash(noise(0x10000, 2), 0x10000);
    QCOMPARE(rig.engine.execute(QStringLiteral("connect esp32 sim")), 0);
    rig.esp.addFault(*EspFault::parse(fault));
    QCOMPARE(rig.engine.execute(timedOut), 3);
    QTEST(rig.engine.execute(next), "result");
    if (!saved.isEmpty())
        QCOMPARE(readAll(dir.filePath(saved)), rig.esp.flashBytes(0x10000, 7000));
}

void TestDeviceCommands::vanishedAdapterEndsTheConnection_data()
{
    QTest::addColumn<QString>("connect");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("failure"); // a pattern
    const QString lost = QStringLiteral(": Mất kết nối cổng \\(thiết bị bị rút\\?\\)$");
    QTest::newRow("ESP32") << "connect esp32 sim" << "unplug,op=0x11,nth=3" << "0x10000"
                           << QStringLiteral("^3\tGhi khối 3/\\d+ tại 0x00010000") + lost;
    QTest::newRow("UART") << "connect sim --reset direct" << "unplug,cmd=0x31,nth=5" << "0x08000000"
                          << QStringLiteral("^3\tGhi thất bại tại 0x08000400") + lost;
}

void TestDeviceCommands::vanishedAdapterEndsTheConnection()
{
    QFETCH(QString, connect);
    QFETCH(QString, fault);
    QFETCH(QString, address);
    QFETCH(QString, failure);
    QVERIFY(writeFile(dir.filePath(QStringLiteral("app64.bin")), noise(0x10000, 1)));
    SimRig rig;
    QCOMPARE(rig.engine.execute(connect), 0);
    if (connect.contains(QLatin1String("esp32")))
        rig.esp.addFault(*EspFault::parse(fault));
    else
        rig.stm32.addFault(*Stm32Fault::parse(fault));
    rig.log.take();

    QCOMPARE(rig.engine.execute(QStringLiteral("flash app64.bin %1").arg(address)), 3);
    const QStringList errors = rig.log.messages().filter(QRegularExpression(QStringLiteral("^3\t")));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(QRegularExpression(failure).match(errors.first()).hasMatch(), qPrintable(errors.first()));
    QCOMPARE(rig.log.only(QStringLiteral("connectionChanged")), QStringList{kDisconnected});

    rig.log.take();
    QCOMPARE(rig.engine.execute(QStringLiteral("info")), 2);
    QCOMPARE(rig.log.messages(), QStringList{"3\tChưa kết nối"});
    rig.log.take();
    QCOMPARE(rig.engine.execute(QStringLiteral("verify app64.bin %1").arg(address)), 4);
    QVERIFY(rig.log.messages().contains(QStringLiteral("3\t") + FlashBackend::notConnectedText()));
}

// A QCoreApplication is enough, as nothing here needs a display. The moc include has to follow
// because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestDeviceCommands)
#include "tst_devicecommands.moc"
