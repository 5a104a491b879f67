// Back-end attachment and the "connect", "disconnect" and "trace" commands.

#include "CommandEngine.h"
#include "FakeBackend.h"
#include "SignalLog.h"
#include "SimEspBoard.h"
#include "SimSerialTransport.h"
#include "SimStm32Board.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// This is how SignalLog renders a connectionChanged signal for a lost or absent chip: fields
// separated by tabs, with flag 0, two empty texts, a zero address and a zero size.
const QString kDisconnected = QStringLiteral("connectionChanged\t0\t\t\t0x00000000\t0");
// The leading "2" is the message level. The "\\n" parts are a backslash and the letter n, because
// the log keeps a multi-line message on one line, so this text must not hold real line breaks.
const QString kConnectUsage = QStringLiteral(
    "2\tCú pháp: connect <port> [baud] [--reset none|direct|inverted|\"<seq>\"] [--exit \"<seq>\"]\\n"
    "  connect stlink [--freq <kHz>] [--mode normal|ur|hotplug] [--reset sw|hw] [--sn <serial>] "
    "[--programmer <path>]\\n"
    "  connect esp32 <port> [baud] [--flash-baud <baud>] [--chip auto|esp32|esp32s3|...]");

// A connected fake attached to an engine, watched after it is gone too.
struct Rig {
    // Declared before the engine: the fake writes them when the engine deletes it.
    int destroyed = 0;
    // Receives a copy of the fake's call list when the fake is destroyed, so calls() can still
    // answer once the pointer in fake is stale.
    QStringList callsAtDeath;
    CommandEngine engine;
    FakeBackend *fake = nullptr;
    SignalLog log{&engine};

    // The raw pointer is kept because attach() takes ownership. The connected flag is set by hand,
    // since a real "connect" would replace this fake with another back-end. The log already
    // listens while attach() runs, so anything reported by it would show up in the tests.
    Rig()
    {
        auto backend = std::make_unique<FakeBackend>();
        fake = backend.get();
        fake->connected = true;
        fake->destroyed = &destroyed;
        fake->callsAtDestruction = &callsAtDeath;
        engine.attach(std::move(backend));
        // Attaching records a "setTrace 0" call. Dropping it here lets the tests compare against
        // exactly what their own command caused.
        fake->calls.clear();
    }
    // The fake's calls, also once the engine has deleted it.
    QStringList calls() const { return destroyed ? callsAtDeath : fake->calls; }
};

} // namespace

// Most tests run one command line through CommandEngine::execute() and compare its return value,
// the logged signals and the calls that reached the back-end. Rig serves the cases about what
// happens to an existing connection, while SimRig and the ESP32 tests let a real connect run
// against a simulated board. The return values told apart here are 0 for success, 1 for a refused
// command line, 2 for a failed connect, 3 for a failed operation and 6 for a cancelled one.
class TestConnectCommands : public QObject
{
    Q_OBJECT

private slots:
    void attachReplacesAndWires();
    void attachPassesTraceSwitch();
    void disconnect_data();
    void disconnect();
    void disconnectKeepsBackend();
    void trace_data();
    void trace();
    void refusedConnectKeepsConnection_data();
    void refusedConnectKeepsConnection();
    void failedUartConnect_data();
    void failedUartConnect();
    void uartConnect_data();
    void uartConnect();
    void uartExitSequence_data();
    void uartExitSequence();
    void uartConnectCancelled();
    void uartConnectTraced();
    void uartSequenceErrorOpensNothing();
    void esp32Connect_data();
    void esp32Connect();
    void esp32BaudRefused_data();
    void esp32BaudRefused();
};

