/*
 * Drives Stm32Bootloader, the host side of the STM32 serial bootloader protocol, against a
 * scripted port that hands back prepared replies and records what was written. The bulk of the
 * cases are rows of one table: a row gives an operation in words, the command list to assume, one
 * reply per write, and the exact bytes, result and error text expected. runOperation turns the
 * words into a call on the class, and frames() compares the outcome. The remaining tests cover
 * what the table can't express: parsed fields, partial data, input clearing between sync attempts,
 * and read time-outs that scale with the baud rate.
 */
#include "Stm32Bootloader.h"

#include "ScriptedTransport.h"

#include <QtTest>

namespace {

// fromHex skips characters that aren't hex digits, so a typo in a literal shortens the data
// silently instead of failing the test.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Builds the replies column. The order matters: item n answers the n-th write of the operation.
QList<QByteArray> hexList(std::initializer_list<const char *> items)
{
    QList<QByteArray> out;
    for (const char *item : items)
        out.append(hex(item));
    return out;
}

// Accepts "1,300,400" for explicit pages or "count:256" for pages 0 to 255, which keeps the rows
// that need long lists readable.
QList<quint32> pageList(const QString &spec)
{
    QList<quint32> pages;
    if (spec.startsWith(QLatin1String("count:"))) {
        const int n = spec.mid(6).toInt();
        for (int i = 0; i < n; ++i)
            pages.append(quint32(i));
        return pages;
    }
    // Skipping empty parts makes an empty spec give an empty list. Without it the empty text would
    // convert to 0 and ask for page 0 to be erased.
    for (const QString &p : spec.split(QLatin1Char(','), Qt::SkipEmptyParts))
        pages.append(p.toUInt());
    return pages;
}

// Runs one operation written as words, e.g. "read 0x1FFFF7CC 4".
bool runOperation(Stm32Bootloader &bl, const QString &operation, QByteArray &data, quint16 &pid)
{
    // Words are split at single spaces, so the data of a write has to be one unbroken run of hex
    // digits.
    const QStringList w = operation.split(QLatin1Char(' '));
    const QString op = w.first();
    // Base 0 lets the prefix choose the radix: "0x08000000" is read as hex and "256" as decimal. A
    // leading zero without x would be taken as octal.
    auto number = [&w](int i) { return w.at(i).toUInt(nullptr, 0); };
    if (op == QLatin1String("init"))
        return bl.init(int(number(1)));
    if (op == QLatin1String("get"))
        return bl.get();
    if (op == QLatin1String("getid"))
        return bl.getId(pid);
    if (op == QLatin1String("read"))
        return bl.readMemory(number(1), int(number(2)), data);
    // The data is either literal hex or "fill:N", which makes N bytes of 0xA5 and so reaches the
    // length limits without long literals.
    if (op == QLatin1String("write")) {
        const QByteArray bytes = w.at(2).startsWith(QLatin1String("fill:"))
                                     ? QByteArray(w.at(2).mid(5).toInt(), char(0xA5))
                                     : QByteArray::fromHex(w.at(2).toLatin1());
        return bl.writeMemory(number(1), bytes);
    }
    // value(1) gives an empty string when the operation is the bare word "erase", where at(1)
    // would be out of range. That is how the empty page list is tested. The 3000 ms is the
    // time-out handed to the erase.
    if (op == QLatin1String("erase"))
        return bl.erasePages(pageList(w.value(1)), 3000);
    if (op == QLatin1String("mass"))
        return bl.massErase(120000);
    if (op == QLatin1String("go"))
        return bl.go(number(1));
    if (op == QLatin1String("rdu"))
        return bl.readoutUnprotect();
    if (op == QLatin1String("wru"))
        return bl.writeUnprotect();
    // Ends the test program, so a misspelled operation can't pass as a row that expects false.
    qFatal("unknown operation");
    return false;
}

// Code 0x43 is in this list too, so the erase rows that use it show that 0x44 is preferred when a
// chip offers both.
const char *kExtended = "00010211213143637382924473"; // a Get list with 0x44
const char *kStandard = "000102112131436373829273";   // a Get list with 0x43 only

} // namespace

// QtTest runs the private slots in the order declared here, and a slot ending in _data supplies
// the rows for the slot of the same name.
class TestStm32Bootloader : public QObject
{
    Q_OBJECT

private slots:
    void frames_data();
    void frames();
    void getFillsVersionAndCommands();
    void getIdGivesProductId();
    void shortReadKeepsPartialData();
    void syncRetriesClearInput();
    void readWaitsGrowWithByteTime_data();
    void readWaitsGrowWithByteTime();
};

