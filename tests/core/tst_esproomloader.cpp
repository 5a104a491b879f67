/*
 * Drives EspRomLoader through its serial protocol without hardware and compares the exact bytes,
 * results and error texts it yields. Two kinds of port stand in for the chip: ScriptedTransport,
 * whose `device` function turns written bytes into canned answers, and SimSerialTransport over a
 * SimEspBoard, used where register state, several exchanges or elapsed time matter. The helpers at
 * the top build response frames and take the sent requests apart again, so tests can look at
 * payloads with the SLIP framing removed. Most cases are Qt Test data tables, with a `_data` slot
 * filling the rows that the slot of the same name fetches.
 */
#include "EspRomLoader.h"

#include "ScriptedTransport.h"
#include "SimEspBoard.h"
#include "SimSerialTransport.h"

#include <QtTest>

namespace {

// Lets packets be written as readable hex. Adjacent literals are joined by the compiler, which the
// rows below use to set the 8-byte header apart from the data part.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Words travel low byte first: 0x40001000 becomes 00 10 00 40.
QByteArray le32(quint32 v)
{
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b.append(char(quint8(v >> (8 * i))));
    return b;
}

// A response packet as the ROM frames it: 4-byte status trailer.
QByteArray response(quint8 op, quint32 value, const QByteArray &data = {}, quint8 status = 0, quint8 error = 0)
{
    // The length field counts the trailer as well as the data, so a response without data
    // announces 4 bytes and one with 32 data bytes announces 36.
    QByteArray body = data + QByteArray(1, char(status)) + QByteArray(1, char(error)) + QByteArray(2, '\0');
    QByteArray p;
    p.append(char(0x01));
    p.append(char(op));
    p.append(char(quint8(body.size())));
    p.append(char(quint8(body.size() >> 8)));
    p.append(le32(value));
    // Encoding comes last, over header and body together, because any byte of either may need
    // escaping.
    return Slip::encode(p + body);
}

// The request packets a transport received, unframed.
QList<QByteArray> requests(const ScriptedTransport &port)
{
    // One decoder runs over everything written so far, so the list keeps the order of sending and
    // shows retries as separate entries.
    Slip::Decoder d;
    QList<QByteArray> out;
    for (char c : port.written()) {
        if (d.feed(c))
            out.append(d.frame);
    }
    return out;
}

// Byte 0 is the direction and byte 1 the opcode. `at()` requires the index to exist, so the frame
// must hold at least two bytes.
quint8 opOf(const QByteArray &request)
{
    return quint8(request.at(1));
}

// Answers each request by opcode; an opcode without an entry gets nothing.
std::function<QByteArray(const QByteArray &)> answering(QMap<quint8, QByteArray> answers)
{
    // The map is captured by value because the returned function outlives this call. Each call
    // starts a fresh decoder, so `written` has to contain whole frames for the opcode to be found.
    return [answers](const QByteArray &written) {
        Slip::Decoder d;
        QByteArray out;
        for (char c : written) {
            // `value()` gives an empty array for an opcode that is not in the map, which the
            // loader experiences as silence. A row can therefore script a mute chip with an empty
            // answer.
            if (d.feed(c))
                out += answers.value(opOf(d.frame));
        }
        return out;
    };
}

} // namespace

// Qt Test calls the private slots as test functions and pairs each with its `_data` slot by name,
// so the two must be renamed together. The class lives in a .cpp file, which is why the generated
// .moc has to be included at the end.
class TestEspRomLoader : public QObject
{
    Q_OBJECT

private slots:
    void requestPacket();
    void parseResponse_data();
    void parseResponse();
    void errorTexts_data();
    void errorTexts();
    void chipTables();
    void commandSkipsForeignFrames();
    void commandFailures_data();
    void commandFailures();
    void syncLeavesNoStrayAnswers();
    void syncGivesUp();
    void vanishedPortIsTheReason();
    void detectChip_data();
    void detectChip();
    void beginPayloadFollowsTheChip_data();
    void beginPayloadFollowsTheChip();
    void eraseStopsAtTheFlashEnd_data();
    void eraseStopsAtTheFlashEnd();
    void timeoutsGrowWithSize_data();
    void timeoutsGrowWithSize();
    void md5Answers_data();
    void md5Answers();
    void readMacByteOrder();
    void flashIdOnEveryChipWithSpi_data();
    void flashIdOnEveryChipWithSpi();
    void spiCommandFailures_data();
    void spiCommandFailures();
    void shortSlowRead();
};

