// The simulated STM32 bootloader and board, checked byte for byte against
// the published USART protocol, and the in-process transport on it.

#include "SimSerialTransport.h"
#include "SimStm32Board.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// fromHex() skips characters that are not hex digits, so the literals may hold spaces between
// fields.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Host-side frames, built by hand so the tests read like the protocol.
QByteArray command(quint8 code)
{
    // A command is its code followed by the complement: 0x11 goes out as 11 EE.
    QByteArray f;
    f.append(char(code));
    f.append(char(code ^ 0xFF));
    return f;
}

QByteArray addressFrame(quint32 a)
{
    // The address goes out high byte first, then the XOR of its four bytes: 0x08000400 becomes 08
    // 00 04 00 0C.
    QByteArray f;
    for (int shift = 24; shift >= 0; shift -= 8)
        f.append(char(a >> shift));
    f.append(char(f.at(0) ^ f.at(1) ^ f.at(2) ^ f.at(3)));
    return f;
}

QByteArray withChecksum(QByteArray block)
{
    // The XOR covers every byte of the block, the leading count included: 03 11 22 33 44 gives 47.
    char x = 0;
    for (char c : block)
        x ^= c;
    block.append(x);
    return block;
}

QByteArray writeData(const QByteArray &data)
{
    // The count byte is the length minus one, so data must hold 1 to 256 bytes; four bytes start
    // with 03.
    return withChecksum(char(data.size() - 1) + data);
}

// Every reply byte to the host's chunks, one chunk at a time.
QByteArray exchange(SimDevice &device, const QList<QByteArray> &chunks)
{
    QByteArray all;
    for (const QByteArray &c : chunks) {
        // The replies' delays are ignored here, so tests through exchange() do not wait;
        // delayedReplies() looks at them directly.
        for (const SimReply &r : device.hostWrite(c))
            all += r.bytes;
    }
    return all;
}

// Needs a device that is already synced. Success reads 79 79 79, one ACK each for command, address
// and data; a refusal shows as 1F at the step that failed.
QByteArray writeMemory(SimDevice &device, quint32 address, const QByteArray &data)
{
    return exchange(device, {command(0x31), addressFrame(address), writeData(data)});
}

// n runs from 1 to 256 and is sent as n - 1 with its complement, so 4 becomes 03 FC. A good reply
// is three ACKs followed by the n bytes.
QByteArray readMemory(SimDevice &device, quint32 address, int n)
{
    QByteArray count;
    count.append(char(n - 1));
    count.append(char((n - 1) ^ 0xFF));
    return exchange(device, {command(0x11), addressFrame(address), count});
}

// "rts=0,dtr=1,w100,dtr=0" on a transport; the model needs no waits.
void runLines(SimSerialTransport &port, const QString &steps)
{
    // Steps apply from left to right, and a wait such as "w100" matches neither branch and is
    // passed over.
    for (const QString &step : steps.split(QLatin1Char(','))) {
        if (step.startsWith(QLatin1String("dtr=")))
            port.setDtr(step.endsWith(QLatin1Char('1')));
        else if (step.startsWith(QLatin1String("rts=")))
            port.setRts(step.endsWith(QLatin1Char('1')));
    }
}

SimStm32Board::Mode modeNamed(const QString &name)
{
    if (name == QLatin1String("bootloader"))
        return SimStm32Board::Mode::Bootloader;
    if (name == QLatin1String("application"))
        return SimStm32Board::Mode::Application;
    // Any other name lands here, not just "reset".
    return SimStm32Board::Mode::Reset;
}

} // namespace

// Works on the board in this process, with no pseudo-terminal. The protocol tests hand bytes to
// the board through exchange(), while the transport tests go through SimSerialTransport, mostly on
// virtual time so that timeouts cost no real waiting. Boards are local to a test function, so
// every table row starts from a new one.
class TestStm32Sim : public QObject
{
    Q_OBJECT

private slots:
    void frames_data();
    void frames();
    void flashBitsOnlyFall();
    void erase_data();
    void erase();
    void readoutProtection();
    void writeProtection();
    void faults_data();
    void faults();
    void delayedReplies();
    void unplugMidWrite();
    void resetWiring_data();
    void resetWiring();
    void transportDeadlines();
    void transportClosedPort();
    void transportWrongParity();
    void transportTrace();
    void wireModelTiming();
    void transcriptAndDump();
    void faultSpecs_data();
    void faultSpecs();
};