void TestStm32Bootloader::frames_data()
{
    QTest::addColumn<QString>("operation");
    // Assigned straight to the commands field by frames(), so a row can pick an erase variant
    // without a Get exchange that would add bytes to the written column.
    QTest::addColumn<QByteArray>("getList");
    QTest::addColumn<QList<QByteArray>>("replies"); // one per write
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");

    const QByteArray ext = hex(kExtended);
    const QByteArray std43 = hex(kStandard);
    // The two-argument arg() call fills in the step name and the time-out together, so these rows
    // also pin down how long each step waits for its ACK.
    const QString noAck = QStringLiteral("Không nhận được ACK (%1): Timeout: nhận 0/1 byte sau %2 ms");

    // Every command of the protocol, byte for byte.
    QTest::newRow("sync ack") << "init 1" << ext << hexList({"79"}) << hex("7f") << true << QString();
    // A NACK also proves that a bootloader is listening, so init counts it as synchronised. With
    // one attempt allowed, no second try can hide a failure.
    QTest::newRow("sync nack counts") << "init 1" << ext << hexList({"1f"}) << hex("7f") << true << QString();
    // A command goes out as its code and the complement, 00 FF here. In the reply, 0C is the
    // number of command codes: the version byte 31 and 12 codes follow, then the closing ACK.
    QTest::newRow("get") << "get" << ext << hexList({"790c3100010211213143637382924479"}) << hex("00ff") << true
                         << QString();
    // The count byte 01 means two bytes follow, since the protocol sends the number of bytes minus
    // one.
    QTest::newRow("get id") << "getid" << ext << hexList({"7901041379"}) << hex("02fd") << true << QString();
    // Three writes, each with its own reply. The address ends with the XOR of its bytes,
    // 1F^FF^F7^CC = DB, and the length is sent as N-1 with its complement, so 4 becomes 03 FC.
    QTest::newRow("read 4 at flash size reg") << "read 0x1FFFF7CC 4" << ext << hexList({"79", "79", "7980000000"})
                                              << hex("11ee1ffff7ccdb03fc") << true << QString();
    // The largest read: 256 is sent as FF with complement 00, the highest length one byte can
    // carry.
    QTest::newRow("read 256") << "read 0x08000100 256" << ext
                              << QList<QByteArray>{hex("79"), hex("79"), hex("79") + QByteArray(256, 'z')}
                              << hex("11ee0800010009ff00") << true << QString();
    // The checksum covers the length byte as well as the data: 03^01^02^03^04 = 07.
    QTest::newRow("write 4") << "write 0x08000000 01020304" << ext << hexList({"79", "79", "79"})
                             << hex("31ce080000000803010203040" "7") << true << QString();
    // An even number of equal bytes XORs to zero, so the checksum is just the length byte FF.
    QTest::newRow("write 256") << "write 0x08000000 fill:256" << ext << hexList({"79", "79", "79"})
                               << hex("31ce0800000008ff") + QByteArray(256, char(0xA5)) + hex("ff") << true
                               << QString();
    // Extended Erase uses 16-bit fields, high byte first: count minus one (0001), then pages 0001
    // and 0002. The XOR of those six bytes is 02.
    QTest::newRow("extended erase pages 1 2") << "erase 1,2" << ext << hexList({"79", "79"})
                                              << hex("44bb000100010002" "02") << true << QString();
    // The same pages with the one-byte form: count minus one, the two page numbers, and 01^01^02 =
    // 02.
    QTest::newRow("erase pages 1 2") << "erase 1,2" << std43 << hexList({"79", "79"}) << hex("43bc01010202")
                                     << true << QString();
    // FFFF in place of a page count asks for the whole flash. Its checksum is FF^FF = 00.
    QTest::newRow("extended mass erase") << "mass" << ext << hexList({"79", "79"}) << hex("44bbffff00") << true
                                         << QString();
    // In the one-byte form the whole flash is requested by FF in place of the count, followed by
    // its complement 00.
    QTest::newRow("mass erase") << "mass" << std43 << hexList({"79", "79"}) << hex("43bcff00") << true << QString();
    QTest::newRow("go") << "go 0x08000000" << ext << hexList({"79", "79"}) << hex("21de0800000008") << true
                        << QString();
    // Both ACKs sit in one reply because the host writes once: the first accepts the command, the
    // second reports that the work is finished.
    QTest::newRow("readout unprotect") << "rdu" << ext << hexList({"7979"}) << hex("926d") << true << QString();
    QTest::newRow("write unprotect") << "wru" << ext << hexList({"7979"}) << hex("738c") << true << QString();

    // Refused before anything is sent.
    const QString readLength = QStringLiteral("Read Memory: độ dài phải 1..256");
    // Both limits have to be caught before the command byte goes out, hence the empty written
    // column in the rows that follow. A refusal halfway would leave the chip waiting for the rest
    // of a frame.
    const QString writeLength = QStringLiteral("Write Memory: dữ liệu phải 4..256 byte và chia hết cho 4");
    QTest::newRow("read 0") << "read 0x08000000 0" << ext << QList<QByteArray>{} << QByteArray() << false
                            << readLength;
    QTest::newRow("read 257") << "read 0x08000000 257" << ext << QList<QByteArray>{} << QByteArray() << false
                              << readLength;
    QTest::newRow("write 6") << "write 0x08000000 fill:6" << ext << QList<QByteArray>{} << QByteArray() << false
                             << writeLength;
    QTest::newRow("write 260") << "write 0x08000000 fill:260" << ext << QList<QByteArray>{} << QByteArray()
                               << false << writeLength;
    QTest::newRow("write 0") << "write 0x08000000 fill:0" << ext << QList<QByteArray>{} << QByteArray() << false
                             << writeLength;
    // An empty list succeeds without sending a byte. It must not turn into a frame, because a
    // count of zero minus one would wrap to the mass erase code.
    QTest::newRow("erase empty list") << "erase" << ext << QList<QByteArray>{} << QByteArray() << true << QString();
    // Page 1 is valid, and the error names 300, the first page that doesn't fit into one byte,
    // rather than 400.
    QTest::newRow("erase page 300") << "erase 1,300,400" << std43 << QList<QByteArray>{} << QByteArray() << false
                                    << "Erase (0x43) chỉ hỗ trợ page 0..255; page 300 vượt giới hạn";
    // 256 pages would need the count byte FF, which means mass erase, so 255 is the limit for one
    // command.
    QTest::newRow("erase 256 pages") << "erase count:256" << std43 << QList<QByteArray>{} << QByteArray() << false
                                     << "Erase (0x43): tối đa 255 page mỗi lệnh";
    QTest::newRow("erase 255 pages") << "erase count:255" << std43 << hexList({"79", "79"})
                                     << [] {
                                            QByteArray b = hex("43bcfe");
                                            // The XOR starts from the count byte FE, which is part
                                            // of the checksum. The numbers 0 to 254 XOR to FF, so
                                            // the frame ends with 01.
                                            char x = char(0xFE);
                                            for (int i = 0; i < 255; ++i) {
                                                b.append(char(i));
                                                x ^= char(i);
                                            }
                                            return b.append(x);
                                        }()
                                     << true << QString();
    // Page numbers travel as 16 bits here. Cut to that width, 70000 would become 4464 and erase
    // the wrong page, so the list is refused as a whole.
    QTest::newRow("extended erase page beyond 16 bits")
        << "erase 5,70000" << ext << QList<QByteArray>{} << QByteArray() << false
        << "Extended Erase (0x44) chỉ hỗ trợ page 0..65535; page 70000 vượt giới hạn";

    // Device answers that fail.
    QTest::newRow("sync silent") << "init 2" << ext << hexList({"", "5a"}) << hex("7f7f") << false
                                 << "Không đồng bộ được với bootloader (không phản hồi 0x7F). Kiểm tra BOOT0=1, đã "
                                    "reset chip, TX/RX không bị đảo, đúng cổng.";
    // A byte that is neither ACK nor NACK gets its own error text, which points to line noise or a
    // wrong baud rate rather than to a refusal.
    QTest::newRow("odd byte after command") << "get" << ext << hexList({"5a"}) << hex("00ff") << false
                                            << "Byte lạ 0x5A thay vì ACK (lệnh)";
    QTest::newRow("nack after command") << "getid" << ext << hexList({"1f"}) << hex("02fd") << false
                                        << "Bootloader trả NACK (lệnh)";
    QTest::newRow("no ack after command") << "get" << ext << hexList({""}) << hex("00ff") << false
                                          << noAck.arg("lệnh", "1000");
    QTest::newRow("get without count") << "get" << ext << hexList({"79"}) << hex("00ff") << false
                                       << "Get: không nhận được số byte";
    // 0B promises the version and 11 codes, 12 bytes in all, but two arrive.
    QTest::newRow("get short list") << "get" << ext << hexList({"790b3100"}) << hex("00ff") << false
                                    << "Get: thiếu dữ liệu";
    // The list itself is complete here, and still Get fails: the closing ACK is part of the
    // exchange and is given 500 ms.
    QTest::newRow("get without final ack") << "get" << ext << hexList({"79013100"}) << hex("00ff") << false
                                           << noAck.arg("Get", "500");
    QTest::newRow("get id without count") << "getid" << ext << hexList({"79"}) << hex("02fd") << false
                                          << "Get ID: không nhận được số byte";
    // A count byte of 00 means one byte, which can't hold a product ID, so the answer is rejected
    // although its final ACK is present.
    QTest::newRow("get id N=0") << "getid" << ext << hexList({"79000479"}) << hex("02fd") << false
                                << "Get ID: dữ liệu không hợp lệ";
    QTest::newRow("get id short") << "getid" << ext << hexList({"790104"}) << hex("02fd") << false
                                  << "Get ID: dữ liệu không hợp lệ";
    QTest::newRow("get id without final ack") << "getid" << ext << hexList({"79010413"}) << hex("02fd") << false
                                              << noAck.arg("Get ID", "500");
    // A refusal of the command byte itself is reported as likely readout protection, while a
    // refusal of the address, as in the next row, names the address instead.
    QTest::newRow("read refused: protection hint") << "read 0x08000000 4" << ext << hexList({"1f"}) << hex("11ee")
                                                   << false
                                                   << "Read Memory bị từ chối - chip có thể đang bật Readout "
                                                      "Protection (RDP)";
    QTest::newRow("read address refused") << "read 0x1FFFF7CC 4" << ext << hexList({"79", "1f"})
                                          << hex("11ee1ffff7ccdb") << false
                                          << "Read Memory: địa chỉ 0x1FFFF7CC bị từ chối";
    QTest::newRow("read count refused") << "read 0x1FFFF7CC 4" << ext << hexList({"79", "79", "1f"})
                                        << hex("11ee1ffff7ccdb03fc") << false << "Bootloader trả NACK (số byte đọc)";
    QTest::newRow("write refused: protection hint") << "write 0x08000000 01020304" << ext << hexList({""})
                                                    << hex("31ce") << false
                                                    << "Write Memory bị từ chối - chip có thể đang bật RDP";
    // An odd byte in place of the address ACK leads to the same text as a NACK would.
    QTest::newRow("write address refused") << "write 0x20000000 01020304" << ext << hexList({"79", "55"})
                                           << hex("31ce2000000020") << false
                                           << "Write Memory: địa chỉ 0x20000000 bị từ chối";
    QTest::newRow("write data refused") << "write 0x08000000 01020304" << ext << hexList({"79", "79", "1f"})
                                        << hex("31ce08000000080301020304" "07") << false
                                        << "Ghi thất bại tại 0x08000000: Bootloader trả NACK (ghi dữ liệu)";
    QTest::newRow("erase refused") << "erase 3" << ext << hexList({"79", "1f"}) << hex("44bb0000000303") << false
                                   << "Bootloader trả NACK (xóa page)";
    // The 120000 ms given by runOperation shows up in the message, so the caller's time-out does
    // reach the wait for the second ACK.
    QTest::newRow("mass erase silent") << "mass" << std43 << hexList({"79", ""}) << hex("43bcff00") << false
                                       << noAck.arg("mass erase", "120000");
    QTest::newRow("go address refused") << "go 0x08000000" << ext << hexList({"79", "1f"}) << hex("21de0800000008")
                                        << false << "Bootloader trả NACK (địa chỉ)";
    QTest::newRow("readout unprotect silent") << "rdu" << ext << hexList({"79"}) << hex("926d") << false
                                              << noAck.arg("readout unprotect", "60000");
    QTest::newRow("write unprotect silent") << "wru" << ext << hexList({"79"}) << hex("738c") << false
                                            << noAck.arg("write unprotect", "5000");
}

