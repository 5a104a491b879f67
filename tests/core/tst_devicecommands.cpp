// The device commands against a recording fake back-end: argument checks and
// limits, the order of back-end calls, results, messages, connection reports
// and cancellation.

#include "CommandEngine.h"
#include "FakeBackend.h"
#include "FlashBackend.h"
#include "SignalLog.h"
#include "Util.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

const QString kConnected = QStringLiteral("connectionChanged\t1\tUART\tFake STM32F103 (64 KB)\t0x08000000\t64");
const QString kDisconnected = QStringLiteral("connectionChanged\t0\t\t\t0x00000000\t0");

// An engine with a fake back-end attached and the attach calls forgotten.
struct Rig {
    CommandEngine engine;
    FakeBackend *fake = nullptr;
    SignalLog log{&engine};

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
        for (const QString &op : operations)
            fake->failures.insert(op, op + QStringLiteral(" failed"));
    }
};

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

private:
    QTemporaryDir dir;
};

void TestDeviceCommands::command_data()
{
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

    QTest::newRow("info") << "info" << true << none << none << 0 << QStringList{"5\tFake STM32F103 (64 KB)"}
                          << none;
    QTest::newRow("info not connected") << "info" << false << none << none << 2
                                        << QStringList{"3\tChưa kết nối"} << none;

    QTest::newRow("erase mass") << "erase mass" << true << none << QStringList{"erase mass -"} << 0 << none
                                << none;
    QTest::newRow("erase all") << "erase ALL" << true << none << QStringList{"erase mass -"} << 0 << none << none;
    QTest::newRow("erase auto without image")
        << "erase" << true << none << none << 1
        << QStringList{"3\t'erase auto' cần firmware đã load (hoặc dùng 'erase mass')", eraseUsage} << none;
    QTest::newRow("erase range") << "erase 0x08000000 2K" << true << none
                                 << QStringList{"eraseRange 0x08000000 2048"} << 0 << none << none;
    QTest::newRow("erase last byte") << "erase 0xFFFFFFFF 1" << true << none
                                     << QStringList{"eraseRange 0xFFFFFFFF 1"} << 0 << none << none;
    QTest::newRow("erase whole space") << "erase 0 0xFFFFFFFF" << true << none
                                       << QStringList{"eraseRange 0x00000000 4294967295"} << 0 << none << none;
    QTest::newRow("erase zero length") << "erase 0x08000000 0" << true << none << none << 1
                                       << QStringList{eraseUsage} << none;
    QTest::newRow("erase past the top") << "erase 0xFFFFFFFF 2" << true << none << none << 1
                                        << QStringList{eraseUsage} << none;
    QTest::newRow("erase address too large") << "erase 0x100000000 1" << true << none << none << 1
                                             << QStringList{eraseUsage} << none;
    QTest::newRow("erase without length") << "erase 0x08000000" << true << none << none << 1
                                          << QStringList{eraseUsage} << none;
    QTest::newRow("erase failure") << "erase mass" << true << QStringList{"erase"} << QStringList{"erase mass -"}
                                   << 3 << QStringList{"3\terase failed"} << none;
    QTest::newRow("erase not connected") << "erase mass" << false << none << QStringList{"erase mass -"} << 3
                                         << QStringList{notConnected} << QStringList{kDisconnected};

    QTest::newRow("go to flash base") << "go" << true << none << QStringList{"go 0x08000000"} << 0 << none
                                      << QStringList{kConnected};
    QTest::newRow("go to address") << "go 0x1FFF0000" << true << none << QStringList{"go 0x1FFF0000"} << 0
                                   << none << QStringList{kConnected};
    QTest::newRow("go bad address") << "go 0x100000000" << true << none << none << 1 << QStringList{goUsage}
                                    << none;
    QTest::newRow("go not a number") << "go start" << true << none << none << 1 << QStringList{goUsage} << none;
    QTest::newRow("go failure") << "go" << true << QStringList{"go"} << QStringList{"go 0x08000000"} << 3
                                << QStringList{"3\tgo failed"} << none;
    QTest::newRow("go not connected") << "go" << false << none << QStringList{"go 0x08000000"} << 3
                                      << QStringList{notConnected} << QStringList{kDisconnected};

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
    QTest::newRow("unprotect all") << "unprotect all" << true << none << none << 1
                                   << QStringList{unprotectUsage} << none;
    QTest::newRow("unprotect failure") << "unprotect write" << true << QStringList{"unprotectWrite"}
                                       << QStringList{"unprotectWrite"} << 3
                                       << QStringList{"3\tunprotectWrite failed"} << none;

    QTest::newRow("dump too long") << "dump 0 0x100001" << true << none << none << 1 << QStringList{dumpUsage}
                                   << none;
    QTest::newRow("dump zero length") << "dump 0 0" << true << none << none << 1 << QStringList{dumpUsage}
                                      << none;
    QTest::newRow("dump past the top") << "dump 0xFFFFFFF0 0x100" << true << none << none << 1
                                       << QStringList{dumpUsage} << none;
    QTest::newRow("dump without length") << "dump 0x20000000" << true << none << none << 1
                                         << QStringList{dumpUsage} << none;
    QTest::newRow("dump failure") << "dump 0x20000000 16" << true << QStringList{"read"}
                                  << QStringList{"read 0x20000000 16"} << 3 << QStringList{"3\tread failed"}
                                  << none;

    QTest::newRow("read too long") << "read 0x08000000 0x1000001 x.bin" << true << none << none << 1
                                   << QStringList{readUsage} << none;
    QTest::newRow("read past the top") << "read 0xFFFFFFFF 2 x.bin" << true << none << none << 1
                                       << QStringList{readUsage} << none;
    QTest::newRow("read without file") << "read 0x08000000 16" << true << none << none << 1
                                       << QStringList{readUsage} << none;
    QTest::newRow("read bad length") << "read 0x08000000 lots x.bin" << true << none << none << 1
                                     << QStringList{readUsage} << none;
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
    QCOMPARE(rig.engine.execute(line), result);
    QCOMPARE(rig.fake->calls, calls);
    QCOMPARE(rig.log.messages(), messages);
    QCOMPARE(rig.log.only(QStringLiteral("connectionChanged")), connection);
}