void TestStm32Sim::frames_data()
{
    QTest::addColumn<int>("pid");
    QTest::addColumn<QString>("host");   // hex chunks separated by '|'
    QTest::addColumn<QString>("device"); // every reply byte, hex

    QTest::newRow("sync") << 0x410 << "7F" << "79";
    // Once synced, 0x7F is no longer a greeting and is refused like an unknown command.
    QTest::newRow("second sync refused") << 0x410 << "7F|7F" << "79 1F";
    QTest::newRow("noise before sync ignored") << 0x410 << "00 FF 55|7F" << "79";
    // 0B is the number of following bytes minus one: the version 22 and eleven command codes make
    // twelve. The F4 row differs in its version and in offering 44 in place of 43.
    QTest::newRow("get F1") << 0x410 << "7F|00 FF" << "79 79 0B 22 00 01 02 11 21 31 43 63 73 82 92 79";
    QTest::newRow("get F4") << 0x413 << "7F|00 FF" << "79 79 0B 31 00 01 02 11 21 31 44 63 73 82 92 79";
    QTest::newRow("get version") << 0x410 << "7F|01 FE" << "79 79 22 00 00 79";
    QTest::newRow("get id F4") << 0x413 << "7F|02 FD" << "79 79 01 04 13 79";
    QTest::newRow("get id G0") << 0x466 << "7F|02 FD" << "79 79 01 04 66 79";
    QTest::newRow("bad complement") << 0x410 << "7F|11 EF" << "79 1F";
    QTest::newRow("F4 has no Erase 0x43") << 0x413 << "7F|43 BC" << "79 1F";
    QTest::newRow("F1 has no Extended Erase") << 0x410 << "7F|44 BB" << "79 1F";

    // The register is little-endian: 80 00 is 0x0080, or 128 KiB. In the F4 row the size is in the
    // upper half of the word, where 00 04 is 0x0400, or 1024 KiB.
    QTest::newRow("read F1 flash size register")
        << 0x410 << "7F|11 EE|1F FF F7 E0 F7|03 FC" << "79 79 79 79 80 00 FF FF";
    QTest::newRow("read F4 flash size register")
        << 0x413 << "7F|11 EE|1F FF 7A 20 BA|03 FC" << "79 79 79 79 FF FF 00 04";
    // Same bytes as the F1 register row, cut at other places: the reply must depend on the bytes
    // and not on how they arrive.
    QTest::newRow("read in odd chunks")
        << 0x410 << "7F|11|EE 1F FF|F7 E0 F7 03|FC" << "79 79 79 79 80 00 FF FF";
    QTest::newRow("read address checksum wrong") << 0x410 << "7F|11 EE|08 00 00 00 00" << "79 79 1F";
    QTest::newRow("read outside memory") << 0x410 << "7F|11 EE|40 00 00 00 40" << "79 79 1F";
    QTest::newRow("read count complement wrong")
        << 0x410 << "7F|11 EE|08 00 00 00 08|03 FB" << "79 79 79 1F";
    // The address 0x0801FFF0 is valid and gets its ACK. The 32 bytes asked for would end at
    // 0x08020010, 16 past the end of flash, so the NACK comes at the count.
    QTest::newRow("read past the end of flash")
        << 0x410 << "7F|11 EE|08 01 FF F0 06|1F E0" << "79 79 79 1F";

    QTest::newRow("write") << 0x410 << "7F|31 CE|08 00 00 00 08|03 11 22 33 44 47" << "79 79 79 79";
    QTest::newRow("write checksum wrong")
        << 0x410 << "7F|31 CE|08 00 00 00 08|03 11 22 33 44 46" << "79 79 79 1F";
    // The checksum DF is right, so the refusal is due to the length: flash takes no three-byte
    // write.
    QTest::newRow("write three bytes to flash")
        << 0x410 << "7F|31 CE|08 00 00 00 08|02 AA BB CC DF" << "79 79 79 1F";
    QTest::newRow("write to system memory") << 0x410 << "7F|31 CE|1F FF F0 00 10" << "79 79 1F";

    // 01 is the page count minus one, 05 and 06 are the pages, and 02 is the XOR of the three.
    QTest::newRow("erase pages 5 and 6") << 0x410 << "7F|43 BC|01 05 06 02" << "79 79 79";
    QTest::newRow("erase global") << 0x410 << "7F|43 BC|FF 00" << "79 79 79";
    // Page 0x80 is 128, one past the last of the 128 pages of 1 KiB.
    QTest::newRow("erase page beyond flash") << 0x410 << "7F|43 BC|00 80 80" << "79 79 1F";
    // Extended Erase uses 16-bit fields: count minus one, then the sector numbers, with a single
    // XOR byte at the end.
    QTest::newRow("extended erase sectors 1 and 2")
        << 0x413 << "7F|44 BB|00 01 00 01 00 02 02" << "79 79 79";
    QTest::newRow("extended erase checksum wrong")
        << 0x413 << "7F|44 BB|00 01 00 01 00 02 03" << "79 79 1F";
    // 0x0C is sector 12, while the twelve sectors are numbered 0 to 11.
    QTest::newRow("extended erase sector 12 of 12")
        << 0x413 << "7F|44 BB|00 00 00 0C 0C" << "79 79 1F";
    QTest::newRow("extended mass erase") << 0x413 << "7F|44 BB|FF FF 00" << "79 79 79";
    // The checksum 01 is correct, so it is the request itself that is refused.
    QTest::newRow("no bank erase on a single bank") << 0x413 << "7F|44 BB|FF FE 01" << "79 79 1F";

    QTest::newRow("go to flash") << 0x410 << "7F|21 DE|08 00 00 00 08" << "79 79 79";
    QTest::newRow("go nowhere") << 0x410 << "7F|21 DE|00 00 00 00 00" << "79 79 1F";
    // After the sync ACK come two more: one for accepting the command and one for completing it.
    QTest::newRow("readout unprotect") << 0x410 << "7F|92 6D" << "79 79 79";
    QTest::newRow("write unprotect") << 0x413 << "7F|73 8C" << "79 79 79";
}