void TestConnectCommands::attachReplacesAndWires()
{
    Rig rig;
    auto second = std::make_unique<FakeBackend>();
    FakeBackend *next = second.get();
    // The first fake is still connected at this point, so the swap has to release its link before
    // deleting it. From here on rig.fake dangles and the old calls are read through rig.calls().
    rig.engine.attach(std::move(second));

    // The old back-end is disconnected, then deleted; the new one gets the
    // cancel flag and the trace switch, and nothing is reported.
    QCOMPARE(rig.destroyed, 1);
    QCOMPARE(rig.calls(), QStringList{"disconnectChip"});
    QCOMPARE(next->calls, QStringList{"setTrace 0"});
    // The back-end gets the address of the engine's flag and not a copy of its value. That is why
    // setting the flag below, after the attach, is visible through isCancelled().
    QCOMPARE(next->cancelFlag, &rig.engine.cancelFlag);
    QVERIFY(rig.log.lines.isEmpty());

    // The callbacks are the back-end's only way to the front end.
    next->log(1, QStringLiteral("Mở COM3"));
    next->progress(512, 1024, QStringLiteral("Ghi"));
    QCOMPARE(rig.log.lines, (QStringList{"logMessage\t1\tMở COM3", "progressChanged\t512\t1024\tGhi"}));
    rig.engine.cancelFlag = true;
    QVERIFY(next->isCancelled());
}

void TestConnectCommands::attachPassesTraceSwitch()
{
    CommandEngine engine;
    SignalLog log(&engine);
    // With no back-end attached the command still succeeds. The engine has to remember the switch
    // itself and hand it to whatever is attached later, which the "setTrace 1" call proves.
    QCOMPARE(engine.execute(QStringLiteral("trace on")), 0);
    QCOMPARE(log.messages(), QStringList{"1\tTrace on"});

    auto backend = std::make_unique<FakeBackend>();
    FakeBackend *fake = backend.get();
    engine.attach(std::move(backend));
    QCOMPARE(fake->calls, QStringList{"setTrace 1"});
    QVERIFY(fake->traceEnabled);
}

void TestConnectCommands::disconnect_data()
{
    QTest::addColumn<bool>("withBackend");
    QTest::addColumn<QString>("line");

    QTest::newRow("connected back-end") << true << "disconnect";
    QTest::newRow("arguments ignored") << true << "disconnect now --force";
    QTest::newRow("no back-end") << false << "disconnect";
}

void TestConnectCommands::disconnect()
{
    QFETCH(bool, withBackend);
    QFETCH(QString, line);

    CommandEngine engine;
    FakeBackend *fake = nullptr;
    if (withBackend) {
        auto backend = std::make_unique<FakeBackend>();
        fake = backend.get();
        fake->connected = true;
        engine.attach(std::move(backend));
        fake->calls.clear();
    }
    // Created after attach(), so the log holds entries of the "disconnect" command alone.
    SignalLog log(&engine);
    QCOMPARE(engine.execute(line), 0);
    // Taking the third and fourth entries checks the order as well as the content: the state
    // change comes directly before the message. The two entries ahead of them are not compared.
    QCOMPARE(log.lines.mid(2, 2), (QStringList{kDisconnected, "logMessage\t1\tĐã đóng cổng"}));
    if (fake) {
        QCOMPARE(fake->calls, QStringList{"disconnectChip"});
        QVERIFY(!fake->isConnected());
    }
}

void TestConnectCommands::disconnectKeepsBackend()
{
    // Where a new "connect" deletes the old back-end, "disconnect" closes the link and leaves the
    // object attached. The flag is then set by hand to stand for a link that is up again, and
    // "info" must be answered by the same fake.
    Rig rig;
    QCOMPARE(rig.engine.execute(QStringLiteral("disconnect")), 0);
    QCOMPARE(rig.destroyed, 0);
    // The same object answers the next command.
    rig.fake->connected = true;
    QCOMPARE(rig.engine.execute(QStringLiteral("info")), 0);
    QCOMPARE(rig.log.messages().last(), QStringLiteral("5\tFake STM32F103 (64 KB)"));
}