void TestEspRomLoader::requestPacket()
{
    // Layout of a request: direction 00, opcode 0a, payload length 0004 low byte first, four
    // checksum bytes, then the payload.
    QCOMPARE(EspRomLoader::buildCommand(0x0A, le32(0x40001000), 0), hex("000a04000000000000100040"));
    const QByteArray block = hex("78daabc0db");
    // The checksum is an XOR over the bytes, seeded with 0xEF. For this block it comes to 0xFD.
    QCOMPARE(EspRomLoader::checksum(block), quint8(0xEF ^ 0x78 ^ 0xDA ^ 0xAB ^ 0xC0 ^ 0xDB));

    // FLASH_DEFL_DATA: the checksum covers the compressed block only, and
    // SLIP escapes the 0xC0 and 0xDB in it.
    ScriptedTransport port;
    port.device = answering({{0x11, response(0x11, 0)}});
    EspRomLoader loader(&port);
    QVERIFY2(loader.deflData(block, 7), qPrintable(loader.lastError));
    // `value(0)` returns an empty array when nothing was sent, so the comparison below fails
    // normally instead of tripping an assertion.
    const QByteArray sent = requests(port).value(0);
    // The payload starts with four words: block length 5, sequence number 7 and two zeros. Only
    // then comes the block, and the checksum passed here leaves those words out.
    QCOMPARE(sent, EspRomLoader::buildCommand(0x11, le32(5) + le32(7) + le32(0) + le32(0) + block,
                                              EspRomLoader::checksum(block)));
    // Checks the raw bytes, since `requests()` has already undone the escaping. C0 is sent as DB
    // DC and DB as DB DD; the two are neighbours in the block, so the pairs appear back to back.
    QVERIFY(port.written().contains(hex("dbdcdbdd")));
}

void TestEspRomLoader::parseResponse_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("error");
    QTest::addColumn<quint32>("value");

    // Two bytes are too few for a 4-byte trailer, so they are read as status 1 and error 5 with no
    // data. The value field 78 56 34 12 is low byte first and gives 0x12345678.
    QTest::newRow("2-byte data part is the trailer") << hex("010a020078563412" "0105") << true << QByteArray()
                                                     << 1 << 5 << quint32(0x12345678);
    // 0x24 is 36: 32 bytes of data followed by the 4-byte trailer. Stripping only two bytes here
    // would leave 34 bytes of data.
    QTest::newRow("36-byte data part keeps 32")
        << hex("01132400" "00000000") + QByteArray(32, 'a') + hex("00000000") << true << QByteArray(32, 'a') << 0
        << 0 << quint32(0);
    // With three bytes the last two are the trailer, 01 and 07, and what precedes them, aa, is
    // data.
    QTest::newRow("3-byte data part, 2-byte trailer") << hex("010a030000000000" "aa0107") << true << hex("aa")
                                                      << 1 << 7 << quint32(0);
    // The header announces 4 bytes, all trailer. Counting the two ff bytes behind them would shift
    // the trailer and turn leading bytes into data.
    QTest::newRow("bytes past the length ignored") << hex("010a040000000000" "00000000ffff") << true
                                                   << QByteArray() << 0 << 0 << quint32(0);
    // The header announces 16 bytes but 2 are there. The parser has to work with what arrived and
    // must not read beyond the frame.
    QTest::newRow("length past the frame") << hex("010a100000000000" "0000") << true << QByteArray() << 0 << 0
                                           << quint32(0);
    // Seven bytes, one less than the fixed header.
    QTest::newRow("shorter than a header") << hex("010a0200000000") << false << QByteArray() << 0 << 0 << quint32(0);
    QTest::newRow("a request, not a response") << hex("000a020000000000" "0000") << false << QByteArray() << 0 << 0
                                               << quint32(0);
    // A single byte cannot hold both status and error, so the frame is refused even though its
    // header is complete.
    QTest::newRow("one data byte") << hex("010a010000000000" "00") << false << QByteArray() << 0 << 0 << quint32(0);
}

