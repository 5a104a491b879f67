// The simulated ESP ROM loader at the byte level, without the host's code:
// requests framed by hand, answers read back raw.

#include "SimEspBoard.h"
#include "SimSerialTransport.h"

#include <QtTest>

#include <zlib.h>

namespace {

QByteArray le32(quint32 v)
{
    QByteArray b;
    // The low byte goes first: 921600 is 0x000E1000 and becomes 00 10 0E 00.
    for (int i = 0; i < 4; ++i)
        b.append(char(quint8(v >> (8 * i))));
    return b;
}

QByteArray slip(const QByteArray &packet)
{
    // C0 marks both ends of a frame, so inside it C0 is sent as DB DC and DB itself as DB DD.
    QByteArray out(1, char(0xC0));
    for (char c : packet) {
        if (quint8(c) == 0xC0)
            out.append("\xDB\xDC", 2);
        else if (quint8(c) == 0xDB)
            out.append("\xDB\xDD", 2);
        else
            out.append(c);
    }
    return out + QByteArray(1, char(0xC0));
}

QByteArray request(quint8 op, const QByteArray &payload, quint32 checksum = 0, int length = -1)
{
    QByteArray p;
    p.append(char(0));
    p.append(char(op));
    // A length of -1 stands for the true payload size. Another value is written as given, so a
    // test can send a header that disagrees with its payload; only the low 16 bits are kept.
    const int n = length >= 0 ? length : int(payload.size());
    p.append(char(quint8(n)));
    p.append(char(quint8(n >> 8)));
    // The escaping comes last, over header and payload together, because a length, checksum or
    // address byte can be C0 or DB as well.
    return slip(p + le32(checksum) + payload);
}

QByteArray syncPayload()
{
    return QByteArray::fromHex("07071220") + QByteArray(32, char(0x55));
}

quint8 sum(const QByteArray &data)
{
    // XOR over the data bytes, starting at 0xEF: a single "x" (0x78) gives 0x97. Callers pass just
    // the block's data, not the four words in front of it.
    quint8 s = 0xEF;
    for (char c : data)
        s ^= quint8(c);
    return s;
}

QByteArray deflate(const QByteArray &data)
{
    // size goes in as the room available and comes back as the length used, which the truncate
    // then applies.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(int(size), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
              uLong(data.size()), 9);
    out.truncate(int(size));
    return out;
}

// The board in its loader on an in-process port; answers come back as the
// frames' bytes, unescaped.
struct Rig
{
    // key must be one that forKey knows, since its result is dereferenced at once. The board
    // starts in the loader directly, so no reset pulse is needed, and the boot text is dropped so
    // that it cannot be mixed with the first answer.
    explicit Rig(const QString &key = QStringLiteral("esp32")) : board(*EspPersonality::forKey(key)), port(&board)
    {
        board.powerOn(SimEspBoard::Mode::Loader);
        port.setVirtualTime(true);
        port.open(QStringLiteral("sim"), 115200, QSerialPort::NoParity);
        port.clearInput(); // the boot text
    }
    QList<QByteArray> send(const QByteArray &bytes)
    {
        port.write(bytes);
        QList<QByteArray> frames;
        QByteArray frame;
        bool in = false;
        bool esc = false;
        // The read waits 50 ms. An answer due later is not part of the result and stays for a
        // later read, which lateAnswerHoldsBackTheNext relies on. Bytes outside a frame are
        // skipped and an unfinished frame is discarded.
        for (char c : port.read(1 << 20, 50)) {
            const quint8 b = quint8(c);
            if (!in) {
                in = b == 0xC0;
                frame.clear();
            } else if (esc) {
                frame.append(b == 0xDC ? char(0xC0) : char(0xDB));
                esc = false;
            } else if (b == 0xDB) {
                esc = true;
            } else if (b == 0xC0) {
                frames.append(frame);
                in = false;
            } else {
                frame.append(c);
            }
        }
        return frames;
    }
    // Status and error of the single answer to a request.
    QString status(const QByteArray &bytes)
    {
        const QList<QByteArray> frames = send(bytes);
        // A count other than one becomes text, so a row can expect "0 answers" in the same column
        // as a status.
        if (frames.size() != 1)
            return QStringLiteral("%1 answers").arg(frames.size());
        const QByteArray &f = frames.first();
        // The last four bytes are the trailer, and its first two are status and error: "0000" is
        // success, "0105" a failure with error 05.
        return QString::fromLatin1(f.right(4).left(2).toHex());
    }
    // The port holds a pointer to the board, so the board must be declared first: it is then built
    // before the port and destroyed after it.
    SimEspBoard board;
    SimSerialTransport port;
};

} // namespace