void TestStm32Sim::frames()
{
    QFETCH(int, pid);
    QFETCH(QString, host);
    QFETCH(QString, device);

    // forPid() is dereferenced unchecked, so a pid in the table must be one that has a
    // personality.
    SimStm32Board board(*Stm32Personality::forPid(quint16(pid)));
    QList<QByteArray> chunks;
    for (const QString &c : host.split(QLatin1Char('|')))
        chunks << QByteArray::fromHex(c.toLatin1());
    // The replies are compared as text, so the table must hold upper-case hex with single spaces.
    QCOMPARE(exchange(board, chunks).toHex(' ').toUpper(), device.toLatin1());
}

void TestStm32Sim::flashBitsOnlyFall()
{
    SimStm32Board board;
    exchange(board, {hex("7F")});
    QCOMPARE(writeMemory(board, 0x08000400, hex("F0F0F0F0")), hex("797979"));
    // Programming can clear bits but not set them, so the result is old AND new: F0 & 0F = 00, F0
    // & 0F = 00, F0 & FF = F0, F0 & 00 = 00. The write is still acknowledged although the flash
    // now differs from the data sent.
    QCOMPARE(writeMemory(board, 0x08000400, hex("0F0FFF00")), hex("797979"));
    QCOMPARE(board.memory(0x08000400, 4), hex("0000F000"));
    QCOMPARE(readMemory(board, 0x08000400, 4), hex("797979") + hex("0000F000"));

    // RAM is plain memory: the second write replaces the first.
    QCOMPARE(writeMemory(board, 0x20000100, hex("F0F0F0F0")), hex("797979"));
    QCOMPARE(writeMemory(board, 0x20000100, hex("0F0FFF00")), hex("797979"));
    QCOMPARE(board.memory(0x20000100, 4), hex("0F0FFF00"));

    // Erasing the page brings the flash bytes back to 0xFF.
    QCOMPARE(exchange(board, {command(0x43), hex("0001 01")}), hex("7979"));
    QCOMPARE(board.memory(0x08000400, 4), hex("FFFFFFFF"));
}

void TestStm32Sim::erase_data()
{
    QTest::addColumn<int>("pid");
    QTest::addColumn<QString>("request"); // hex after the command
    QTest::addColumn<QString>("erased");  // "address+size ..." that read 0xFF after

    // Page 127 starts at 127 * 1024 = 0x1FC00, the last KiB of the flash.
    QTest::newRow("F1 pages 0 and 127") << 0x410 << "01 00 7F 7E" << "08000000+1024 0801FC00+1024";
    QTest::newRow("F1 global") << 0x410 << "FF 00" << "08000000+131072";
    // Four sectors of 16 KiB and one of 64 KiB come first, so sector 5 starts at 128 KiB, offset
    // 0x20000.
    QTest::newRow("F4 sector 5 is 128 KiB") << 0x413 << "0000 0005 05" << "08020000+131072";
    // Sector 3 starts at 3 * 16 KiB = 0xC000, and 16 KiB + 64 KiB make the 81920 bytes.
    QTest::newRow("F4 sectors 3 and 4") << 0x413 << "0001 0003 0004 06" << "0800C000+81920";
    QTest::newRow("F4 mass") << 0x413 << "FFFF 00" << "08000000+1048576";
    QTest::newRow("G0 page 31, the last") << 0x466 << "0000 001F 1F" << "0800F800+2048";
}

void TestStm32Sim::erase()
{
    QFETCH(int, pid);
    QFETCH(QString, request);
    QFETCH(QString, erased);

    const Stm32Personality p = *Stm32Personality::forPid(quint16(pid));
    SimStm32Board board(p);
    // The flash starts as zeros, so any 0xFF found later was put there by the erase.
    board.loadFlash(QByteArray(int(p.flashKB * 1024), '\0'));
    // The request's layout depends on this choice: 8-bit fields for 0x43, 16-bit fields for 0x44.
    // Rows must be written to match their chip.
    const quint8 code = p.hasCommand(0x44) ? 0x44 : 0x43;
    QCOMPARE(exchange(board, {hex("7F"), command(code), QByteArray::fromHex(request.toLatin1())}),
             hex("797979"));

    // Builds the entire expected flash and compares it whole, so erasing too much fails just as
    // erasing too little does.
    QByteArray expected(int(p.flashKB * 1024), '\0');
    for (const QString &range : erased.split(QLatin1Char(' '))) {
        const QStringList parts = range.split(QLatin1Char('+'));
        const int offset = int(parts.at(0).toUInt(nullptr, 16) - p.flashBase);
        expected.replace(offset, parts.at(1).toInt(), QByteArray(parts.at(1).toInt(), char(0xFF)));
    }
    QVERIFY(board.flash() == expected);
}