void TestConnectCommands::trace_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("calls");

    const QString usage = QStringLiteral("2\tCú pháp: trace on|off");
    // The word is matched without regard to case, and the next row shows that further words are
    // ignored. A missing or unknown word gives result 1 and must leave the switch alone, hence the
    // empty call lists.
    QTest::newRow("on") << "trace ON" << 0 << QStringList{"1\tTrace on"} << QStringList{"setTrace 1"};
    QTest::newRow("off") << "trace off extra" << 0 << QStringList{"1\tTrace off"} << QStringList{"setTrace 0"};
    QTest::newRow("missing word") << "trace" << 1 << QStringList{usage} << QStringList{};
    QTest::newRow("unknown word") << "trace yes" << 1 << QStringList{usage} << QStringList{};
}

void TestConnectCommands::trace()
{
    QFETCH(QString, line);
    QFETCH(int, result);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, calls);

    Rig rig;
    QCOMPARE(rig.engine.execute(line), result);
    QCOMPARE(rig.log.messages(), messages);
    QCOMPARE(rig.fake->calls, calls);
    // Switching the trace says nothing about the link, so no connection report may follow.
    QVERIFY(rig.log.only(QStringLiteral("connectionChanged")).isEmpty());
}

void TestConnectCommands::refusedConnectKeepsConnection_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("no port") << "connect" << QStringList{kConnectUsage};
    // 600 lies below the range and 1200 is accepted by uartConnect. The text is echoed as typed:
    // 0x100 in the next row is read as 256, yet the message still says 0x100.
    QTest::newRow("baud too low") << "connect COM3 600" << QStringList{"3\tBaud không hợp lệ: 600", kConnectUsage};
    QTest::newRow("baud in hex too low") << "connect COM3 0x100"
                                         << QStringList{"3\tBaud không hợp lệ: 0x100", kConnectUsage};
    QTest::newRow("baud not a number") << "connect COM3 fast"
                                       << QStringList{"3\tBaud không hợp lệ: fast", kConnectUsage};
    // One above the highest accepted rate. failedUartConnect uses 4000000, which passes this check
    // and fails later with result 2 instead of 1.
    QTest::newRow("baud too high") << "connect COM3 4000001"
                                   << QStringList{"3\tBaud không hợp lệ: 4000001", kConnectUsage};
    // The expected text is a single error that embeds the usage. mid() cuts the level and the "Cú
    // pháp: " heading off kConnectUsage, because the error text brings its own.
    QTest::newRow("reset without value")
        << "connect COM3 --reset"
        << QStringList{"3\tThiếu giá trị cho --reset. Cú pháp: " + kConnectUsage.mid(QStringLiteral("2\tCú pháp: ").size())};
    // The ST-LINK and ESP32 forms check their own arguments before they
    // attach anything; only the outcome matters here.
    QTest::newRow("stlink form") << "connect ST-Link --freq 1" << QStringList{};
    QTest::newRow("swd form") << "connect SWD --mode bogus" << QStringList{};
    QTest::newRow("esp32 form without port") << "connect ESP32" << QStringList{};
    // 1200 is a valid rate for the plain UART form, so this row shows that the ESP32 form has a
    // higher lower limit.
    QTest::newRow("esp32 form with UART-only baud") << "connect esp32 COM5 1200" << QStringList{};
}

void TestConnectCommands::refusedConnectKeepsConnection()
{
    QFETCH(QString, line);
    QFETCH(QStringList, messages);

    Rig rig;
    // Result 1 means the line was refused while parsing. The attached fake must then be untouched:
    // not deleted, not called, and still connected as far as the front end knows.
    QCOMPARE(rig.engine.execute(line), 1);
    QCOMPARE(rig.destroyed, 0);
    QCOMPARE(rig.fake->calls, QStringList{});
    QVERIFY(rig.log.only(QStringLiteral("connectionChanged")).isEmpty());
    // An empty list in the row means that the wording of the error is left open, and the usage has
    // to be the last message.
    if (!messages.isEmpty())
        QCOMPARE(rig.log.messages(), messages);
    else
        QCOMPARE(rig.log.messages().last(), kConnectUsage);
}