class TestEspSim : public QObject
{
    Q_OBJECT

private slots:
    void syncIsAnsweredEightTimes();
    void requestChecks_data();
    void requestChecks();
    void inflatesAcrossBlocks();
    void bytesAtAnotherBaudAreLost();
    void usbJtagNeedsDtrRightBeforeTheReset();
    void lateAnswerHoldsBackTheNext();
    void unplugClosesThePort();
    void faultSpecs_data();
    void faultSpecs();
};

void TestEspSim::syncIsAnsweredEightTimes()
{
    Rig rig;
    const QList<QByteArray> answers = rig.send(request(0x08, syncPayload()));
    QCOMPARE(answers.size(), 8);
    // Direction, opcode, 4 data bytes (the status trailer), a value word.
    QCOMPARE(answers.first(), QByteArray::fromHex("0108040007071220" "00000000"));
    // The count rises once per request, not per answer: eight frames, one command.
    QCOMPARE(rig.board.commandCount(0x08), 1);
    QCOMPARE(rig.board.loaderBaud(), 115200);
}

void TestEspSim::requestChecks_data()
{
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("status");

    // Bytes to erase, number of blocks, block size and flash offset. The ESP32 takes exactly these
    // four words, while the S3 wants a fifth, so the same payload passes on one chip and fails on
    // the other.
    const QByteArray begin16 = le32(0x1000) + le32(1) + le32(1024) + le32(0x10000);
    QTest::newRow("read of the magic word") << "esp32" << request(0x0A, le32(0x40001000)) << "0000";
    QTest::newRow("length field wrong") << "esp32" << request(0x0A, le32(0x40001000), 0, 5) << "0105";
    QTest::newRow("sync pattern wrong") << "esp32" << request(0x08, QByteArray(36, 0x55)) << "0105";
    QTest::newRow("ESP32 begin, 4 words") << "esp32" << request(0x10, begin16) << "0000";
    QTest::newRow("ESP32 begin, 5 words") << "esp32" << request(0x10, begin16 + le32(0)) << "0105";
    QTest::newRow("S3 begin, 4 words") << "esp32s3" << request(0x10, begin16) << "0105";
    // All five words are present, so only the range is wrong: 0x3FF000 + 0x2000 ends at 0x401000,
    // one 4 KiB sector past 4 MiB. The error is 06 here, not the 05 of a malformed request.
    QTest::newRow("S3 begin past the flash") << "esp32s3"
                                             << request(0x02, le32(0x2000) + le32(0) + le32(1024) + le32(0x3FF000) + le32(0))
                                             << "0106";
    // Size, sequence number and checksum are all right, which leaves the absent begin as the one
    // reason to refuse.
    QTest::newRow("data before begin") << "esp32" << request(0x11, le32(1) + le32(0) + le32(0) + le32(0) + "x", sum("x"))
                                       << "0105";
    QTest::newRow("security info, ESP32") << "esp32" << request(0x14, {}) << "0105";
    QTest::newRow("slow read on the C3") << "esp32c3" << request(0x0E, le32(0) + le32(16)) << "0105";
    // One byte over the limit of 64. The C3 row above asks for an allowed 16 bytes, so there it is
    // the opcode that is refused.
    QTest::newRow("slow read too long") << "esp32" << request(0x0E, le32(0) + le32(65)) << "010a";
    QTest::newRow("unknown opcode") << "esp32" << request(0x42, {}) << "0105";
    // Written out by hand because slip() would never produce DB 41.
    QTest::newRow("broken escape: no answer") << "esp32" << QByteArray::fromHex("c0000a040000000000001000db41c0")
                                              << "0 answers";
}

