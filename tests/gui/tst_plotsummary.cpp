#include "PlotSummary.h"

#include <QRandomGenerator>
#include <QTest>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

// The summary against a plain walk over the same samples: the extent of any
// range, however it cuts the blocks, is the walk's to the bit.

namespace {

using Points = QList<QPointF>;

// Every sample in order, the first of equal values kept.
PlotSummary::Extent walk(const Points &points, qsizetype from, qsizetype to)
{
    PlotSummary::Extent e;
    for (qsizetype i = from; i < to; ++i) {
        e.low = std::min(e.low, points.at(i).y());
        e.high = std::max(e.high, points.at(i).y());
    }
    return e;
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// n samples of a kind of data, times never decreasing.
Points samples(const QString &kind, qsizetype n, quint32 seed)
{
    QRandomGenerator rng(seed);
    const double edges[] = {0.0, -0.0, DBL_MAX, -DBL_MAX, std::numeric_limits<double>::denorm_min(),
                            -std::numeric_limits<double>::denorm_min(), DBL_MIN, 1.0};
    Points out;
    double t = 0;
    for (qsizetype i = 0; i < n; ++i) {
        t += rng.bounded(4) == 0 ? 0.0 : rng.bounded(0.01); // some samples share a time
        double v = rng.bounded(200.0) - 100;
        if (kind == QLatin1String("spikes"))
            v = rng.bounded(1000) == 0 ? (rng.bounded(2) ? 1e9 : -1e9) : 0.0;
        else if (kind == QLatin1String("signed zeros")) // which of two equal values is kept shows
            v = rng.bounded(2) ? 0.0 : -0.0;
        else if (kind == QLatin1String("edge values"))
            v = edges[rng.bounded(int(std::size(edges)))];
        else if (kind == QLatin1String("rising"))
            v = double(i);
        out.append(QPointF(t, v));
    }
    return out;
}

// Ranges that start and end on, beside and between block boundaries, and
// some at random.
QList<QPair<qsizetype, qsizetype>> ranges(qsizetype n, quint32 seed)
{
    QList<qsizetype> cuts{0, 1, 15, 16, 17, 1023, 1024, 1025, 2047, 2048, 2049};
    for (qsizetype back : {0, 1, 15, 16, 17, 1025})
        cuts.append(n - back);
    QList<QPair<qsizetype, qsizetype>> out;
    for (qsizetype a : cuts) {
        for (qsizetype b : cuts) {
            if (a >= 0 && a <= b && b <= n)
                out.append({a, b});
        }
    }
    QRandomGenerator rng(seed);
    for (int i = 0; i < 100 && n > 0; ++i) {
        const qsizetype a = rng.bounded(int(n + 1));
        const qsizetype b = rng.bounded(int(n + 1));
        out.append({std::min(a, b), std::max(a, b)});
    }
    return out;
}

void checkAgainstWalk(const PlotSummary &summary, const Points &points)
{
    QCOMPARE(summary.size(), points.size());
    for (const auto &[from, to] : ranges(points.size(), 7)) {
        const PlotSummary::Extent got = summary.over(points, from, to);
        const PlotSummary::Extent want = walk(points, from, to);
        QVERIFY2(sameBits(got.low, want.low) && sameBits(got.high, want.high),
                 qPrintable(QStringLiteral("[%1, %2): %3 %4, the walk %5 %6")
                                .arg(from)
                                .arg(to)
                                .arg(got.low, 0, 'g', 17)
                                .arg(got.high, 0, 'g', 17)
                                .arg(want.low, 0, 'g', 17)
                                .arg(want.high, 0, 'g', 17)));
    }
}

} // namespace

class TestPlotSummary : public QObject
{
    Q_OBJECT

private slots:
    void extentsMatchAWalk_data();
    void extentsMatchAWalk();
    void rebuildAndClearStartOver();
};

void TestPlotSummary::extentsMatchAWalk_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qsizetype>("size");
    for (const char *kind : {"random", "spikes", "signed zeros", "edge values", "rising"}) {
        for (qsizetype n : {1, 15, 16, 17, 1023, 1024, 1025, 5000, 200000}) {
            if (n == 200000 && QLatin1String(kind) != QLatin1String("random"))
                continue;
            QTest::addRow("%s, %lld samples", kind, qlonglong(n)) << QString::fromLatin1(kind) << n;
        }
    }
}

void TestPlotSummary::extentsMatchAWalk()
{
    QFETCH(QString, kind);
    QFETCH(qsizetype, size);
    const Points points = samples(kind, size, 11);
    PlotSummary summary;
    for (const QPointF &p : points)
        summary.append(p);
    checkAgainstWalk(summary, points);
}

// A series that drops its oldest half is summarised anew, and a cleared one
// starts empty: nothing of the samples before shows.
void TestPlotSummary::rebuildAndClearStartOver()
{
    const Points before = samples(QStringLiteral("spikes"), 3000, 1);
    PlotSummary summary;
    for (const QPointF &p : before)
        summary.append(p);

    const Points kept = before.mid(1234);
    summary.rebuild(kept);
    checkAgainstWalk(summary, kept);

    summary.clear();
    QCOMPARE(summary.size(), 0);
    const Points after = samples(QStringLiteral("random"), 2100, 2);
    for (const QPointF &p : after)
        summary.append(p);
    checkAgainstWalk(summary, after);
}

QTEST_MAIN(TestPlotSummary)
#include "tst_plotsummary.moc"