void TestConnectCommands::failedUartConnect_data()
{
    QTest::addColumn<QString>("line");

    QTest::newRow("port") << "connect /nonexistent/ttyKV0";
    QTest::newRow("highest baud") << "connect /nonexistent/ttyKV0 4000000 --reset direct";
    // The ESP32 form is chosen by the exact word "esp32". A longer word such as "esp32s3" falls
    // through to the UART form and is tried as a port.
    QTest::newRow("esp32 variant is a port name") << "connect esp32s3";
}

void TestConnectCommands::failedUartConnect()
{
    QFETCH(QString, line);

    Rig rig;
    // These lines parse, so the engine goes on to replace the back-end, and the failure to open
    // the port gives 2. A failed connect therefore costs the earlier connection, unlike a refused
    // one.
    QCOMPARE(rig.engine.execute(line), 2);
    // The previous back-end was released and replaced before connecting; the
    // new, unconnected one reports its own error and the state.
    QCOMPARE(rig.destroyed, 1);
    QCOMPARE(rig.calls(), QStringList{"disconnectChip"});
    // One report covers the whole command. Releasing the old link is not announced separately.
    QCOMPARE(rig.log.only(QStringLiteral("connectionChanged")), QStringList{kDisconnected});
    // Levels 2 and 3 are the warnings and errors. Exactly one may appear, so the same failure is
    // not reported by both the back-end and the engine.
    const QStringList problems = rig.log.messages().filter(QRegularExpression(QStringLiteral("^[23]\t")));
    QCOMPARE(problems.size(), 1);
    // The text comes from the system and differs between platforms, so the test asks for an error
    // with something after the level and its tab.
    QVERIFY2(problems.first().startsWith(QLatin1String("3\t")) && problems.first().size() > 2,
             qPrintable(problems.first()));
}

namespace {

// An engine whose UART back-ends reach a simulated board in process.
struct SimRig {
    // Declared before the engine so that it is destroyed after it: the engine's back-end may hold
    // a transport that points to this board until the engine is gone.
    SimStm32Board board;
    int transportsMade = 0;
    CommandEngine engine;
    SignalLog log{&engine};

    SimRig()
    {
        // The lambda captures this, so a SimRig has to stay where it was built. The engine calls
        // the factory when a UART back-end opens its port, and transportsMade lets a test prove
        // that no port was opened.
        engine.uartTransportFactory = [this] {
            ++transportsMade;
            // Time-outs cost nothing on the transport's own clock.
            auto transport = std::make_unique<SimSerialTransport>(&board);
            transport->setVirtualTime(true);
            return transport;
        };
    }
    int count(const QRegularExpression &pattern) const { return log.messages().filter(pattern).size(); }
};

} // namespace

