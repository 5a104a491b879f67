/*
 * Checks the number parsing and hex formatting helpers in util with Qt Test. Parsing and hex32 are
 * table driven: a slot ending in _data fills rows, and the slot with the same name without that
 * ending runs once per row. The hexDumpLines tests pass small buffers and pin the exact spacing,
 * row breaks and addresses. The slots share no state, so their order does not matter.
 */
#include "Util.h"

#include <QTest>

// Qt Test finds the tests through the meta-object, so a function must stay a private slot to be
// run.
class TestUtil : public QObject
{
    Q_OBJECT

private slots:
    void parseNumber_data();
    void parseNumber();
    void hex32_data();
    void hex32();
    void hexDumpFullRow();
    void hexDumpShortRow();
    void hexDumpPastFourGiB();
    void hexDumpEmptyAndPrintable();
};

void TestUtil::parseNumber_data()
{
    // QFETCH looks columns up by name and type, so both must match here and in parseNumber(), and
    // rows must stream values in this order.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<quint64>("value");

    QTest::newRow("K suffix, blanks around") << "  64K " << true << Q_UINT64_C(65536);
    QTest::newRow("lower-case m") << "1m" << true << Q_UINT64_C(1048576);
    QTest::newRow("hex") << "0x08000000" << true << Q_UINT64_C(134217728);
    QTest::newRow("upper-case prefix, lower digit") << "0X1f" << true << Q_UINT64_C(31);
    QTest::newRow("leading zero is decimal") << "010" << true << Q_UINT64_C(10);
    QTest::newRow("zero") << "0" << true << Q_UINT64_C(0);
    QTest::newRow("hex ending in digit B") << "0xAB" << true << Q_UINT64_C(0xAB);
    QTest::newRow("largest") << "18446744073709551615" << true << ~Q_UINT64_C(0);
    QTest::newRow("largest hex") << "0xFFFFFFFFFFFFFFFF" << true << ~Q_UINT64_C(0);

    // From here on the input must be rejected; the 0 merely fills the column and is not compared.
    QTest::newRow("empty") << "" << false << Q_UINT64_C(0);
    QTest::newRow("blanks only") << "   " << false << Q_UINT64_C(0);
    QTest::newRow("suffix alone") << "K" << false << Q_UINT64_C(0);
    QTest::newRow("prefix alone") << "0x" << false << Q_UINT64_C(0);
    QTest::newRow("hex takes no suffix") << "0x10K" << false << Q_UINT64_C(0);
    QTest::newRow("minus") << "-5" << false << Q_UINT64_C(0);
    QTest::newRow("plus") << "+5" << false << Q_UINT64_C(0);
    QTest::newRow("plus after prefix") << "0x+5" << false << Q_UINT64_C(0);
    QTest::newRow("second prefix") << "0x0x10" << false << Q_UINT64_C(0);
    QTest::newRow("blank after prefix") << " 0x 1F" << false << Q_UINT64_C(0);
    QTest::newRow("blank inside") << "1 2" << false << Q_UINT64_C(0);
    QTest::newRow("trailing letters") << "12abc" << false << Q_UINT64_C(0);
    QTest::newRow("fraction") << "1.5M" << false << Q_UINT64_C(0);
    QTest::newRow("hex digit in decimal") << "1F" << false << Q_UINT64_C(0);
    QTest::newRow("two suffixes") << "1KK" << false << Q_UINT64_C(0);
    QTest::newRow("one beyond 64 bits") << "18446744073709551616" << false << Q_UINT64_C(0);
    QTest::newRow("hex beyond 64 bits") << "0x10000000000000000" << false << Q_UINT64_C(0);
    // The digits alone fit, being 2^54 + 1, but times 1024 they give 2^64 + 1024, which would wrap
    // to 1024 if the multiplication went unchecked.
    QTest::newRow("product beyond 64 bits") << "18014398509481985K" << false << Q_UINT64_C(0);
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("١٢") << false << Q_UINT64_C(0);
}

void TestUtil::parseNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(quint64, value);
    const std::optional<quint64> parsed = util::parseNumber(text);
    QCOMPARE(parsed.has_value(), valid);
    // Rejected rows hold no value, and dereferencing an empty optional is undefined.
    if (valid)
        QCOMPARE(*parsed, value);
}

void TestUtil::hex32_data()
{
    QTest::addColumn<quint64>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << Q_UINT64_C(0) << "0x00000000";
    QTest::newRow("padded") << Q_UINT64_C(0x8000000) << "0x08000000";
    QTest::newRow("upper case") << Q_UINT64_C(0xdeadbeef) << "0xDEADBEEF";
    // Eight digits is a minimum width, so this value takes nine.
    QTest::newRow("above 32 bits is not cut") << Q_UINT64_C(0x100000000) << "0x100000000";
}

void TestUtil::hex32()
{
    QFETCH(quint64, value);
    QFETCH(QString, text);
    QCOMPARE(util::hex32(value), text);
}

void TestUtil::hexDumpFullRow()
{
    QByteArray data;
    for (int i = 0; i < 16; ++i)
        data.append(char(i));
    QCOMPARE(util::hexDumpLines(0x08000000, data),
             QStringLiteral("08000000  00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F  ................\n"));
}

void TestUtil::hexDumpShortRow()
{
    // A byte takes three characters, so the padding is 15 for five missing bytes, 1 for the middle
    // gap and 24 for the second half. This keeps the text column where a full row has it.
    const QString expected = QStringLiteral("00000010  61 62 63 ") + QString(5 * 3, QLatin1Char(' '))
        + QLatin1Char(' ') + QString(8 * 3, QLatin1Char(' ')) + QStringLiteral(" abc\n");
    QCOMPARE(util::hexDumpLines(0x10, "abc"), expected);
}

void TestUtil::hexDumpPastFourGiB()
{
    // The second row starts at 0xFFFFFFF8 + 16 = 0x100000008; a 32-bit address would wrap to
    // 00000008.
    const QStringList lines = util::hexDumpLines(0xFFFFFFF8, QByteArray(32, char(0xFF))).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3); // two rows, then the empty text after the last line feed
    QVERIFY(lines.at(0).startsWith(QLatin1String("FFFFFFF8  FF ")));
    QVERIFY(lines.at(1).startsWith(QLatin1String("100000008  FF ")));
    QVERIFY(lines.at(2).isEmpty());
}

void TestUtil::hexDumpEmptyAndPrintable()
{
    // No data gives no row at all, not even a line feed.
    QCOMPARE(util::hexDumpLines(0, QByteArray()), QString());
    // 0x1F and 0x7F are not printable; 0x20 and 0x7E are.
    const QString expected = QStringLiteral("00000000  1F 20 7E 7F 80 ") + QString(3 * 3 + 1 + 8 * 3, QLatin1Char(' '))
        + QStringLiteral(" . ~..\n");
    // The text column reads dot, blank, tilde, dot, dot, so 0x80 also counts as unprintable.
    QCOMPARE(util::hexDumpLines(0, QByteArray("\x1f\x20\x7e\x7f\x80", 5)), expected);
}

// No application object is created, so tests added here cannot rely on one.
QTEST_APPLESS_MAIN(TestUtil)
#include "tst_util.moc"