void TestStm32Sim::readoutProtection()
{
    SimStm32Board board;
    board.loadFlash(hex("00112233"));
    board.setReadoutProtected(true);
    exchange(board, {hex("7F")});

    // Reads, writes, erases and jumps are refused at the command; the
    // identity is still given.
    QCOMPARE(exchange(board, {command(0x11)}), hex("1F"));
    QCOMPARE(exchange(board, {command(0x31)}), hex("1F"));
    QCOMPARE(exchange(board, {command(0x43)}), hex("1F"));
    QCOMPARE(exchange(board, {command(0x21)}), hex("1F"));
    QCOMPARE(exchange(board, {command(0x02)}), hex("79010410" "79"));
    // memory() shows the board's contents even under protection, which proves that the refused
    // commands changed nothing.
    QCOMPARE(board.memory(0x08000000, 4), hex("00112233"));

    // Unprotecting erases the whole flash and resets the chip, which then
    // waits for a fresh 0x7F.
    const int starts = board.resetCount();
    QCOMPARE(exchange(board, {command(0x92)}), hex("7979"));
    QVERIFY(!board.readoutProtected());
    QCOMPARE(board.memory(0x08000000, 4), hex("FFFFFFFF"));
    QCOMPARE(board.resetCount(), starts + 1);
    // The reset dropped the sync, so this command gets no reply at all, not even a NACK.
    QCOMPARE(exchange(board, {command(0x11)}), QByteArray());
    QCOMPARE(exchange(board, {hex("7F")}), hex("79"));
    QCOMPARE(readMemory(board, 0x08000000, 4), hex("797979FFFFFFFF"));

    // Readout Protect turns it back on, also through a reset.
    QCOMPARE(exchange(board, {command(0x82)}), hex("7979"));
    QVERIFY(board.readoutProtected());
    // Setting the protection reset the chip as well, hence the new sync. Protection survived it,
    // as the read is refused.
    QCOMPARE(exchange(board, {hex("7F"), command(0x11)}), hex("791F"));
}

void TestStm32Sim::writeProtection()
{
    SimStm32Board board(*Stm32Personality::forPid(0x413));
    board.setWriteProtected(true);
    exchange(board, {hex("7F")});

    // Unlike readout protection, which refuses at the command, write protection lets command and
    // address pass and refuses at the data.
    QCOMPARE(writeMemory(board, 0x08000000, hex("00000000")), hex("79791F"));
    QCOMPARE(board.memory(0x08000000, 4), hex("FFFFFFFF"));
    // The erase command is accepted too, and the NACK follows the mass erase request.
    QCOMPARE(exchange(board, {command(0x44), hex("FFFF00")}), hex("791F"));

    QCOMPARE(exchange(board, {command(0x73)}), hex("7979"));
    QVERIFY(!board.writeProtected());
    // Lifting write protection also resets the chip, so the host must sync again before it can
    // write.
    QCOMPARE(exchange(board, {hex("7F")}), hex("79"));
    QCOMPARE(writeMemory(board, 0x08000000, hex("00000000")), hex("797979"));
    QCOMPARE(board.memory(0x08000000, 4), hex("00000000"));
}

