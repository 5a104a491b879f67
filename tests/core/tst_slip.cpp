/*
 * Checks SLIP framing in both directions: Slip::encode wraps one packet into one frame, and
 * Slip::Decoder, fed one byte at a time, gives the packets back. The _data slots fill tables, and
 * the slot of the same name then runs once for each row. framesOf pushes whole byte strings
 * through a decoder the caller owns, so a frame left open in one call goes on in the next until
 * reset is called.
 */
#include "Slip.h"

#include <QtTest>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Every frame the decoder completes while fed the bytes, as hex.
QStringList framesOf(Slip::Decoder &decoder, const QByteArray &bytes)
{
    QStringList frames;
    for (char c : bytes) {
        // The frame is copied at once, as the decoder has a single frame member for whichever
        // packet was completed last.
        if (decoder.feed(c))
            frames.append(QString::fromLatin1(decoder.frame.toHex()));
    }
    return frames;
}

} // namespace

class TestSlip : public QObject
{
    Q_OBJECT

private slots:
    void encode_data();
    void encode();
    void decode_data();
    void decode();
    void roundTripOfEveryByte();
    void resetDropsHalfAFrame();
};

void TestSlip::encode_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QByteArray>("frame");

    // C0 opens, payload C0 becomes DB DC, DB becomes DB DD, 01 passes as it is, and C0 closes.
    QTest::newRow("both specials") << hex("c0db01") << hex("c0dbdcdbdd01c0");
    QTest::newRow("plain bytes") << hex("0008") << hex("c00008c0");
    QTest::newRow("escape bytes themselves") << hex("dcdd") << hex("c0dcddc0");
    QTest::newRow("empty packet") << QByteArray() << hex("c0c0");
}

void TestSlip::encode()
{
    QFETCH(QByteArray, packet);
    QFETCH(QByteArray, frame);
    QCOMPARE(Slip::encode(packet), frame);
}

void TestSlip::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("frames");

    QTest::newRow("escapes undone") << hex("c0dbdcdbdd01c0") << QStringList{"c0db01"};
    QTest::newRow("boot text before the frame") << QByteArray("rst:0x1 boot\r\n") + hex("c00102c0")
                                                << QStringList{"0102"};
    QTest::newRow("run of ends never gives an empty frame") << hex("c0c00102c0") << QStringList{"0102"};
    QTest::newRow("closing end then opening end") << hex("c001c0c002c0") << QStringList{"01", "02"};
    // 41 after DB is neither DC nor DD: the DB goes, the 41 stays.
    QTest::newRow("unknown escape keeps the byte") << hex("c0db41c0") << QStringList{"41"};
    QTest::newRow("escaped end does not close") << hex("c0dbc0c0") << QStringList{"c0"};
    QTest::newRow("bytes between frames dropped") << hex("c001c0ffee02c002c0") << QStringList{"01", "02"};
    QTest::newRow("unfinished frame") << hex("c00102") << QStringList{};
}

void TestSlip::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, frames);
    Slip::Decoder decoder;
    QCOMPARE(framesOf(decoder, bytes), frames);
}

void TestSlip::roundTripOfEveryByte()
{
    QByteArray packet;
    for (int i = 0; i < 256; ++i)
        packet.append(char(i));
    packet += packet;
    Slip::Decoder decoder;
    // The second packet follows with no gap, so the closing C0 of the first frame meets the
    // opening C0 of the next.
    QCOMPARE(framesOf(decoder, Slip::encode(packet) + Slip::encode(hex("c0"))),
             (QStringList{QString::fromLatin1(packet.toHex()), "c0"}));
}

void TestSlip::resetDropsHalfAFrame()
{
    Slip::Decoder decoder;
    QCOMPARE(framesOf(decoder, hex("c0aa")), QStringList{});
    decoder.reset();
    // Outside a frame again: the stray end starts a new one, not a frame "aa".
    QCOMPARE(framesOf(decoder, hex("bbc00304c0")), QStringList{"0304"});
    QCOMPARE(decoder.frame, hex("0304"));
}

QTEST_APPLESS_MAIN(TestSlip)
#include "tst_slip.moc"
