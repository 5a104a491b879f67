/*
 * Checks LineValueParser::parse twice: against a table of fixed lines with known results, and
 * against lineValuesByRegularExpressions on 20000 generated lines. On both paths describe() turns
 * the values into strings and the lists are compared, so names, values and order must match. The
 * generator has a constant seed, so a line that fails comes up again on the next run.
 */
#include "LineValueOracle.h"
#include "LineValueParser.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <cfloat>
#include <cmath>

namespace {

// "name=value" with the value printed exactly.
QStringList describe(const QList<LineValue> &values)
{
    // Seventeen significant digits tell any two doubles apart, which is why 25.3 is expected as
    // 25.300000000000001. With fewer digits a slightly wrong conversion could pass.
    QStringList out;
    for (const LineValue &v : values)
        out.append(v.name + QLatin1Char('=') + QString::number(v.value, 'g', 17));
    return out;
}

} // namespace

// QTest calls parse() once per row of parse_data(), paired by the _data suffix. The class has
// Q_OBJECT in a .cpp file, so the moc output is included at the end.
class TestLineValueParser : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void agreesWithTheRegularExpressions();
    void positionalName();
};

void TestLineValueParser::parse_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("values");

    QTest::newRow("named values, bare ones ignored")
        << QByteArray("temp: 25.3, hum: 60 (7 8)") << QStringList{"temp=25.300000000000001", "hum=60"};
    QTest::newRow("bare values by position") << QByteArray("25.3 60") << QStringList{"Data 1=25.300000000000001",
                                                                                     "Data 2=60"};
    QTest::newRow("equals sign, blanks, exponent") << QByteArray("x=1 y = -2.5e3") << QStringList{"x=1", "y=-2500"};
    QTest::newRow("first occurrence wins") << QByteArray("a: 1, a: 2") << QStringList{"a=1"};
    QTest::newRow("label with blanks and brackets") << QByteArray("acc [g]: 0.98")
                                                    << QStringList{"acc [g]=0.97999999999999998"};
    // The label begins at the first letter. The 1 before it is neither part of the name nor
    // reported as a bare value.
    QTest::newRow("label cannot start with a digit") << QByteArray("1st: 5") << QStringList{"st=5"};
    QTest::newRow("label keeps inner points and hyphens, not the blank before the colon")
        << QByteArray("v1.2-b  \t: +.5") << QStringList{"v1.2-b=0.5"};
    QTest::newRow("digits inside a word are not bare values") << QByteArray("adc1 512") << QStringList{"Data 1=512"};
    QTest::newRow("no number") << QByteArray("hello, world") << QStringList{};
    QTest::newRow("only overflowing numbers") << QByteArray("1e999 -2e400") << QStringList{};
    // 1e999 is beyond the largest double, about 1.8e308. It is dropped before numbering, so 7
    // becomes Data 1 and not Data 2.
    QTest::newRow("overflow uses no position") << QByteArray("1e999 7") << QStringList{"Data 1=7"};
    QTest::newRow("overflowing named value is dropped") << QByteArray("a: 1e999 b: 2") << QStringList{"b=2"};
    QTest::newRow("a number that would be cut short") << QByteArray("1.2.3") << QStringList{};
    QTest::newRow("a letter may follow") << QByteArray("3.14abc") << QStringList{"Data 1=3.1400000000000001"};
    QTest::newRow("unit after a named value") << QByteArray("T = 23.5C") << QStringList{"T=23.5"};
    QTest::newRow("signs") << QByteArray("-5 +6") << QStringList{"Data 1=-5", "Data 2=6"};
    QTest::newRow("trailing point and leading point") << QByteArray("7. .5") << QStringList{"Data 1=7", "Data 2=0.5"};
    // 1.5e3 cannot stand because a point follows it. The shorter 1.5 is followed by a letter,
    // which is allowed, so the result is 1.5 and not 1500.
    QTest::newRow("exponent followed by a point falls back to the mantissa")
        << QByteArray("1.5e3. x") << QStringList{"Data 1=1.5"};
    QTest::newRow("empty line") << QByteArray() << QStringList{};

    // Lines reach 4096 bytes. A backtracking engine gives up on a long
    // digit run that ends in a cut-short number and loses what follows.
    QTest::newRow("long digit run, cut-short number, then a value")
        << QByteArray(4000, '1') + ".1. 5" << QStringList{"Data 1=5"};
    QTest::newRow("line at the length limit, named")
        << QByteArray(4080, '9') + ".1. x: 42" << QStringList{"x=42"};
    // The whole run is one label: 4 + 2036 = 2040 letters a, then z, and the name is not cut.
    QTest::newRow("long label run without separator, then a value")
        << QByteArray("a ").repeated(2040) + "z: 3" << QStringList{"a a a a" + QString(" a").repeated(2036) + " z=3"};
}

void TestLineValueParser::parse()
{
    QFETCH(QByteArray, line);
    QFETCH(QStringList, values);
    QCOMPARE(describe(LineValueParser::parse(line)), values);
}

// Random short lines over the characters that matter to the grammar: the
// scanner finds what the two expressions find.
void TestLineValueParser::agreesWithTheRegularExpressions()
{
    // The point and the blank are listed twice to double their chance. The last two letters
    // outside ASCII put multi-byte UTF-8 sequences into the line.
    const QStringList pieces{"0", "1", "7", "42", ".", ".", "e", "E", "+", "-", ":", "=", " ", " ", "\t", "\v",
                             "_", "a", "x", "[", "]", "é", "\u00A0", ",", "1e999", "ab: "};
    QRandomGenerator rng(612u);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        // The upper bound is exclusive, so a line has 0 to 23 pieces and can be empty.
        const int length = int(rng.bounded(0, 24));
        for (int i = 0; i < length; ++i)
            text += pieces.at(rng.bounded(int(pieces.size())));
        const QByteArray line = text.toUtf8();
        const QStringList expected = describe(lineValuesByRegularExpressions(line));
        // Compared by hand rather than with QCOMPARE so that the failure message can show the
        // generated line.
        const QStringList got = describe(LineValueParser::parse(line));
        if (got != expected)
            QFAIL(qPrintable(QStringLiteral("line \"%1\": got %2, expected %3")
                                 .arg(text, got.join(QLatin1Char('|')), expected.join(QLatin1Char('|')))));
    }
}

void TestLineValueParser::positionalName()
{
    // The index counts from zero and the name from one.
    QCOMPARE(LineValueParser::positionalName(0), QStringLiteral("Data 1"));
    QCOMPARE(LineValueParser::positionalName(11), QStringLiteral("Data 12"));
}

QTEST_APPLESS_MAIN(TestLineValueParser)
#include "tst_linevalueparser.moc"