void TestStm32Sim::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("host");   // hex chunks separated by '|'
    QTest::addColumn<QString>("device"); // every reply byte, hex
    QTest::addColumn<QString>("flash");  // the first 12 flash bytes after

    // A sync, then four bytes of 01, 02 and 03 to 0x08000000, 0x08000004 and 0x08000008. The flash
    // column thus shows which of the three blocks landed. For a write, stage 0 is the command, 1
    // the address and 2 the data.
    const QString threeWrites = QStringLiteral(
        "7F|31 CE|08 00 00 00 08|03 01 01 01 01 03|31 CE|08 00 00 04 0C|03 02 02 02 02 03"
        "|31 CE|08 00 00 08 00|03 03 03 03 03 03");
    // The seventh reply byte is the NACK: one for the sync, three for the first write, two for the
    // second. The refused block must stay unwritten, and the third write works again since count
    // defaults to 1.
    QTest::newRow("nack on the second write's data")
        << "nack,cmd=0x31,stage=2,nth=2" << threeWrites
        << "79 79 79 79 79 79 1F 79 79 79" << "01010101 FFFFFFFF 03030303";
    QTest::newRow("nack on two writes from the first")
        << "nack,cmd=0x31,stage=2,count=2" << threeWrites
        << "79 79 79 1F 79 79 1F 79 79 79" << "FFFFFFFF FFFFFFFF 03030303";
    // The dropped block's data then reads as three bad commands.
    QTest::newRow("silence at the second write's address")
        << "silence,cmd=0x31,stage=1,nth=2" << threeWrites
        << "79 79 79 79 79 1F 1F 1F 79 79 79" << "01010101 FFFFFFFF 03030303";
    // The sync does not count as a command here: it still gets its 79, and the first Get ID takes
    // the NACK.
    QTest::newRow("nack at the command, default any command")
        << "nack,stage=0" << "7F|02 FD|02 FD" << "79 1F 79 01 04 10 79" << "FFFFFFFF FFFFFFFF FFFFFFFF";
    // Just the ACK is replaced, by 5A when no value is given; the payload still follows it.
    QTest::newRow("wrong byte for the command ACK")
        << "wrongbyte,cmd=0x02,stage=0" << "7F|02 FD" << "79 5A 01 04 10 79" << "FFFFFFFF FFFFFFFF FFFFFFFF";
    // Without a stage the fault leaves the three ACKs alone and changes the first data byte.
    QTest::newRow("wrong data byte")
        << "wrongbyte,cmd=0x11,value=0x00" << "7F|11 EE|08 00 00 00 08|03 FC"
        << "79 79 79 79 00 FF FF FF" << "FFFFFFFF FFFFFFFF FFFFFFFF";
    QTest::newRow("short read")
        << "short,cmd=0x11" << "7F|11 EE|08 00 00 00 08|03 FC" << "79 79 79 79 FF FF"
        << "FFFFFFFF FFFFFFFF FFFFFFFF";
    // The three bytes kept are 0B 22 00, and the closing ACK of Get is lost with the rest. The 79
    // after them already answers Get ID.
    QTest::newRow("short Get payload keeps 3 bytes")
        << "short,cmd=0x00,stage=1,value=3" << "7F|00 FF|02 FD" << "79 79 0B 22 00 79 01 04 10 79"
        << "FFFFFFFF FFFFFFFF FFFFFFFF";
    // The sync byte can be named as a command; three attempts are lost and the fourth is answered.
    QTest::newRow("sync unanswered three times")
        << "silence,cmd=0x7F,count=3" << "7F|7F|7F|7F" << "79" << "FFFFFFFF FFFFFFFF FFFFFFFF";
    // count=0 means without end: the first Get Version works, and the ones after it are refused.
    QTest::newRow("every command from the second")
        << "nack,stage=0,nth=2,count=0" << "7F|01 FE|01 FE|01 FE" << "79 79 22 00 00 79 1F 1F"
        << "FFFFFFFF FFFFFFFF FFFFFFFF";
}

void TestStm32Sim::faults()
{
    QFETCH(QString, fault);
    QFETCH(QString, host);
    QFETCH(QString, device);
    QFETCH(QString, flash);

    SimStm32Board board;
    QString error;
    const std::optional<Stm32Fault> f = Stm32Fault::parse(fault, &error);
    // Stops a row whose fault does not parse, before *f is used on an empty optional.
    QVERIFY2(f, qPrintable(error));
    board.addFault(*f);
    QList<QByteArray> chunks;
    for (const QString &c : host.split(QLatin1Char('|')))
        chunks << QByteArray::fromHex(c.toLatin1());
    QCOMPARE(exchange(board, chunks).toHex(' ').toUpper(), device.toLatin1());
    // Twelve bytes cover the three blocks of four; the spaces in the table are there for reading
    // and are taken out first.
    QCOMPARE(board.flash().left(12).toHex().toUpper(), flash.toLatin1().replace(" ", ""));
}

void TestStm32Sim::delayedReplies()
{
    SimStm32Board board(*Stm32Personality::forPid(0x413));
    board.setEraseTime(3);
    board.addFault(*Stm32Fault::parse(QStringLiteral("delay,cmd=0x44,ms=500,nth=2")));
    exchange(board, {hex("7F"), command(0x44)});

    // Sector 4 is 64 KiB: 3 ms a KiB.
    SimReplies replies = board.hostWrite(hex("0000 0004 04"));
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies.at(0).bytes, hex("79"));
    // 64 KiB at 3 ms each make 192 ms. The delay is reported with the reply, so the test need not
    // wait for it.
    QCOMPARE(replies.at(0).delayMs, 192);

    // The second erase is slowed down by the fault as well.
    exchange(board, {command(0x44)});
    replies = board.hostWrite(hex("0000 0000 00"));
    // Sector 0 has 16 KiB, which gives 48 ms, and the fault's 500 ms are added to that, not put in
    // its place.
    QCOMPARE(replies.at(0).delayMs, 48 + 500);
}