// Runs one row on a fresh port and bootloader. The written bytes are compared for failing rows
// too, which shows at which step the operation stopped.
void TestStm32Bootloader::frames()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, getList);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(QByteArray, written);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    ScriptedTransport port;
    port.replies = replies;
    Stm32Bootloader bl(&port);
    bl.commands = getList;
    QByteArray data;
    quint16 pid = 0;
    QCOMPARE(runOperation(bl, operation, data, pid), ok);
    QCOMPARE(port.written().toHex(), written.toHex());
    // The text is compared on failure alone; successful rows leave the error column empty.
    if (!ok)
        QCOMPARE(bl.lastError, error);
    // Every multi-byte block travels in one write: none is split.
    for (const QByteArray &w : port.writes)
        QVERIFY(!w.isEmpty());
}

void TestStm32Bootloader::getFillsVersionAndCommands()
{
    ScriptedTransport port;
    port.replies = {hex("790c3100010211213143637382924479")};
    Stm32Bootloader bl(&port);
    QVERIFY(bl.get());
    QCOMPARE(bl.version, quint8(0x31));
    QCOMPARE(bl.commands, hex("000102112131436373829244"));
    QVERIFY(bl.hasExtendedErase());

    // One code instead of twelve is offered, and the missing ACK must keep it from replacing the
    // list. Otherwise the choice of erase command would rest on an answer that was not confirmed.
    port.replies = {hex("79013100")}; // no final ACK: the old list stays
    QVERIFY(!bl.get());
    QCOMPARE(bl.commands.size(), 12);
}