void TestEspRomLoader::parseResponse()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, ok);
    quint8 op = 0;
    EspRomLoader::Response r;
    QCOMPARE(EspRomLoader::parseResponse(frame, op, r), ok);
    // For a refused frame the remaining columns are only fillers, and nothing is asserted about
    // the output arguments.
    if (!ok)
        return;
    QCOMPARE(op, quint8(frame.at(1)));
    QTEST(r.data, "data");
    QTEST(int(r.status), "status");
    QTEST(int(r.error), "error");
    QTEST(r.value, "value");
}

void TestEspRomLoader::errorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0x05") << 0x05 << "gói lệnh không hợp lệ (0x05)";
    QTest::newRow("0x07") << 0x07 << "sai checksum dữ liệu (0x07)";
    QTest::newRow("0x0b") << 0x0B << "lỗi giải nén dữ liệu (0x0B)";
    // Codes without a text of their own fall back to the number in lower-case hex, padded to two
    // digits as the next row shows.
    QTest::newRow("other") << 0xC1 << "mã lỗi 0xc1";
    QTest::newRow("small other") << 0x01 << "mã lỗi 0x01";
}

void TestEspRomLoader::errorTexts()
{
    QFETCH(int, code);
    QTEST(EspRomLoader::errorText(quint8(code)), "text");
}

void TestEspRomLoader::chipTables()
{
    QCOMPARE(EspRomLoader::chipFromId(13), EspChip::Esp32C6);
    QCOMPARE(EspRomLoader::chipFromId(23), EspChip::Esp32C5);
    // Ids are sparse: 1 lies inside the range yet belongs to no chip, while 24 lies just above the
    // last id tested. Both have to end as unknown.
    QCOMPARE(EspRomLoader::chipFromId(1), EspChip::ChipUnknown);
    QCOMPARE(EspRomLoader::chipFromId(24), EspChip::ChipUnknown);
    QCOMPARE(EspRomLoader::chipFromMagic(0x4361606F), EspChip::Esp32C3);
    QCOMPARE(EspRomLoader::chipFromMagic(0x7C41A06F), EspChip::Esp32C2);
    QCOMPARE(EspRomLoader::chipFromMagic(0x12345678), EspChip::ChipUnknown);
    QCOMPARE(EspRomLoader::chipName(EspChip::Esp32C61), QStringLiteral("ESP32-C61"));
    QCOMPARE(EspRomLoader::chipName(EspChip(11)), QStringLiteral("ESP (không rõ dòng chip)"));
    // The top byte of the id is the power of two of the size: 0x16 is 22, and 1 << 22 is 0x400000.
    QCOMPARE(EspRomLoader::flashSizeFromJedec(0x1640EF), quint32(0x400000));
    QCOMPARE(EspRomLoader::flashSizeFromJedec(0x1240C8), quint32(0x40000));
    QCOMPARE(EspRomLoader::flashSizeFromJedec(0x1A40EF), quint32(0x4000000));
    // Exponents from 0x12 to 0x1A are the accepted span, tested at both ends above. One step
    // outside on either side gives 0, meaning size not known.
    QCOMPARE(EspRomLoader::flashSizeFromJedec(0x1140EF), quint32(0));
    QCOMPARE(EspRomLoader::flashSizeFromJedec(0x1B40EF), quint32(0));
}

void TestEspRomLoader::commandSkipsForeignFrames()
{
    ScriptedTransport port;
    // Boot text, a frame that is no response, an answer to another opcode,
    // then the answer.
    port.device = answering({{0x0A, QByteArray("ets Jun  8 2016\r\n") + Slip::encode(hex("deadbeef"))
                                         + response(0x08, 1) + response(0x0A, 0x00F01D83)}});
    EspRomLoader loader(&port);
    quint32 value = 0;
    QVERIFY2(loader.readReg(0x40001000, value), qPrintable(loader.lastError));
    QCOMPARE(value, quint32(0x00F01D83));
    // Foreign frames are passed over while waiting; they must not cause the command to be sent
    // again.
    QCOMPARE(requests(port).size(), 1);
}