void TestStm32Sim::unplugMidWrite()
{
    SimStm32Board board;
    board.addFault(*Stm32Fault::parse(QStringLiteral("unplug,cmd=0x31,nth=2")));
    SimSerialTransport port(&board);
    port.setVirtualTime(true);
    QVERIFY(port.open(QStringLiteral("sim"), 115200, QSerialPort::EvenParity));
    QVERIFY(port.write(hex("7F")));
    QCOMPARE(port.read(1, 500), hex("79"));

    QVERIFY(port.write(command(0x31)));
    QVERIFY(port.write(addressFrame(0x08000000)));
    QVERIFY(port.write(writeData(hex("00000000"))));
    QCOMPARE(port.read(3, 500), hex("797979"));

    // The second block's data never lands: the adapter is gone.
    QVERIFY(port.write(command(0x31)));
    QVERIFY(port.write(addressFrame(0x08000004)));
    QVERIFY(port.write(writeData(hex("00000000"))));
    // Command and address of the second write are still acknowledged. The read asks for three
    // bytes, returns the two that came, and reports a lost connection instead of a timeout.
    QCOMPARE(port.read(3, 500), hex("7979"));
    QCOMPARE(port.errorString(), QStringLiteral("Mất kết nối cổng (thiết bị bị rút?)"));
    QVERIFY(!port.write(command(0x11)));
    QCOMPARE(port.errorString(), QStringLiteral("Mất kết nối cổng (thiết bị bị rút?)"));
    QCOMPARE(board.memory(0x08000004, 4), hex("FFFFFFFF"));

    // The unplugged state belongs to the board, so opening keeps failing until replug().
    QVERIFY(!port.open(QStringLiteral("sim"), 115200, QSerialPort::EvenParity));
    board.replug();
    QVERIFY(port.open(QStringLiteral("sim"), 115200, QSerialPort::EvenParity));
}

void TestStm32Sim::resetWiring_data()
{
    QTest::addColumn<QString>("wiring");
    QTest::addColumn<QString>("powerOn");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("mode");

    // On direct wiring dtr=1 holds the chip in reset, and rts=0 selects the bootloader for the
    // moment dtr=0 releases it. Inverted wiring swaps both levels, so its strings are the same
    // steps with every level flipped.
    const QString directEnter = QStringLiteral("rts=0,dtr=1,w100,dtr=0,w100");
    const QString directExit = QStringLiteral("rts=1,dtr=1,w100,dtr=0,w50");
    const QString invertedEnter = QStringLiteral("rts=1,dtr=0,w100,dtr=1,w100");
    const QString invertedExit = QStringLiteral("rts=0,dtr=0,w100,dtr=1,w50");

    QTest::newRow("direct enters the bootloader") << "direct" << "application" << directEnter << "bootloader";
    QTest::newRow("direct exit runs the app") << "direct" << "bootloader" << directExit << "application";
    QTest::newRow("inverted enters the bootloader") << "inverted" << "application" << invertedEnter << "bootloader";
    QTest::newRow("inverted exit runs the app") << "inverted" << "bootloader" << invertedExit << "application";
    // The last step, dtr=1, means release on inverted wiring but reset on direct wiring, so the
    // chip is left held. The next row is the mirror case, ending in dtr=0.
    QTest::newRow("inverted preset on direct wiring") << "direct" << "application" << invertedEnter << "reset";
    QTest::newRow("direct preset on inverted wiring") << "inverted" << "application" << directEnter << "reset";
    QTest::newRow("reset held") << "direct" << "bootloader" << "dtr=1" << "reset";
    // The boot selection takes effect at a reset, so changing RTS alone leaves the application
    // running.
    QTest::newRow("BOOT0 alone resets nothing") << "direct" << "application" << "rts=0" << "application";
    QTest::newRow("unwired lines do nothing") << "none" << "application" << directEnter << "application";
}

void TestStm32Sim::resetWiring()
{
    QFETCH(QString, wiring);
    QFETCH(QString, powerOn);
    QFETCH(QString, lines);
    QFETCH(QString, mode);

    SimStm32Board board;
    board.setWiring(wiring == QLatin1String("direct")     ? SimStm32Board::Wiring::Direct
                    : wiring == QLatin1String("inverted") ? SimStm32Board::Wiring::Inverted
                                                          : SimStm32Board::Wiring::None);
    // Power-on sets the mode that the line sequence then has to change, or to leave as it is.
    board.powerOn(modeNamed(powerOn));
    SimSerialTransport port(&board);
    port.setVirtualTime(true);
    QVERIFY(port.open(QStringLiteral("sim"), 115200, QSerialPort::EvenParity));
    runLines(port, lines);

    QCOMPARE(SimStm32Board::modeName(board.mode()), mode);
    // Only the bootloader answers the sync byte.
    QVERIFY(port.write(hex("7F")));
    QCOMPARE(port.read(1, 500), mode == QLatin1String("bootloader") ? hex("79") : QByteArray());
}