void TestConnectCommands::uartConnect_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("wiring");
    QTest::addColumn<bool>("startsInApplication");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("reset");
    QTest::addColumn<int>("attempts");

    // The wiring travels through the table as an int and is cast back to the enum in
    // uartConnect().
    const int direct = int(SimStm32Board::Wiring::Direct);
    const int inverted = int(SimStm32Board::Wiring::Inverted);
    // Without --reset no line is toggled, so this works because the board is already in its boot
    // loader. The empty reset text makes uartConnect() expect no reset message at all.
    QTest::newRow("defaults") << "connect sim" << direct << false << 0 << "sim @ 115200 baud" << QString() << 1;
    // The inverted preset is the direct one with each level flipped: rts=0,dtr=1,w100,dtr=0,w100
    // becomes rts=1,dtr=0,w100,dtr=1,w100. The waits stay the same.
    QTest::newRow("baud and inverted preset")
        << "connect sim 921600 --reset INVERTED" << inverted << true << 0 << "sim @ 921600 baud"
        << "rts=1,dtr=0,w100,dtr=1,w100" << 1;
    QTest::newRow("lowest baud, direct preset") << "connect sim 1200 --reset direct" << direct << true << 0
                                                << "sim @ 1200 baud" << "rts=0,dtr=1,w100,dtr=0,w100" << 1;
    // The quotes keep the spaces inside one argument. The sequence is reported in its parsed form,
    // so " w10 " comes back as "w10" without spaces.
    QTest::newRow("own sequence") << "connect sim --reset \"dtr=1, w10 ,dtr=0\"" << direct << false << 0
                                  << "sim @ 115200 baud" << "dtr=1,w10,dtr=0" << 1;
    // Driving inverted wiring with the direct preset leaves the board in its application, so
    // nothing answers. The reset is repeated before each of the five attempts, and the command
    // then ends with 2.
    QTest::newRow("wrong preset tries five times") << "connect sim --reset direct" << inverted << true << 2
                                                   << "sim @ 115200 baud" << "rts=0,dtr=1,w100,dtr=0,w100" << 5;
}

void TestConnectCommands::uartConnect()
{
    QFETCH(QString, line);
    QFETCH(int, wiring);
    QFETCH(bool, startsInApplication);
    QFETCH(int, result);
    QFETCH(QString, opened);
    QFETCH(QString, reset);
    QFETCH(int, attempts);

    SimRig rig;
    rig.board.setWiring(SimStm32Board::Wiring(wiring));
    if (startsInApplication)
        rig.board.powerOn(SimStm32Board::Mode::Application);

    QCOMPARE(rig.engine.execute(line), result);
    // The pattern is anchored at both ends and must match once, also in the row with five
    // attempts: the port is opened one time and the retries reuse it. 8E1 is eight data bits, even
    // parity and one stop bit.
    QCOMPARE(rig.count(QRegularExpression(QStringLiteral("^1\tMở ") + QRegularExpression::escape(opened) +
                                          QStringLiteral(", 8E1$"))),
             1);
    const QString resetLine = QStringLiteral("1\tReset vào bootloader: ") + reset;
    QCOMPARE(rig.count(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(resetLine) + QLatin1Char('$'))),
             reset.isEmpty() ? 0 : attempts);
    const QStringList connection = rig.log.only(QStringLiteral("connectionChanged"));
    QCOMPARE(connection.size(), 1);
    if (result == 0) {
        QVERIFY2(connection.first().startsWith(QLatin1String("connectionChanged\t1\tUART\tChip: ")),
                 qPrintable(connection.first()));
        QCOMPARE(rig.board.mode(), SimStm32Board::Mode::Bootloader);
    } else {
        QCOMPARE(connection.first(), kDisconnected);
        // Each attempt leaves its own warning, here 1/5 to 5/5, and the error that sums them up
        // has to come last.
        QCOMPARE(rig.count(QRegularExpression(QStringLiteral("^2\tLần \\d/5: chưa đồng bộ được$"))), attempts);
        const QString last = rig.log.messages().last();
        QVERIFY2(last.startsWith(QStringLiteral("3\tKhông đồng bộ được với bootloader")), qPrintable(last));
    }
}