void TestEspRomLoader::commandFailures_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("writeFails");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("error"); // what reaches the caller's response record

    QTest::newRow("rejected") << response(0x0A, 0, {}, 1, 0x05) << false
                              << "Lệnh 0x0a bị từ chối: gói lệnh không hợp lệ (0x05)" << 0x05;
    QTest::newRow("silent") << QByteArray() << false << "Chip không phản hồi lệnh 0x0a sau 3000 ms" << 0;
    // The foreign answer carries status 1 and error 0x07. Neither may reach the caller, so the
    // expected error stays 0 and the failure is reported as a time-out.
    QTest::newRow("only foreign answers") << response(0x09, 0, {}, 1, 0x07) << false
                                          << "Chip không phản hồi lệnh 0x0a sau 3000 ms" << 0;
    QTest::newRow("write refused") << QByteArray() << true << "Không gửi được lệnh 0x0a: write refused" << 0;
}

void TestEspRomLoader::commandFailures()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, writeFails);
    ScriptedTransport port;
    port.failWrites = writeFails;
    port.device = answering({{0x0A, answer}});
    EspRomLoader loader(&port);
    EspRomLoader::Response r;
    // The 3000 passed here is the number that appears in the time-out texts of the table.
    QVERIFY(!loader.command(0x0A, le32(0x40001000), &r, 3000));
    QTEST(loader.lastError, "text");
    QTEST(int(r.error), "error");
}

void TestEspRomLoader::syncLeavesNoStrayAnswers()
{
    SimEspBoard board;
    board.powerOn(SimEspBoard::Mode::Loader);
    SimSerialTransport port(&board);
    port.setVirtualTime(true);
    QVERIFY(port.open(QStringLiteral("sim"), 115200, QSerialPort::NoParity));
    EspRomLoader loader(&port);
    QVERIFY2(loader.sync(1), qPrintable(loader.lastError));
    // A single request is expected, so the answers that have to be drained all stem from one sync.
    QCOMPARE(board.commandCount(0x08), 1);
    // The ROM answered eight times; the next command sees only its answer.
    quint32 value = 0;
    QVERIFY2(loader.readReg(0x40001000, value), qPrintable(loader.lastError));
    QCOMPARE(value, quint32(0x00F01D83));
    // Nothing may remain in the port after the exchange, or a later command would have to wade
    // through old answers.
    QCOMPARE(port.read(1, 10), QByteArray());
}

void TestEspRomLoader::syncGivesUp()
{
    ScriptedTransport port;
    EspRomLoader loader(&port);
    QVERIFY(!loader.sync(3));
    QCOMPARE(loader.lastError, QStringLiteral("Không đồng bộ được với bootloader ROM"));
    // One request for each permitted attempt, no more and no less.
    QCOMPARE(requests(port).size(), 3);
    // `mid(8)` drops the request header. What remains is the 36-byte sync payload: four fixed
    // bytes and 32 times 0x55.
    QCOMPARE(requests(port).first().mid(8), hex("07071220") + QByteArray(32, char(0x55)));
}

void TestEspRomLoader::vanishedPortIsTheReason()
{
    SimEspBoard board;
    board.powerOn(SimEspBoard::Mode::Loader);
    board.addFault(*EspFault::parse(QStringLiteral("unplug,op=0x0a")));
    SimSerialTransport port(&board);
    port.setVirtualTime(true);
    QVERIFY(port.open(QStringLiteral("sim"), 115200, QSerialPort::NoParity));
    EspRomLoader loader(&port);
    QVERIFY2(loader.sync(1), qPrintable(loader.lastError));
    // Taken after the successful sync, so that only the failing calls count towards the limit
    // below.
    const qint64 before = port.nowUs();
    quint32 value = 0;
    QVERIFY(!loader.readReg(0x40001000, value));
    const QString lost = QStringLiteral("Mất kết nối cổng (thiết bị bị rút?)");
    // The bare reason is expected here, not a time-out text. In the sync below the send itself
    // fails, so the same reason follows the text naming the command.
    QCOMPARE(loader.lastError, lost);
    // No attempt waits out its time-out on a port that is gone.
    QVERIFY(!loader.sync(5));
    QCOMPARE(loader.lastError, QStringLiteral("Không gửi được lệnh 0x08: ") + lost);
    // The clock is the port's own, in microseconds, so the limit is 100 ms for the failed read and
    // all sync attempts together.
    QVERIFY(port.nowUs() - before < 100 * 1000);
}