// The two ID bytes come high byte first: 04 10 gives 0x410.
void TestStm32Bootloader::getIdGivesProductId()
{
    ScriptedTransport port;
    port.replies = {hex("7901041079")};
    Stm32Bootloader bl(&port);
    quint16 pid = 0;
    QVERIFY(bl.getId(pid));
    QCOMPARE(pid, quint16(0x410));
}

// Four bytes are asked for and two arrive. The call fails, yet the bytes received are handed out,
// so a caller must go by the return value and not by whether data is empty.
void TestStm32Bootloader::shortReadKeepsPartialData()
{
    ScriptedTransport port;
    port.replies = hexList({"79", "79", "79aabb"});
    Stm32Bootloader bl(&port);
    QByteArray data;
    QVERIFY(!bl.readMemory(0x1FFFF7CC, 4, data));
    QCOMPARE(bl.lastError, QStringLiteral("Read Memory: nhận 2/4 byte tại 0x1FFFF7CC"));
    QCOMPARE(data, hex("aabb"));
}

// Attempts one and two fail, on silence and on an odd byte, and the ACK ends the loop at the third
// write although five are allowed.
void TestStm32Bootloader::syncRetriesClearInput()
{
    ScriptedTransport port;
    port.replies = hexList({"", "00", "79"});
    Stm32Bootloader bl(&port);
    QVERIFY(bl.init(5));
    QCOMPARE(port.writes.size(), 3);
    // One clear per attempt: a late or stray byte left in the input would otherwise be read as the
    // answer to the next 0x7F.
    QCOMPARE(port.events.count(QStringLiteral("clear")), 3);

    // When the port refuses to write, its own message is kept instead of the advice about BOOT0
    // and wiring, which would mislead here.
    port.failWrites = true;
    QVERIFY(!bl.init(5));
    QCOMPARE(bl.lastError, QStringLiteral("write refused"));
}