void TestConnectCommands::uartExitSequence_data()
{
    QTest::addColumn<QString>("connect");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");

    // "run" plays the exit sequence that "connect" stored. The direct preset brings one along,
    // --exit replaces it, and an empty --exit removes it again, which leaves "run" nothing to
    // play.
    QTest::newRow("preset exit") << "connect sim --reset direct" << 0 << "1\tReset chạy app: rts=1,dtr=1,w100,dtr=0,w50";
    QTest::newRow("own exit") << "connect sim --reset direct --exit rts=1,dtr=1,w20,dtr=0" << 0
                              << "1\tReset chạy app: rts=1,dtr=1,w20,dtr=0";
    QTest::newRow("exit emptied") << "connect sim --reset direct --exit \"\"" << 3
                                  << "3\tChưa cấu hình chuỗi reset exit (dùng preset 'direct'/'inverted', hoặc lệnh 'go')";
    // A sequence typed by hand describes entering the boot loader only. No exit is derived from
    // it, although this one toggles the lines like the direct preset.
    QTest::newRow("sequence text has no exit") << "connect sim --reset rts=0,dtr=1,w10,dtr=0" << 3
                                               << "3\tChưa cấu hình chuỗi reset exit (dùng preset 'direct'/'inverted', hoặc lệnh 'go')";
}

void TestConnectCommands::uartExitSequence()
{
    QFETCH(QString, connect);
    QFETCH(int, result);
    QFETCH(QString, message);

    SimRig rig;
    QCOMPARE(rig.engine.execute(connect), 0);
    // Forget the connect messages so that first() below is the first message of "run".
    rig.log.lines.clear();
    QCOMPARE(rig.engine.execute(QStringLiteral("run")), result);
    QCOMPARE(rig.log.messages().first(), message);
    // When no exit sequence is set, "run" must leave the board where it was, still in the boot
    // loader.
    QCOMPARE(rig.board.mode(), result == 0 ? SimStm32Board::Mode::Application : SimStm32Board::Mode::Bootloader);
    // A started application leaves the UART back-end disconnected.
    if (result == 0)
        QCOMPARE(rig.log.only(QStringLiteral("connectionChanged")), QStringList{kDisconnected});
}

void TestConnectCommands::uartConnectCancelled()
{
    SimRig rig;
    CommandEngine *engine = &rig.engine;
    // The flag is raised while the transport is being made, so the cancel arrives after the
    // command has started and before a byte has been exchanged. The connect must end with 6 and
    // still report the state once.
    rig.engine.uartTransportFactory = [&rig, engine] {
        engine->cancelFlag = true;
        return std::make_unique<SimSerialTransport>(&rig.board);
    };
    QCOMPARE(rig.engine.execute(QStringLiteral("connect sim")), 6);
    QCOMPARE(rig.log.messages().last(), QStringLiteral("2\tĐã hủy bởi người dùng"));
    QCOMPARE(rig.log.only(QStringLiteral("connectionChanged")), QStringList{kDisconnected});
}

void TestConnectCommands::uartConnectTraced()
{
    // The trace switch set before any back-end reaches the UART session.
    SimRig rig;
    // Both commands share one line, separated by a semicolon. Level 0 is the trace level, so a
    // single such message proves that the switch reached the new session.
    QCOMPARE(rig.engine.execute(QStringLiteral("trace on; connect sim")), 0);
    QVERIFY(rig.count(QRegularExpression(QStringLiteral("^0\t"))) > 0);
    // Without this the trace lines of the connect would be counted again below.
    rig.log.lines.clear();
    QCOMPARE(rig.engine.execute(QStringLiteral("trace off; info")), 0);
    QCOMPARE(rig.count(QRegularExpression(QStringLiteral("^0\t"))), 0);
}

void TestConnectCommands::uartSequenceErrorOpensNothing()
{
    // A text that is no preset is taken as a sequence; the back-end refuses it
    // before it opens the port.
    SimRig rig;
    QCOMPARE(rig.engine.execute(QStringLiteral("connect sim --reset bogus")), 2);
    // The return value is 2 because the line itself parsed. The count of zero shows that the
    // sequence was checked before a transport was requested.
    QCOMPARE(rig.transportsMade, 0);
    QCOMPARE(rig.log.messages(),
             QStringList{"3\tBước không hợp lệ: 'bogus' (dùng dtr=0|1, rts=0|1, w<ms>)"});
    QCOMPARE(rig.log.only(QStringLiteral("connectionChanged")), QStringList{kDisconnected});
}

