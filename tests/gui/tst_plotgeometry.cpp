#include "PlotGeometry.h"
#include "PlotSummary.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

using namespace PlotGeometry;

// Thinning read from the summaries against the plain walk over every
// sample: the same points to the bit, so the same pixels.

namespace {

using Points = QList<QPointF>;

struct Case {
    Points points;
    qsizetype first = 0;
    qsizetype end = 0;
    QPointF head; // standing in for points[first]
    QPointF tail; // standing in for points[end - 1]
    double x[4] = {}; // low, high, start, length
    double y[4] = {};
};

// Every sample's column in order; a new column finishes the one before.
Points walk(const Case &c)
{
    const Axis x(c.x[0], c.x[1], c.x[2], c.x[3]);
    const Axis y(c.y[0], c.y[1], c.y[2], c.y[3]);
    Points out;
    int column = 0;
    double low = 0;
    double high = 0;
    for (qsizetype i = c.first; i < c.end; ++i) {
        const QPointF p = i == c.first ? c.head : (i == c.end - 1 ? c.tail : c.points.at(i));
        const int col = int(x.map(p.x()));
        if (i > c.first && col == column) {
            low = std::min(low, p.y());
            high = std::max(high, p.y());
            continue;
        }
        if (i > c.first && column >= 0)
            out << QPointF(column, y.map(low)) << QPointF(column, y.map(high));
        column = col;
        low = high = p.y();
    }
    if (c.end > c.first && column >= 0)
        out << QPointF(column, y.map(low)) << QPointF(column, y.map(high));
    return out;
}

bool sameBits(const Points &a, const Points &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const QPointF &p, const QPointF &q) { return std::memcmp(&p, &q, sizeof p) == 0; });
}

// n samples from time t0 on, in steps of up to step (a quarter of them 0).
Points series(qsizetype n, double t0, double step, quint32 seed, bool spikes = false)
{
    QRandomGenerator rng(seed);
    Points out;
    double t = t0;
    for (qsizetype i = 0; i < n; ++i) {
        t += rng.bounded(4) == 0 ? 0.0 : rng.bounded(step);
        const double v = spikes ? (rng.bounded(2000) == 0 ? 1000.0 : 0.0) : std::sin(i * 1e-3) + rng.bounded(0.5);
        out.append(QPointF(t, v));
    }
    return out;
}

// The whole of points[first, end) over width columns from start.
Case across(Points points, qsizetype first, qsizetype end, double start, double width)
{
    Case c;
    c.points = std::move(points);
    c.first = first;
    c.end = end;
    c.head = c.points.at(first);
    c.tail = c.points.at(end - 1);
    const double x0 = c.head.x();
    const double x1 = std::max(c.tail.x(), std::nextafter(x0, DBL_MAX));
    c.x[0] = x0;
    c.x[1] = x1;
    c.x[2] = start;
    c.x[3] = width;
    c.y[0] = -2;
    c.y[1] = 2;
    c.y[2] = 880;
    c.y[3] = -860;
    return c;
}

} // namespace

Q_DECLARE_METATYPE(Case)

class TestPlotGeometry : public QObject
{
    Q_OBJECT

private slots:
    void thinningMatchesTheWalk_data();
    void thinningMatchesTheWalk();
};

void TestPlotGeometry::thinningMatchesTheWalk_data()
{
    QTest::addColumn<Case>("c");

    QTest::newRow("whole history, 130 samples a column")
        << across(series(200000, 0, 0.002, 1), 0, 200000, 50, 1530);
    QTest::newRow("3 samples a column") << across(series(4600, 0, 0.002, 2), 0, 4600, 50, 1530);
    QTest::newRow("thousands of samples a column") << across(series(100000, 0, 0.002, 3), 0, 100000, 14, 20);
    QTest::newRow("a spike among zeros") << across(series(100000, 0, 0.002, 4, true), 0, 100000, 50, 900);

    // A window that cuts blocks at both ends, with the samples beyond its
    // edges moved onto them as the widget moves them.
    Case window = across(series(60000, 0, 0.002, 5), 12345, 40007, 50, 1000);
    window.x[0] = (window.points.at(12345).x() + window.points.at(12346).x()) / 2;
    window.x[1] = (window.points.at(40005).x() + window.points.at(40006).x()) / 2;
    window.head = QPointF(window.x[0] - 0.1 * (window.x[1] - window.x[0]), 0.25);
    window.tail = QPointF(window.x[1] + 0.1 * (window.x[1] - window.x[0]), -0.25);
    QTest::newRow("a window cutting blocks") << window;

    Case below = across(series(50000, 0, 0.002, 6), 0, 50000, -300, 1200);
    QTest::newRow("columns below 0") << below;
    below.x[2] = -1e6; // every column left of 0
    QTest::newRow("all columns below 0") << below;

    // Runs of thousands of samples at one time, a column each.
    Points equal;
    for (int i = 0; i < 40000; ++i)
        equal.append(QPointF(10 + i / 5000, (i * 7919) % 13));
    QTest::newRow("equal times") << across(equal, 0, equal.size(), 50, 1530);

    Points huge;
    for (int i = 0; i < 30000; ++i)
        huge.append(QPointF((i - 15000) * (1.7e308 / 15000), (i % 97) * 1e300 - 4e301));
    Case wide = across(huge, 0, huge.size(), 50, 700);
    wide.y[0] = -DBL_MAX;
    wide.y[1] = DBL_MAX;
    QTest::newRow("times and values across the whole double range") << wide;

    for (qsizetype count : {1, 2, 3, 17, 33})
        QTest::addRow("%lld samples", qlonglong(count)) << across(series(40, 0, 1.0, 7), 3, 3 + count, 50, 4);
}

void TestPlotGeometry::thinningMatchesTheWalk()
{
    QFETCH(Case, c);
    PlotSummary summary;
    for (const QPointF &p : c.points)
        summary.append(p);
    Points thinned;
    thinToColumns(c.points, summary, c.first, c.end, c.head, c.tail, Axis(c.x[0], c.x[1], c.x[2], c.x[3]),
                  Axis(c.y[0], c.y[1], c.y[2], c.y[3]), &thinned);
    const Points expected = walk(c);
    QCOMPARE(thinned.size(), expected.size());
    QVERIFY(sameBits(thinned, expected));
}

QTEST_MAIN(TestPlotGeometry)
#include "tst_plotgeometry.moc"