void TestStm32Sim::transportDeadlines()
{
    SimStm32Board board;
    board.addFault(*Stm32Fault::parse(QStringLiteral("short,cmd=0x11")));
    SimSerialTransport port(&board);
    port.setVirtualTime(true);
    // The spaces around the name are taken off, as portName() shows.
    QVERIFY(port.open(QStringLiteral(" sim "), 115200, QSerialPort::EvenParity));
    QCOMPARE(port.portName(), QStringLiteral("sim"));

    // Asking for zero bytes succeeds at once: no error, and the virtual clock does not move.
    QCOMPARE(port.read(0, 500), QByteArray());
    QCOMPARE(port.errorString(), QString());
    QCOMPARE(port.nowUs(), 0);

    QVERIFY(port.write(hex("7F") + command(0x11) + addressFrame(0x08000000) + hex("03FC")));
    QCOMPARE(port.read(2, 500), hex("7979"));
    // The first read took the ACKs of sync and command. Left are the ACKs of address and count and
    // the two data bytes that the fault lets through, so four of six arrive and are returned
    // together with the timeout error.
    QCOMPARE(port.read(6, 500), hex("7979FFFF"));
    QCOMPARE(port.errorString(), QStringLiteral("Timeout: nhận 4/6 byte sau 500 ms"));
    // The whole 500 ms deadline passes on the virtual clock; the first read added nothing, as its
    // bytes were already waiting.
    QCOMPARE(port.nowUs(), 500000);

    // Input clearing waits for a quiet 10 ms.
    port.clearInput();
    QCOMPARE(port.nowUs(), 510000);
}

void TestStm32Sim::transportClosedPort()
{
    SimStm32Board board;
    SimSerialTransport port(&board);
    QStringList traced;
    port.trace = [&](const QString &line) { traced << line; };

    QVERIFY(!port.isOpen());
    QCOMPARE(port.read(1, 100), QByteArray());
    QCOMPARE(port.errorString(), QStringLiteral("Cổng chưa mở"));
    QVERIFY(!port.write(hex("7F")));
    QVERIFY(!port.setDtr(true));
    QVERIFY(!port.setBaudRate(9600));
    // Refused calls leave no trace line, and no byte reaches the board.
    QVERIFY(traced.isEmpty());
    QCOMPARE(board.transcript().hostBytes(), QByteArray());

    // An adapter without modem lines refuses them and leaves the board alone.
    port.setModemLines(false);
    QVERIFY(port.open(QStringLiteral("sim"), 115200, QSerialPort::EvenParity));
    QVERIFY(!port.setDtr(true));
    QCOMPARE(board.mode(), SimStm32Board::Mode::Bootloader);
}

void TestStm32Sim::transportWrongParity()
{
    SimStm32Board board;
    SimSerialTransport port(&board);
    port.setVirtualTime(true);
    // The bootloader expects even parity, so without it the sync byte arrives garbled and gets no
    // answer.
    QVERIFY(port.open(QStringLiteral("sim"), 115200, QSerialPort::NoParity));
    QVERIFY(port.write(hex("7F")));
    QCOMPARE(port.read(1, 500), QByteArray());

    // The port is opened again with no close in between, and the new parity applies. The garbled
    // byte did not sync the board, so this 0x7F counts as the first.
    QVERIFY(port.open(QStringLiteral("sim"), 115200, QSerialPort::EvenParity));
    QVERIFY(port.write(hex("7F")));
    QCOMPARE(port.read(1, 500), hex("79"));
    QVERIFY(board.transcript().text().contains(QLatin1String("# framing 115200 8N1 garbles these bytes")));
}

void TestStm32Sim::transportTrace()
{
    SimStm32Board board;
    SimSerialTransport port(&board);
    port.setVirtualTime(true);
    QStringList traced;
    port.trace = [&](const QString &line) { traced << line; };
    QVERIFY(port.open(QStringLiteral("sim"), 115200, QSerialPort::EvenParity));

    QVERIFY(port.setDtr(false));
    QVERIFY(port.setRts(true));
    QVERIFY(port.write(QByteArray(100, char(0xAB))));
    QVERIFY(port.write(hex("7F")));
    port.read(1, 100);
    // Two line changes, two writes and one read make five lines; opening the port adds none.
    QCOMPARE(traced.size(), 5);
    QCOMPARE(traced.at(0), QStringLiteral("DTR=0"));
    QCOMPARE(traced.at(1), QStringLiteral("RTS=1"));
    QVERIFY(traced.at(2).startsWith(QLatin1String("TX AB AB ")));
    // A long block is cut after 64 bytes, and the rest is given as a number: 100 - 64 = 36.
    QVERIFY(traced.at(2).endsWith(QLatin1String(" AB ... (+36)")));
    QCOMPARE(traced.at(2).count(QLatin1String("AB")), 64);
    QCOMPARE(traced.at(3), QStringLiteral("TX 7F"));
    QCOMPARE(traced.at(4), QStringLiteral("RX 79"));
}

