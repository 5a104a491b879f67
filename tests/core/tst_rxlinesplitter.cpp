/*
 * Checks how received bytes are cut into timed lines, and how bytes and times are turned into text
 * for display. The feed cases push chunks with given times through a splitter and compare the
 * lines that come out and the bytes that stay buffered. Time is passed in as plain milliseconds,
 * so the idle cases need no real waiting. A randomised test then compares many ways of chunking a
 * stream with feeding it in one piece. The display cases call the static conversion functions
 * directly and need no splitter state.
 */
#include "RxLineSplitter.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// One chunk and the time at which it is taken to arrive.
struct Feed {
    qint64 ms;
    QByteArray bytes;
};

// "time terminated data", the data as Latin-1 text.
QStringList describe(const QList<RxLine> &lines)
{
    QStringList out;
    // Latin-1 maps each byte to one character, so NUL and bytes that are not valid UTF-8 still
    // compare exactly.
    for (const RxLine &l : lines)
        out.append(QStringLiteral("%1 %2 %3").arg(l.timeMs).arg(l.terminated ? 1 : 0).arg(QString::fromLatin1(l.data)));
    return out;
}

// The limits that the numbers in the feed and idle cases rest on: a partial line is given out
// after 100 ms without traffic, and a line is cut at 4096 bytes.
RxLineSplitter monitorSplitter()
{
    RxLineSplitter s;
    s.idleFlushMs = 100;
    s.maxLineLen = 4096;
    return s;
}

} // namespace

Q_DECLARE_METATYPE(QList<Feed>)

class TestRxLineSplitter : public QObject
{
    Q_OBJECT

private slots:
    void feed_data();
    void feed();
    void idleFlush();
    void resetForgetsPendingBreak();
    void anyChunkingGivesTheSameLines_data();
    void anyChunkingGivesTheSameLines();
    void displayText_data();
    void displayText();
    void hex_data();
    void hex();
    void time_data();
    void time();
};

void TestRxLineSplitter::feed_data()
{
    QTest::addColumn<QList<Feed>>("feeds");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("buffered");

    QTest::newRow("CR LF and LF in one chunk")
        << QList<Feed>{{500, "abc\r\ndef\n"}} << QStringList{"500 1 abc", "500 1 def"} << QByteArray();
    // The CR ends the line at once, without waiting to see what follows. The LF that opens the
    // next chunk belongs to the same break, so it adds no empty line.
    QTest::newRow("CR LF split over two chunks")
        << QList<Feed>{{100, "abc\r"}, {200, "\ndef"}} << QStringList{"100 1 abc"} << QByteArray("def");
    QTest::newRow("LF LF: two empty lines") << QList<Feed>{{7, "\n\n"}} << QStringList{"7 1 ", "7 1 "}
                                            << QByteArray();
    // An LF joins a CR before it, but a CR does not join an LF before it, so this order counts as
    // two breaks.
    QTest::newRow("LF CR: two breaks") << QList<Feed>{{7, "\n\r"}} << QStringList{"7 1 ", "7 1 "} << QByteArray();
    QTest::newRow("CR LF: one break") << QList<Feed>{{7, "\r\n"}} << QStringList{"7 1 "} << QByteArray();
    // The first CR ends the line a; the second CR and the LF form one more break, which gives one
    // empty line.
    QTest::newRow("CR CR LF: two breaks") << QList<Feed>{{7, "a\r\r\n"}} << QStringList{"7 1 a", "7 1 "}
                                          << QByteArray();
    // The LF at 2 completes the break begun at 1. The LF at 3 has no CR left to join, so it gives
    // an empty line with its own time.
    QTest::newRow("LF after a complete CR LF")
        << QList<Feed>{{1, "a\r"}, {2, "\n"}, {3, "\n"}} << QStringList{"1 1 a", "3 1 "} << QByteArray();
    QTest::newRow("a line takes the time of its first byte")
        << QList<Feed>{{10, "ab"}, {20, "c"}, {30, "\nd"}} << QStringList{"10 1 abc"} << QByteArray("d");
    QTest::newRow("an empty line takes the time of its break")
        << QList<Feed>{{10, "a\n"}, {20, "\n"}} << QStringList{"10 1 a", "20 1 "} << QByteArray();
    // The length is given because a NUL inside the literal would end the text. The literal is
    // split before b, which would otherwise be read as another hex digit.
    QTest::newRow("NUL and other control bytes are data")
        << QList<Feed>{{1, QByteArray("a\0\x1b\x7f" "b\n", 6)}}
        << QStringList{QStringLiteral("1 1 ") + QString::fromLatin1(QByteArray("a\0\x1b\x7f" "b", 5))} << QByteArray();
    // The 0 marks a line that no break ended. Of the 5000 bytes, 5000 - 4096 = 904 stay buffered
    // as the start of the next line.
    QTest::newRow("5000 bytes without a break are cut at 4096")
        << QList<Feed>{{10, QByteArray(5000, 'x')}}
        << QStringList{QStringLiteral("10 0 ") + QString(4096, QLatin1Char('x'))} << QByteArray(904, 'x');
    // The 4000 bytes at time 1 and 96 of the 100 at time 2 fill the line; the last 4 stay
    // buffered.
    QTest::newRow("a cut over several chunks keeps the first time")
        << QList<Feed>{{1, QByteArray(4000, 'x')}, {2, QByteArray(100, 'y')}}
        << QStringList{QStringLiteral("1 0 ") + QString(4000, QLatin1Char('x')) + QString(96, QLatin1Char('y'))}
        << QByteArray(4, 'y');
    // The line is cut as soon as it is full, before the break is seen, so the CR LF then ends an
    // empty line of its own.
    QTest::newRow("exactly 4096 bytes then CR LF")
        << QList<Feed>{{3, QByteArray(4096, 'z') + "\r\n"}}
        << QStringList{QStringLiteral("3 0 ") + QString(4096, QLatin1Char('z')), "3 1 "} << QByteArray();
    // The CR must stay pending across an empty chunk, or the LF at 3 would give an extra empty
    // line.
    QTest::newRow("an empty chunk changes nothing")
        << QList<Feed>{{1, "a\r"}, {2, ""}, {3, "\nb"}} << QStringList{"1 1 a"} << QByteArray("b");
}