void TestEspSim::requestChecks()
{
    QFETCH(QString, chip);
    QFETCH(QByteArray, bytes);
    // Each row gets a fresh board, so no begin or error carries over from another row.
    Rig rig(chip);
    QTEST(rig.status(bytes), "status");
}

void TestEspSim::inflatesAcrossBlocks()
{
    Rig rig;
    QByteArray data;
    for (int i = 0; i < 6000; ++i)
        data.append(char((i * 7) ^ (i >> 3)));
    const QByteArray stream = deflate(data);
    // Rounds up, so a last partial block counts: 2049 bytes would make 3 blocks.
    const quint32 blocks = quint32((stream.size() + 1023) / 1024);
    QCOMPARE(rig.status(request(0x10, le32(6144) + le32(blocks) + le32(1024) + le32(0x20000))), QStringLiteral("0000"));
    for (quint32 seq = 0; seq < blocks; ++seq) {
        const QByteArray block = stream.mid(int(seq) * 1024, 1024);
        // This branch runs only if the compressed data is longer than 1024 bytes, so keep the
        // pattern above hard enough to compress. Both bad requests carry the true block; it is
        // accepted right afterwards, which shows that a refusal neither feeds the inflater nor
        // advances the sequence.
        if (seq == 1) {
            // A checksum off by one, and a sequence number out of turn.
            QCOMPARE(rig.status(request(0x11, le32(block.size()) + le32(seq) + le32(0) + le32(0) + block,
                                        sum(block) ^ 1)),
                     QStringLiteral("0107"));
            QCOMPARE(rig.status(request(0x11, le32(block.size()) + le32(seq + 1) + le32(0) + le32(0) + block,
                                        sum(block))),
                     QStringLiteral("0105"));
        }
        QCOMPARE(rig.status(request(0x11, le32(block.size()) + le32(seq) + le32(0) + le32(0) + block, sum(block))),
                 QStringLiteral("0000"));
    }
    QCOMPARE(rig.board.flashBytes(0x20000, data.size()), data);

    // A stream that inflates past the erased range is a flash write error,
    // and a begin erases whole sectors.
    rig.board.loadFlash(QByteArray(0x2000, '\0'), 0x30000);
    const QByteArray more = deflate(QByteArray(2048, char(0x5A)));
    // The range 0x30400 to 0x30800 lies inside one sector, yet all of 0x30000 to 0x30FFF must be
    // erased, while the zeros from 0x31000 on survive.
    QCOMPARE(rig.status(request(0x10, le32(1024) + le32(1) + le32(1024) + le32(0x30400))), QStringLiteral("0000"));
    QCOMPARE(rig.board.flashBytes(0x30000, 0x1000), QByteArray(0x1000, char(0xFF)));
    QCOMPARE(rig.board.flashBytes(0x31000, 1), QByteArray(1, '\0'));
    // The block inflates to 2048 bytes but the begin announced 1024.
    QCOMPARE(rig.status(request(0x11, le32(more.size()) + le32(0) + le32(0) + le32(0) + more, sum(more))),
             QStringLiteral("0108"));
}

void TestEspSim::bytesAtAnotherBaudAreLost()
{
    Rig rig;
    QCOMPARE(rig.send(request(0x08, syncPayload())).size(), 8);
    // The answer to the change still arrives at the old rate, since the host has not switched yet;
    // the board changes over only after it.
    QCOMPARE(rig.status(request(0x0F, le32(921600) + le32(0))), QStringLiteral("0000"));
    QCOMPARE(rig.board.loaderBaud(), 921600);
    // Still at 115200 on the host side: lost.
    QCOMPARE(rig.send(request(0x0A, le32(0x40001000))).size(), 0);
    rig.port.setBaudRate(921600);
    QCOMPARE(rig.status(request(0x0A, le32(0x40001000))), QStringLiteral("0000"));
}