void TestEspRomLoader::detectChip_data()
{
    QTest::addColumn<QByteArray>("securityInfo");
    QTest::addColumn<QByteArray>("magicAnswer");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("chip");
    QTest::addColumn<bool>("readsMagic");
    QTest::addColumn<QString>("text");

    const QByteArray info12 = QByteArray(12, '\0');
    // The chip id is the word at offset 12, so a 12-byte answer ends just before it. The captured
    // reference is valid because the lambda is used only within this function.
    const auto withId = [&info12](quint32 id) { return info12 + le32(id) + le32(3); };
    QTest::newRow("chip id 13") << response(0x14, 0, withId(13)) << QByteArray() << true
                                << int(EspChip::Esp32C6) << false << "";
    QTest::newRow("rejected: magic") << response(0x14, 0, {}, 1, 0x05) << response(0x0A, 0x00F01D83) << true
                                     << int(EspChip::Esp32) << true << "";
    QTest::newRow("silent: magic") << QByteArray() << response(0x0A, 0x000007C6) << true
                                   << int(EspChip::Esp32S2) << true << "";
    QTest::newRow("12 bytes: magic") << response(0x14, 0, info12) << response(0x0A, 0x000007C6) << true
                                     << int(EspChip::Esp32S2) << true << "";
    // An answer with an id is not enough: 7 maps to no chip, so detection must still go on to the
    // magic register.
    QTest::newRow("id without a chip: magic") << response(0x14, 0, withId(7)) << response(0x0A, 0x00000009)
                                              << true << int(EspChip::Esp32S3) << true << "";
    QTest::newRow("id 24 and up: magic") << response(0x14, 0, withId(30)) << response(0x0A, 0xD7B73E80) << true
                                         << int(EspChip::Esp32H2) << true << "";
    // The register was read but its value matches nothing, so the chip is reset to unknown.
    QTest::newRow("unknown magic") << QByteArray() << response(0x0A, 0x0000ABCD) << false
                                   << int(EspChip::ChipUnknown) << true << "Không nhận ra chip (magic 0x0000abcd)";
    // Here no value was read at all, and the expected chip is the one set before the call: neither
    // `found` nor `loader.chip` may change.
    QTest::newRow("magic unreadable") << QByteArray() << QByteArray() << false << int(EspChip::Esp32P4) << true
                                      << "Chip không phản hồi lệnh 0x0a sau 3000 ms";
}

void TestEspRomLoader::detectChip()
{
    QFETCH(QByteArray, securityInfo);
    QFETCH(QByteArray, magicAnswer);
    QFETCH(bool, ok);
    QFETCH(int, chip);
    QFETCH(bool, readsMagic);
    ScriptedTransport port;
    port.device = answering({{0x14, securityInfo}, {0x0A, magicAnswer}});
    EspRomLoader loader(&port);
    loader.chip = EspChip::Esp32P4; // whatever a previous run found
    // Starts with the same chip as the loader, so a row expecting another chip proves that
    // detection wrote both.
    EspChip found = EspChip::Esp32P4;
    QCOMPARE(loader.detectChip(found), ok);
    QCOMPARE(int(found), chip);
    QCOMPARE(int(loader.chip), chip);
    // Request 0x14 goes out in each row; 0x0A follows only when the id did not settle the matter.
    // A silent chip is not asked twice.
    QCOMPARE(requests(port).size(), readsMagic ? 2 : 1);
    if (!ok)
        QTEST(loader.lastError, "text");
}