void TestRxLineSplitter::feed()
{
    QFETCH(QList<Feed>, feeds);
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, buffered);

    RxLineSplitter s = monitorSplitter();
    QList<RxLine> got;
    for (const Feed &f : feeds)
        got += s.feed(f.ms, f.bytes);
    QCOMPARE(describe(got), lines);
    QCOMPARE(s.buf, buffered);
    // These hold after each feed: a full line leaves at once, so the buffer stays below the limit,
    // and break bytes are not stored.
    QVERIFY(s.buf.size() < s.maxLineLen);
    QVERIFY(!s.buf.contains('\r') && !s.buf.contains('\n'));
}

void TestRxLineSplitter::idleFlush()
{
    RxLineSplitter s = monitorSplitter();
    QVERIFY(s.flushIfIdle(5000).isEmpty());
    QVERIFY(s.feed(990, "xy").isEmpty());
    QVERIFY(s.feed(1000, "z").isEmpty());
    QVERIFY(s.feed(1050, "").isEmpty()); // does not count as traffic
    // The last bytes came at 1000, so 1099 is 99 ms of silence and too early, while 1100 is
    // exactly 100 ms and enough. The line still carries 990, the time of its first byte.
    QVERIFY(s.flushIfIdle(1099).isEmpty());
    QCOMPARE(describe(s.flushIfIdle(1100)), QStringList{"990 0 xyz"});
    // The flush emptied the buffer, so neither more silence nor flushAll may give the line a
    // second time.
    QVERIFY(s.flushIfIdle(2000).isEmpty());
    QVERIFY(s.flushAll().isEmpty());

    // The idle time counts from the last chunk, not from the line's start.
    s.feed(3000, "a");
    s.feed(3090, "b");
    // 3100 is 100 ms after the first byte but only 10 ms after the second.
    QVERIFY(s.flushIfIdle(3100).isEmpty());
    QCOMPARE(describe(s.flushAll()), QStringList{"3000 0 ab"});
}

void TestRxLineSplitter::resetForgetsPendingBreak()
{
    RxLineSplitter s = monitorSplitter();
    s.feed(5, "a\r");
    s.feed(6, "half");
    s.reset();
    QCOMPARE(s.startMs, 0);
    QCOMPARE(s.lastRxMs, 0);
    // A CR still pending from before the reset would swallow this LF, and a kept buffer would put
    // half in front of it. The first line here is empty because neither happens.
    QCOMPARE(describe(s.feed(9, "\nb\n")), QStringList({"9 1 ", "9 1 b"}));
}

void TestRxLineSplitter::anyChunkingGivesTheSameLines_data()
{
    QTest::addColumn<int>("maxLineLen");
    QTest::newRow("monitor limit") << 4096;
    // Small limits make cuts fall right beside breaks; with a limit of one, each data byte is a
    // line of its own.
    QTest::newRow("short limit") << 5;
    QTest::newRow("limit of one") << 1;
}

