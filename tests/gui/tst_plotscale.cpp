/*
 * Checks the axis arithmetic of PlotScale with tables of rows: niceStep rounds a wished tick
 * distance to a round one, ticks lists the multiples of a step inside a range, and label writes a
 * value with decimals taken from the step. QTest feeds the rows filled in by a _data slot, one at
 * a time, to the slot of the same name, and no state passes between tests. Many rows sit on edges:
 * rounding limits, zero, infinities and steps finer than doubles can resolve.
 */
#include "PlotScale.h"

#include <QTest>

#include <cfloat>
#include <cmath>

class TestPlotScale : public QObject
{
    Q_OBJECT

private slots:
    void niceStep_data();
    void niceStep();
    void ticks_data();
    void ticks();
    void label_data();
    void label();
};

// The step is 1, 2, 5 or 10 times a power of ten, picked by the leading part: 0.034 is 3.4 * 0.01,
// below 3.5, so 0.02. A raw value that gives no usable step yields 0, for which ticks returns an
// empty list.
void TestPlotScale::niceStep_data()
{
    QTest::addColumn<double>("raw");
    QTest::addColumn<double>("step");
    QTest::newRow("30 s over 8 ticks") << 3.75 << 5.0;
    QTest::newRow("below 1.5 stays") << 1.49 << 1.0;
    QTest::newRow("1.5 doubles") << 1.5 << 2.0;
    QTest::newRow("below 3.5") << 0.034 << 0.02;
    QTest::newRow("below 7.5") << 700.0 << 500.0;
    QTest::newRow("7.5 and up: next power") << 7.5e-3 << 0.01;
    QTest::newRow("a power of ten") << 100.0 << 100.0;
    QTest::newRow("tiny but normal") << 2.2e-17 << 2e-17;
    QTest::newRow("zero") << 0.0 << 0.0;
    QTest::newRow("negative") << -1.0 << 0.0;
    QTest::newRow("infinite") << double(INFINITY) << 0.0;
    QTest::newRow("not a number") << double(NAN) << 0.0;
    // 1.7 rounds up to 2, and 2e308 is no longer a finite double.
    QTest::newRow("round-up past the largest double") << 1.7e308 << 0.0;
}

void TestPlotScale::niceStep()
{
    QFETCH(double, raw);
    QFETCH(double, step);
    QCOMPARE(PlotScale::niceStep(raw), step);
}

void TestPlotScale::ticks_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("step");
    QTest::addColumn<QList<double>>("values");

    QTest::newRow("30 s window") << -30.0 << 0.0 << 5.0 << QList<double>{-30, -25, -20, -15, -10, -5, 0};
    // -0.372 / 0.1 is -3.72, so the first multiple is -3. At the top, 3 * 0.1 comes out just above
    // 0.3 and is left out. The lists compare exactly, hence products instead of decimal literals.
    QTest::newRow("first tick rounds up") << -0.372 << 0.3 << 0.1
                                          << QList<double>{-3 * 0.1, -2 * 0.1, -0.1, 0, 0.1, 2 * 0.1};
    QTest::newRow("zero is exactly zero, not minus zero") << -0.5 << 0.5 << 1.0 << QList<double>{0};
    QTest::newRow("no multiple inside") << 0.1 << 0.9 << 1.0 << QList<double>{};
    // The step is below one unit in the last place of the range: repeated
    // addition would never move; the multiples that round together count once.
    QTest::newRow("1.0 to the next double") << 1.0 << std::nextafter(1.0, 2.0) << 2e-17
                                            << QList<double>{1.0, std::nextafter(1.0, 2.0)};
    QTest::newRow("1e16 to 1e16 + 2") << 1e16 << 1e16 + 2 << 0.2 << QList<double>{1e16, 1e16 + 2};
    // 4 * 5e307 would overflow, so three multiples fit on each side of zero; high - low overflows
    // as well.
    QTest::newRow("near the largest doubles") << -DBL_MAX << DBL_MAX << 5e307
                                              << QList<double>{-3 * 5e307, -2 * 5e307, -5e307, 0, 5e307, 2 * 5e307, 3 * 5e307};
    QTest::newRow("step of no value") << 0.0 << 1.0 << 0.0 << QList<double>{};
    QTest::newRow("infinite step") << 0.0 << 1.0 << double(INFINITY) << QList<double>{};
    QTest::newRow("range beyond the multiples") << -DBL_MAX << DBL_MAX << 5e-324 << QList<double>{};
}

void TestPlotScale::ticks()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, step);
    QFETCH(QList<double>, values);
    const QList<double> got = PlotScale::ticks(low, high, step);
    QCOMPARE(got, values);
    // The list comparison takes -0.0 and 0.0 as equal, so the sign of a zero needs its own check.
    for (double v : got)
        QVERIFY(!std::signbit(v) || v != 0);
}

void TestPlotScale::label_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("step");
    QTest::addColumn<QString>("text");
    QTest::newRow("a million and up in exponent form") << 1234567.0 << 100000.0 << QStringLiteral("1.235e+06");
    QTest::newRow("tiny in exponent form") << 0.00005 << 0.00001 << QStringLiteral("5e-05");
    QTest::newRow("whole step, no decimals") << 25.0 << 5.0 << QStringLiteral("25");
    QTest::newRow("step 0.5: one decimal") << 1.5 << 0.5 << QStringLiteral("1.5");
    QTest::newRow("step 0.2: one decimal") << 0.4 << 0.2 << QStringLiteral("0.4");
    QTest::newRow("step 0.05: two decimals") << 0.15 << 0.05 << QStringLiteral("0.15");
    QTest::newRow("zero with a fractional step") << 0.0 << 0.1 << QStringLiteral("0.0");
    // A step of 1e-9 would ask for nine decimals.
    QTest::newRow("at most six decimals") << 0.5 << 1e-9 << QStringLiteral("0.500000");
    QTest::newRow("huge in exponent form") << -1.5e308 << 5e307 << QStringLiteral("-1.5e+308");
}

void TestPlotScale::label()
{
    QFETCH(double, value);
    QFETCH(double, step);
    QFETCH(QString, text);
    QCOMPARE(PlotScale::label(value, step), text);
}

QTEST_APPLESS_MAIN(TestPlotScale)
#include "tst_plotscale.moc"