void TestEspRomLoader::beginPayloadFollowsTheChip_data()
{
    QTest::addColumn<int>("chip");
    QTest::addColumn<int>("bytes");
    // 16 bytes are four words, 20 are five. The chip decides which, and an undetected chip gets
    // the shorter form.
    QTest::newRow("ESP32") << int(EspChip::Esp32) << 16;
    QTest::newRow("no chip detected") << int(EspChip::ChipUnknown) << 16;
    QTest::newRow("ESP32-S2") << int(EspChip::Esp32S2) << 20;
    QTest::newRow("ESP32-C61") << int(EspChip::Esp32C61) << 20;
}

void TestEspRomLoader::beginPayloadFollowsTheChip()
{
    QFETCH(int, chip);
    QFETCH(int, bytes);
    ScriptedTransport port;
    port.device = answering({{0x02, response(0x02, 0)}, {0x10, response(0x10, 0)}});
    EspRomLoader loader(&port);
    loader.chip = EspChip(chip);
    // Size, block count, block size and offset go out in this order; the last argument is the
    // time-out and is not part of the payload.
    QVERIFY(loader.flashBegin(0x2000, 0, 1024, 0x10000, 3000));
    QVERIFY(loader.deflBegin(5000, 1500, 0x10000));
    const QList<QByteArray> sent = requests(port);
    QCOMPARE(sent.size(), 2);
    // The full five words are built and cut to the expected length, so one expression covers both
    // forms. The fifth word is zero.
    QCOMPARE(sent.at(0).mid(8), (le32(0x2000) + le32(0) + le32(1024) + le32(0x10000) + le32(0)).left(bytes));
    // 5000 bytes erase 5120 (whole KiB), 1500 compressed bytes are 2 blocks.
    QCOMPARE(sent.at(1).mid(8), (le32(5120) + le32(2) + le32(1024) + le32(0x10000) + le32(0)).left(bytes));
}

void TestEspRomLoader::eraseStopsAtTheFlashEnd_data()
{
    QTest::addColumn<quint32>("offset");
    QTest::addColumn<quint32>("size");
    QTest::addColumn<quint32>("erase");
    QTest::newRow("whole KiB before the end") << quint32(0x10000) << quint32(5000) << quint32(5120);
    // From 0x3FFFE0 only 32 bytes remain up to 0x400000. Rounding 32 up to 1024 would run past the
    // end, so the erase size is cut to 32.
    QTest::newRow("cut at the end") << quint32(0x3FFFE0) << quint32(32) << quint32(32);
    // A whole KiB from 0x3FFC00 ends exactly at 0x400000, so the rounded size stands.
    QTest::newRow("last KiB") << quint32(0x3FFC00) << quint32(32) << quint32(1024);
    // Data past the end is the ROM's to refuse.
    QTest::newRow("past the end") << quint32(0x3FFFE0) << quint32(64) << quint32(1024);
}

void TestEspRomLoader::eraseStopsAtTheFlashEnd()
{
    QFETCH(quint32, offset);
    QFETCH(quint32, size);
    ScriptedTransport port;
    port.device = answering({{0x0B, response(0x0B, 0)}, {0x10, response(0x10, 0)}});
    EspRomLoader loader(&port);
    loader.chip = EspChip::Esp32;
    // Must precede `deflBegin`: this is where the loader learns the flash size, 4 MiB, that the
    // cut is measured against.
    QVERIFY(loader.spiSetParams(0x400000));
    QVERIFY(loader.deflBegin(size, 20, offset));
    QFETCH(quint32, erase);
    // The erase size is the first payload word, right behind the 8-byte header.
    QCOMPARE(requests(port).last().mid(8, 4), le32(erase));
}