void TestEspSim::usbJtagNeedsDtrRightBeforeTheReset()
{
    qint64 now = 0;
    SimEspBoard board(*EspPersonality::forKey(QStringLiteral("esp32c3")));
    board.setWiring(SimEspBoard::Wiring::UsbJtag);
    // The lambda reads now by reference, so the test moves time by hand and no real waiting is
    // involved.
    board.setClock([&now] { return now; });
    SimSerialTransport port(&board);
    QVERIFY(port.open(QStringLiteral("sim"), 115200, QSerialPort::NoParity));
    const auto pulse = [&](int armedBeforeMs) {
        // DTR goes up first with RTS released, then drops as RTS starts the reset. The gap between
        // the two is what the test varies: 100 ms still selects the loader, 1000 ms is too old.
        port.setDtr(true);
        port.setRts(false);
        now += armedBeforeMs;
        port.setDtr(false);
        port.setRts(true); // held in reset
        now += 100;
        port.setRts(false);
        now += 100;
        return board.mode();
    };
    QCOMPARE(pulse(100), SimEspBoard::Mode::Loader);
    QCOMPARE(pulse(1000), SimEspBoard::Mode::Application);
    // A reset with no DTR before it starts the application.
    port.setRts(true);
    port.setRts(false);
    QCOMPARE(board.mode(), SimEspBoard::Mode::Application);
}

void TestEspSim::lateAnswerHoldsBackTheNext()
{
    Rig rig;
    rig.board.addFault(*EspFault::parse(QStringLiteral("delay,op=0x0a,value=5000")));
    QVERIFY(rig.send(request(0x0A, le32(0x40001000))).isEmpty());
    // A busy chip answers in order: the request behind waits too.
    QVERIFY(rig.send(request(0x0D, QByteArray(8, '\0'))).isEmpty());
    const qint64 sent = rig.port.nowUs();
    const QByteArray late = rig.port.read(1 << 20, 6000);
    // The two sends above used up 50 ms each of the 5000 ms delay, so at least 4900 ms must
    // remain.
    QVERIFY(rig.port.nowUs() - sent >= 4900 * 1000);
    // Two frames with two delimiters each. The last check wants the second frame to start straight
    // after the byte that closes the first.
    QCOMPARE(late.count(char(0xC0)), 4);
    QCOMPARE(late.mid(2, 1), QByteArray(1, char(0x0A)));
    QCOMPARE(late.indexOf(QByteArray::fromHex("c0010d")), late.indexOf(char(0xC0), 1) + 1);
}

void TestEspSim::unplugClosesThePort()
{
    Rig rig;
    rig.board.addFault(*EspFault::parse(QStringLiteral("unplug,op=0x11")));
    // The fault matches opcode 0x11 only, so this request is still answered and shows that the
    // link worked before.
    QVERIFY(rig.send(request(0x0A, le32(0x40001000))).size() == 1);
    QVERIFY(rig.send(request(0x11, QByteArray(16, '\0'))).isEmpty());
    QVERIFY(!rig.board.isPlugged());
    QVERIFY(!rig.port.isOpen());
    QCOMPARE(rig.port.errorString(), QStringLiteral("Mất kết nối cổng (thiết bị bị rút?)"));
    // A write to the closed port must fail and leave the same message in place, so the user sees
    // the cause and not a follow-up error.
    QVERIFY(!rig.port.write(request(0x0A, le32(0x40001000))));
    QCOMPARE(rig.port.errorString(), QStringLiteral("Mất kết nối cổng (thiết bị bị rút?)"));
}

void TestEspSim::faultSpecs_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<bool>("ok");
    QTest::newRow("error with all keys") << "error,op=0x11,nth=3,count=2,value=0x07" << true;
    QTest::newRow("flip at an address") << "flip,op=0x13,addr=0x10010" << true;
    QTest::newRow("late MD5") << "delay,op=0x13,value=3500" << true;
    QTest::newRow("unplug on the third block") << "unplug,op=0x11,nth=3" << true;
    QTest::newRow("unknown kind") << "melt" << false;
    QTest::newRow("bad number") << "drop,op=zz" << false;
    // nth counts from 1, so 0 is refused although it is a valid number.
    QTest::newRow("nth zero") << "drop,nth=0" << false;
}

void TestEspSim::faultSpecs()
{
    QFETCH(QString, spec);
    QString error;
    QTEST(EspFault::parse(spec, &error).has_value(), "ok");
}

QTEST_GUILESS_MAIN(TestEspSim)
#include "tst_espsim.moc"