void TestConnectCommands::esp32Connect_data()
{
    QTest::addColumn<QString>("line");
    // The key selects the variant that the simulated board plays, which may differ from the one
    // named by --chip.
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("loaderBaud");
    QTest::addColumn<QString>("failure");

    QTest::newRow("variant and flash baud") << "connect ESP32 sim --flash-baud 2000000 --chip ESP32S3" << "esp32s3" << 0
                                            << 2000000 << "";
    QTest::newRow("own baud, default flash baud") << "connect esp32 sim 230400" << "esp32" << 0 << 460800 << "";
    // 0xE1000 is 14 * 65536 + 4096 = 921600, so the option takes hexadecimal numbers like the
    // other arguments.
    QTest::newRow("flash baud in hex") << "connect esp32 sim --flash-baud 0xE1000" << "esp32c3" << 0 << 921600 << "";
    // The variant is compared before the rate is raised, so the board's loader is still at 115200
    // when the connect fails.
    QTest::newRow("wrong variant") << "connect esp32 sim --chip esp32c3" << "esp32s3" << 2 << 115200
                                   << "3\tChip trên board là ESP32-S3, không phải esp32c3";
}

void TestConnectCommands::esp32Connect()
{
    QFETCH(QString, line);
    QFETCH(QString, key);
    QFETCH(int, result);
    QFETCH(QString, failure);

    // The pointer from forKey() is dereferenced at once, so a row has to use a key that it knows.
    // The board is declared before the engine because the engine's transport refers to it until
    // the end.
    SimEspBoard board(*EspPersonality::forKey(key));
    CommandEngine engine;
    engine.espTransportFactory = [&board] {
        auto port = std::make_unique<SimSerialTransport>(&board);
        port->setVirtualTime(true);
        return port;
    };
    SignalLog log(&engine);
    QCOMPARE(engine.execute(line), result);
    // QTEST fetches the expected value from the named column itself, which is why loaderBaud is
    // missing from the QFETCH list.
    QTEST(board.loaderBaud(), "loaderBaud");
    const QStringList connection = log.only(QStringLiteral("connectionChanged"));
    QCOMPARE(connection.size(), 1);
    if (result == 0) {
        // The chip text goes on after the name with further lines. The test fixes its first line
        // here, and the address and size fields at the end below.
        QVERIFY2(connection.first().startsWith(QStringLiteral("connectionChanged\t1\tESP32\tChip: %1\\n")
                                                   .arg(board.personality().name)),
                 qPrintable(connection.first()));
        QVERIFY2(connection.first().endsWith(QLatin1String("\t0x00000000\t4096")), qPrintable(connection.first()));
    } else {
        QCOMPARE(connection.first(), kDisconnected);
        QCOMPARE(log.messages().last(), failure);
    }
}

void TestConnectCommands::esp32BaudRefused_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("message");
    QTest::newRow("UART-only baud") << "connect esp32 COM5 1200" << "3\tBaud không hợp lệ: 1200";
    QTest::newRow("flash baud too high") << "connect esp32 COM5 --flash-baud 4000001"
                                         << "3\tBaud không hợp lệ: 4000001";
    // The serial rate in this row is valid, so the message has to come from the flash rate.
    QTest::newRow("flash baud not a number") << "connect esp32 COM5 115200 --flash-baud fast"
                                             << "3\tBaud không hợp lệ: fast";
}

void TestConnectCommands::esp32BaudRefused()
{
    QFETCH(QString, line);
    QFETCH(QString, message);
    Rig rig;
    QCOMPARE(rig.engine.execute(line), 1);
    QCOMPARE(rig.destroyed, 0);
    QCOMPARE(rig.log.messages(), (QStringList{message, kConnectUsage}));
}

// Runs the tests with a QCoreApplication and so needs no display. The moc output is included below
// because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestConnectCommands)
#include "tst_connectcommands.moc"