void TestStm32Sim::wireModelTiming()
{
    SimStm32Board board;
    SimSerialTransport port(&board);
    port.setVirtualTime(true);
    SimWireModel wire;
    wire.enabled = true;
    wire.turnaroundUs = 1000;
    port.setWireModel(wire);
    QVERIFY(port.open(QStringLiteral("sim"), 115200, QSerialPort::EvenParity));

    // 11 bits at 115200 baud: 96 us a byte. One byte out, turnaround, one back.
    QVERIFY(port.write(hex("7F")));
    QCOMPARE(port.read(1, 500), hex("79"));
    // One byte out, the turnaround and one byte back make 1192 us. 96 is 11 / 115200 s, or 95.5
    // us, rounded up.
    QCOMPARE(port.nowUs(), 96 + 1000 + 96);

    // Get: 2 bytes out, then 15 back; a read of the first byte returns as it lands.
    const qint64 t0 = port.nowUs();
    QVERIFY(port.write(command(0x00)));
    QCOMPARE(port.read(1, 500), hex("79"));
    // The first reply byte lands 192 + 1000 + 96 = 1288 us after t0, though 14 more are still on
    // their way.
    QCOMPARE(port.nowUs(), t0 + 2 * 96 + 1000 + 96);
    QCOMPARE(port.read(14, 500).size(), 14);
    // Arrival times count from the start of the reply, not from the second read: 192 + 1000 + 1440
    // = 2632 us after t0.
    QCOMPARE(port.nowUs(), t0 + 2 * 96 + 1000 + 15 * 96);
    QCOMPARE(port.bytesFromHost(), 3);
    // One byte for the sync and 15 for Get: ACK, count, version, eleven commands and the closing
    // ACK.
    QCOMPARE(port.bytesFromDevice(), 16);
    QCOMPARE(port.hostWrites(), 2);
}

void TestStm32Sim::transcriptAndDump()
{
    SimStm32Board board;
    exchange(board, {hex("7F"), command(0x02)});
    // nullopt leaves RTS as it was, so the transcript names DTR alone. On the default wiring this
    // holds the chip in reset.
    board.hostSetLines(true, std::nullopt);
    QCOMPARE(board.transcript().text(),
             QStringLiteral("> 7F\n< 79\n> 02 FD\n< 79 01 04 10 79\n# lines dtr=1\n# reset held\n"));

    board.loadFlash(hex("DEADBEEF"), 16);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("flash.bin"));
    QVERIFY(board.saveFlash(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    QCOMPARE(saved.size(), 128 * 1024);
    // The data was loaded at offset 16, so a window from 12 shows four erased bytes and then the
    // four loaded ones.
    QCOMPARE(saved.mid(12, 8), hex("FFFFFFFFDEADBEEF"));

    QVERIFY(board.transcript().save(dir.filePath(QStringLiteral("t.txt"))));
    // The parent directory does not exist, so saving must report failure.
    QVERIFY(!board.saveFlash(dir.filePath(QStringLiteral("missing/flash.bin"))));
}

void TestStm32Sim::faultSpecs_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("parsed"); // toString, or empty when refused

    QTest::newRow("defaults") << "nack" << "nack,nth=1,count=1";
    // The kind may be in capitals and spaces after commas are dropped; toString() gives the normal
    // form.
    QTest::newRow("all keys") << "Delay, cmd=0x44, stage=1, nth=3, count=0, ms=2500"
                              << "delay,cmd=0x44,stage=1,nth=3,count=0,ms=2500";
    // Numbers may be decimal or hex: 17 is command 0x11. On output the command is always hex,
    // while the value is decimal.
    QTest::newRow("value") << "wrongbyte,cmd=17,value=0x00" << "wrongbyte,cmd=0x11,nth=1,count=1,value=0";
    QTest::newRow("unknown kind") << "explode" << "";
    // A command is a single byte, so 0xFF is the largest possible.
    QTest::newRow("command too big") << "nack,cmd=0x100" << "";
    QTest::newRow("nth from 1") << "nack,nth=0" << "";
    QTest::newRow("no stage 4") << "nack,stage=4" << "";
    QTest::newRow("unknown key") << "nack,when=1" << "";
    QTest::newRow("not a number") << "nack,nth=two" << "";
}

void TestStm32Sim::faultSpecs()
{
    QFETCH(QString, spec);
    QFETCH(QString, parsed);

    QString error;
    const std::optional<Stm32Fault> f = Stm32Fault::parse(spec, &error);
    QCOMPARE(f ? f->toString() : QString(), parsed);
    // The error text must be set exactly when the spec is refused, so a row with an empty parsed
    // column also needs a message.
    QCOMPARE(error.isEmpty(), !parsed.isEmpty());
}

QTEST_GUILESS_MAIN(TestStm32Sim)
#include "tst_stm32sim.moc"