// The same stream cut into random chunks, all at one time, gives the same
// lines and leaves the same partial line as the stream in one piece; with
// rising times the texts and flags still agree.
void TestRxLineSplitter::anyChunkingGivesTheSameLines()
{
    QFETCH(int, maxLineLen);
    // The seed is fixed for each limit, so a failing round comes up again with the same stream and
    // chunks.
    QRandomGenerator rng(20240612u + uint(maxLineLen));
    // Four of the eight entries are CR or LF, so pairs in either order and repeated breaks come up
    // often.
    const char alphabet[] = {'a', 'b', '\r', '\n', '\0', 'c', '\r', '\n'};
    for (int round = 0; round < 300; ++round) {
        QByteArray stream;
        const int length = int(rng.bounded(1, 200));
        for (int i = 0; i < length; ++i) {
            // The upper bound is exclusive: with a limit of 5 a run has 1 to 11 bytes, so it can
            // force two cuts and leave a byte over.
            if (rng.bounded(50) == 0) // a run that reaches the limit, or twice
                stream.append(QByteArray(int(rng.bounded(1, 2 * maxLineLen + 2)), 'L'));
            else
                stream.append(alphabet[rng.bounded(int(sizeof alphabet))]);
        }

        RxLineSplitter whole;
        whole.maxLineLen = maxLineLen;
        QList<RxLine> expected = whole.feed(42, stream);
        // Adds the unfinished tail as a last line, so what stayed buffered is compared as well.
        expected += whole.flushAll();

        RxLineSplitter sameTime;
        sameTime.maxLineLen = maxLineLen;
        RxLineSplitter risingTime;
        risingTime.maxLineLen = maxLineLen;
        QList<RxLine> atOnce;
        QList<RxLine> rising;
        qint64 now = 0;
        for (qsizetype at = 0; at < stream.size();) {
            // A chunk has 0 to 39 bytes. A size of zero does not move the position, so the loop
            // feeds an empty chunk and draws again.
            const qsizetype size = qMin<qsizetype>(rng.bounded(0, 40), stream.size() - at);
            const QByteArray chunk = stream.mid(at, size);
            atOnce += sameTime.feed(42, chunk);
            rising += risingTime.feed(++now, chunk);
            at += size;
        }
        atOnce += sameTime.flushAll();
        rising += risingTime.flushAll();

        QCOMPARE(describe(atOnce), describe(expected));
        // Line times depend on the chunking here, so just the count, the data, the flags and the
        // order of the times are checked.
        QCOMPARE(rising.size(), expected.size());
        for (qsizetype i = 0; i < rising.size(); ++i) {
            QCOMPARE(rising.at(i).data, expected.at(i).data);
            QCOMPARE(rising.at(i).terminated, expected.at(i).terminated);
            if (i > 0)
                QVERIFY(rising.at(i).timeMs >= rising.at(i - 1).timeMs);
        }
    }
}

void TestRxLineSplitter::displayText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("TAB kept, ESC and DEL escaped")
        << QByteArray("\x41\x09\x42\x1b\x7f") << QStringLiteral("A\tB\\x1B\\x7F");
    // Given with its length, so that the NUL and the b behind it are part of the data.
    QTest::newRow("CR, LF and NUL escaped") << QByteArray("a\r\n\0b", 5) << QStringLiteral("a\\x0D\\x0A\\x00b");
    QTest::newRow("UTF-8 decoded") << QByteArray("\xc3\xa9") << QStringLiteral("é");
    // The byte 0xFF cannot occur in UTF-8. The literal is split because b is a hex digit.
    QTest::newRow("invalid UTF-8 becomes the replacement character")
        << QByteArray("a\xff" "b") << QStringLiteral("a\uFFFDb");
    // A text view starts a new line or paragraph at these; a device must
    // not be able to write what looks like a line of the log.
    QTest::newRow("line separator") << QByteArray("x\xe2\x80\xa8y") << QStringLiteral("x\\u2028y");
    // Shown raw, the separator would put a made-up entry on a line of its own; escaped, it stays
    // within the device's text.
    QTest::newRow("paragraph separator") << QByteArray("\xe2\x80\xa9" "1.000  --  fake")
                                         << QStringLiteral("\\u20291.000  --  fake");
    // U+FDD0 and U+FDD1, which QTextDocument uses internally to mark the start and end of a frame.
    QTest::newRow("frame marks of the text document")
        << QByteArray("\xef\xb7\x90\xef\xb7\x91") << QStringLiteral("\\uFDD0\\uFDD1");
    // Markup passes through as it is: the result is plain text, not escaped for HTML.
    QTest::newRow("other characters unchanged") << QByteArray("\xc2\x85\xe2\x80\x8b<b>&amp;")
                                                << QStringLiteral("\u0085\u200B<b>&amp;");
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestRxLineSplitter::displayText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(RxLineSplitter::toDisplayText(bytes), text);
}

void TestRxLineSplitter::hex_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("two bytes") << QByteArray("\x0a\xff") << QStringLiteral("0A FF");
    QTest::newRow("one byte") << QByteArray("\x00", 1) << QStringLiteral("00");
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestRxLineSplitter::hex()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(RxLineSplitter::toHex(bytes), text);
}

void TestRxLineSplitter::time_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    // Seconds with three decimals, padded on the left to ten characters: five blanks and the five
    // of 1.234.
    QTest::newRow("1234 ms") << qint64(1234) << QStringLiteral("     1.234");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("     0.000");
    QTest::newRow("999 ms") << qint64(999) << QStringLiteral("     0.999");
    QTest::newRow("widest that fits") << qint64(999999999) << QStringLiteral("999999.999");
    // The width is a minimum. This time needs eleven characters and is shown whole, one column
    // wider than the rest.
    QTest::newRow("a million seconds grows the column") << qint64(1000000000) << QStringLiteral("1000000.000");
}

void TestRxLineSplitter::time()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(RxLineSplitter::formatTime(ms), text);
}

// No application object is created; the splitter gets its times as arguments and needs no event
// loop.
QTEST_APPLESS_MAIN(TestRxLineSplitter)
#include "tst_rxlinesplitter.moc"