void TestEspRomLoader::timeoutsGrowWithSize_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<quint32>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("defl begin 1 MiB") << "defl" << quint32(0x100000) << "Chip không phản hồi lệnh 0x10 sau 30000 ms";
    QTest::newRow("defl begin 4 KiB") << "defl" << quint32(0x1000) << "Chip không phản hồi lệnh 0x10 sau 3000 ms";
    // 32000 ms for 4 MiB is 8 s per MiB. At that rate 64 KiB would get 500 ms, but the next row
    // expects 3000, so small sizes rest on a lower bound.
    QTest::newRow("md5 4 MiB") << "md5" << quint32(0x400000) << "Chip không phản hồi lệnh 0x13 sau 32000 ms";
    QTest::newRow("md5 64 KiB") << "md5" << quint32(0x10000) << "Chip không phản hồi lệnh 0x13 sau 3000 ms";
}

void TestEspRomLoader::timeoutsGrowWithSize()
{
    QFETCH(QString, operation);
    QFETCH(quint32, size);
    ScriptedTransport port; // answers nothing, and reads never wait
    EspRomLoader loader(&port);
    QByteArray digest;
    // Either operation must fail on the mute port; the time-out that was chosen can then be read
    // from the error text.
    QVERIFY(operation == QLatin1String("defl") ? !loader.deflBegin(size, size / 2, 0) : !loader.md5(0, size, digest));
    QTEST(loader.lastError, "text");
}

void TestEspRomLoader::md5Answers_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("digest");
    const QByteArray raw = hex("00112233445566778899aabbccddeeff");
    // The digest may arrive as 16 raw bytes or as hex text. Callers get 32 lower-case hex digits
    // either way, so they can compare digests as plain strings.
    QTest::newRow("raw digest") << raw << true << QByteArray("00112233445566778899aabbccddeeff");
    QTest::newRow("hex text, upper case") << QByteArray("00112233445566778899AABBCCDDEEFF") << true
                                          << QByteArray("00112233445566778899aabbccddeeff");
    // Whatever follows the first 32 characters is dropped.
    QTest::newRow("hex text and more") << QByteArray("00112233445566778899aabbccddeeff\r\n") << true
                                       << QByteArray("00112233445566778899aabbccddeeff");
    // Too short for either form. The answer itself reports success, so the length check is what
    // has to catch it.
    QTest::newRow("10 bytes") << QByteArray(10, '0') << false << QByteArray();
}

void TestEspRomLoader::md5Answers()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, ok);
    ScriptedTransport port;
    port.device = answering({{0x13, response(0x13, 0, data)}});
    EspRomLoader loader(&port);
    QByteArray digest;
    QCOMPARE(loader.md5(0x1000, 0x100, digest), ok);
    if (ok)
        QTEST(digest, "digest");
    else
        QCOMPARE(loader.lastError, QStringLiteral("Phản hồi MD5 không hợp lệ"));
    // Address and size, then two zero words. Checked for the refused answer too, as the request is
    // the same.
    QCOMPARE(requests(port).value(0).mid(8), le32(0x1000) + le32(0x100) + le32(0) + le32(0));
}

void TestEspRomLoader::readMacByteOrder()
{
    SimEspBoard board(*EspPersonality::forKey(QStringLiteral("esp32c3")));
    // All six bytes differ, so any swap in the order in which the loader puts them together would
    // show.
    board.setMac(hex("7cdfa1b2c3d4"));
    board.powerOn(SimEspBoard::Mode::Loader);
    SimSerialTransport port(&board);
    port.setVirtualTime(true);
    QVERIFY(port.open(QStringLiteral("sim"), 115200, QSerialPort::NoParity));
    EspRomLoader loader(&port);
    QByteArray mac;
    // The location of the MAC depends on the chip, so before detection the call has to fail
    // instead of reading some default address.
    QVERIFY(!loader.readMac(mac));
    QCOMPARE(loader.lastError, QStringLiteral("Chưa biết vị trí MAC trên chip này"));
    EspChip chip = EspChip::ChipUnknown;
    QVERIFY2(loader.sync(1) && loader.detectChip(chip), qPrintable(loader.lastError));
    QVERIFY2(loader.readMac(mac), qPrintable(loader.lastError));
    QCOMPARE(mac, hex("7cdfa1b2c3d4"));
}

void TestEspRomLoader::flashIdOnEveryChipWithSpi_data()
{
    QTest::addColumn<QString>("key");
    for (const char *key : {"esp32", "esp32s2", "esp32s3", "esp32c3", "esp32c2", "esp32c6", "esp32h2"})
        QTest::newRow(key) << QString::fromLatin1(key);
}