void TestDeviceCommands::cancelled_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("silentFailure");
    QTest::addColumn<QString>("message");

    const QString byUser = QStringLiteral("2\t") + FlashBackend::cancelledText();
    QTest::newRow("erase") << "erase mass" << "erase" << false << byUser;
    QTest::newRow("erase range") << "erase 0x08000000 1K" << "eraseRange" << false << byUser;
    QTest::newRow("dump") << "dump 0x20000000 64" << "read" << false << byUser;
    QTest::newRow("read") << "read 0x08000000 64 cancelled.bin" << "read" << false << byUser;
    QTest::newRow("go") << "go" << "go" << false << byUser;
    QTest::newRow("unprotect") << "unprotect read" << "unprotectRead" << false << byUser;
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
    rig.fake->onCall = [engine, operation](FakeBackend &, const QString &op) {
        if (op == operation)
            engine->cancelFlag = true;
    };
    if (silentFailure)
        rig.fake->failures.insert(operation, QString());
    QDir::setCurrent(dir.path());
    QCOMPARE(rig.engine.execute(line), 6);
    QCOMPARE(rig.log.messages(), QStringList{message});
    QVERIFY(rig.log.only(QStringLiteral("memoryRead")).isEmpty());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("cancelled.bin"))));
}

void TestDeviceCommands::lostLinkIsReported()
{
    // A failure that dropped the link shows the chip as gone.
    Rig rig;
    rig.fake->dropLinkOnFailure = true;
    rig.failing({QStringLiteral("eraseRange")});
    QCOMPARE(rig.engine.execute(QStringLiteral("erase 0x08000000 1")), 3);
    QCOMPARE(rig.log.messages(), QStringList{"3\teraseRange failed"});
    QCOMPARE(rig.log.only(QStringLiteral("connectionChanged")), QStringList{kDisconnected});

    // "go" that releases the link announces the new state too.
    Rig uart;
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
    QTest::newRow("largest logged") << "0x20000000" << 4096 << 256;
    QTest::newRow("too long to log") << "0x20000000" << 4097 << 0;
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
    if (dumpLines == 0) {
        QCOMPARE(messages.size(), 1);
    } else {
        QCOMPARE(messages.size(), 2);
        QVERIFY(messages.at(1).startsWith(QLatin1String("5\t")));
        const QStringList rows = messages.at(1).mid(2).split(QLatin1String("\\n"));
        QCOMPARE(rows.size(), dumpLines);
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
    QCOMPARE(rig.engine.execute(QStringLiteral("read 0x08000000 64K \"%1\"").arg(path)), 0);
    QCOMPARE(rig.fake->calls, QStringList{"read 0x08000000 65536"});
    QCOMPARE(readAll(path), FakeBackend::bytesAt(0x08000000, 65536));
    QCOMPARE(rig.log.messages(), QStringList{QStringLiteral("1\tĐã lưu 65536 byte vào %1").arg(path)});
}

void TestDeviceCommands::readReplacesExistingFile()
{
    Rig rig;
    const QString path = dir.filePath(QStringLiteral("old.bin"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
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
    const QString path = dir.filePath(QStringLiteral("no such dir/a%2b.bin"));
    QCOMPARE(rig.engine.execute(QStringLiteral("read 0x08000000 16 \"%1\"").arg(path)), 5);
    const QStringList messages = rig.log.messages();
    QCOMPARE(messages.size(), 1);
    const QString prefix = QStringLiteral("3\tKhông ghi được %1: ").arg(path);
    QVERIFY2(messages.first().startsWith(prefix) && messages.first().size() > prefix.size(),
             qPrintable(messages.first()));
    QVERIFY(!QFile::exists(path));
}

void TestDeviceCommands::readKeepsOldFileWhenWriteFails()
{
#ifdef Q_OS_UNIX
    // A file-size limit makes the write fail half-way, like a full disk.
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("image.bin"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("previous image");
    old.close();

    Rig rig;
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    const int result = rig.engine.execute(QStringLiteral("read 0x08000000 64K ") + path);
    setrlimit(RLIMIT_FSIZE, &saved);

    QCOMPARE(result, 5);
    QVERIFY(rig.log.messages().first().startsWith(QStringLiteral("3\tKhông ghi được %1: ").arg(path)));
    QCOMPARE(readAll(path), QByteArray("previous image"));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"image.bin"});
#else
    QSKIP("needs a file-size limit");
#endif
}

QTEST_GUILESS_MAIN(TestDeviceCommands)
#include "tst_devicecommands.moc"