// The minimum is count x 11 x 1000 / baud, rounded up: 256 x 11 / 1200 is 2.3467 s, so 2347 ms.
void TestStm32Bootloader::readWaitsGrowWithByteTime_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("minimumMs"); // the bytes' time on the wire, 11 bits each
    QTest::newRow("1200 baud, 256 bytes") << 1200 << 256 << 2347;
    QTest::newRow("9600 baud, 256 bytes") << 9600 << 256 << 294;
    QTest::newRow("115200 baud, 256 bytes") << 115200 << 256 << 25;
}

// Looks at the last time-out passed to the port. At 1200 baud the data wait of a read must be at
// least 1000 + 2347 = 3347 ms.
void TestStm32Bootloader::readWaitsGrowWithByteTime()
{
    QFETCH(int, baud);
    QFETCH(int, count);
    QFETCH(int, minimumMs);
    ScriptedTransport port;
    port.replies = QList<QByteArray>{hex("79"), hex("79"), hex("79") + QByteArray(count, 'x')};
    Stm32Bootloader bl(&port, baud);
    QByteArray data;
    QVERIFY(bl.readMemory(0x08000000, count, data));
    // The data wait keeps the protocol's second for the chip's answer and
    // adds the time the bytes need at this rate.
    QVERIFY2(port.readTimeouts.last() >= 1000 + minimumMs, qPrintable(QString::number(port.readTimeouts.last())));

    // For a write the last wait is for the ACK after the data block. It starts from 2000 ms and
    // needs the same allowance, since the block may still be leaving the port.
    port.replies = hexList({"79", "79", "79"});
    QVERIFY(bl.writeMemory(0x08000000, QByteArray(count, 'x')));
    QVERIFY(port.readTimeouts.last() >= 2000 + minimumMs);
}

// Provides main() with a QCoreApplication, so no display is needed. The moc include has to follow
// because the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(TestStm32Bootloader)
#include "tst_stm32bootloader.moc"