void TestEspRomLoader::flashIdOnEveryChipWithSpi()
{
    QFETCH(QString, key);
    const EspPersonality p = *EspPersonality::forKey(key);
    // Size and id agree: 0x18 is 24, and 1 << 24 is 0x1000000, 16 MiB.
    SimEspBoard board(p, 0x1000000, 0x1840C8);
    board.powerOn(SimEspBoard::Mode::Loader);
    SimSerialTransport port(&board);
    port.setVirtualTime(true);
    QVERIFY(port.open(QStringLiteral("sim"), 115200, QSerialPort::NoParity));
    EspRomLoader loader(&port);
    EspChip chip = EspChip::ChipUnknown;
    QVERIFY2(loader.sync(1) && loader.detectChip(chip), qPrintable(loader.lastError));
    QCOMPARE(EspRomLoader::chipName(chip), p.name);
    // Recorded after detection and before `flashId`, which uses these registers for its own SPI
    // command and has to restore them.
    const quint32 usr = board.reg(p.spiBase + p.spiUsr);
    const quint32 usr2 = board.reg(p.spiBase + p.spiUsr2);
    quint32 id = 0;
    QVERIFY2(loader.flashId(id), qPrintable(loader.lastError));
    QCOMPARE(id, quint32(0x1840C8));
    // The ROM's own settings are back in place.
    QCOMPARE(board.reg(p.spiBase + p.spiUsr), usr);
    QCOMPARE(board.reg(p.spiBase + p.spiUsr2), usr2);
}

void TestEspRomLoader::spiCommandFailures_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("text");
    // Detection succeeds on this chip; it is `flashId` that has to refuse, as it has no register
    // layout to work with.
    QTest::newRow("no SPI register set") << "esp32p4" << "" << "Chưa hỗ trợ đọc SPI flash trên chip này";
    QTest::newRow("never completes") << "esp32s3" << "spibusy" << "Lệnh SPI flash 0x9f không hoàn tất";
    // The refusal meets a register write within the SPI sequence. Its own text must survive in
    // `lastError` and not be replaced by a later step.
    QTest::newRow("a register write refused") << "esp32" << "error,op=0x09,nth=3"
                                              << "Lệnh 0x09 bị từ chối: chip không thực hiện được lệnh (0x06)";
}

void TestEspRomLoader::spiCommandFailures()
{
    QFETCH(QString, key);
    QFETCH(QString, fault);
    SimEspBoard board(*EspPersonality::forKey(key));
    if (!fault.isEmpty())
        board.addFault(*EspFault::parse(fault));
    board.powerOn(SimEspBoard::Mode::Loader);
    SimSerialTransport port(&board);
    port.setVirtualTime(true);
    QVERIFY(port.open(QStringLiteral("sim"), 115200, QSerialPort::NoParity));
    EspRomLoader loader(&port);
    EspChip chip = EspChip::ChipUnknown;
    // Sync and detection have to pass in every row, so the failure below can come only from
    // `flashId`.
    QVERIFY2(loader.sync(1) && loader.detectChip(chip), qPrintable(loader.lastError));
    quint32 id = 0;
    QVERIFY(!loader.flashId(id));
    QTEST(loader.lastError, "text");
}

void TestEspRomLoader::shortSlowRead()
{
    ScriptedTransport port;
    // The answer is well formed and reports success but carries 40 bytes where 64 are asked for. A
    // short read has to count as a failure, with the address and both counts in the text.
    port.device = answering({{0x0E, response(0x0E, 0, QByteArray(40, 'x'))}});
    EspRomLoader loader(&port);
    QByteArray out;
    QVERIFY(!loader.readFlashSlow(0x1000, 64, out));
    QCOMPARE(loader.lastError, QStringLiteral("Đọc flash tại 0x00001000: nhận 40/64 byte"));
}

// Uses a core application without GUI, so the tests also run where there is no display.
QTEST_GUILESS_MAIN(TestEspRomLoader)
#include "tst_esproomloader.moc"
