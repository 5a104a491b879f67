/*
 * Checks PlotColumns pixel by pixel against a slow painter that works out each column's span and
 * tests every pixel of the clip. The same random curves, in the same order, go to addCurve() and
 * to reference(), and the two pictures must be equal. A frame is begin(), one addCurve() per
 * curve, then flush(), before the canvas is read. A second test looks only at the gap lines that
 * addCurve() hands back for a curve with a hole.
 */
#include "PlotColumns.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>

namespace {

// A thinned curve: per column a low and a high y, some columns left out.
QList<QPointF> randomCurve(QRandomGenerator &rng, int width, int height)
{
    QList<QPointF> points;
    // Three columns beyond either edge, and y values from -10 up to height + 10, make curves that
    // leave the image on all sides. About one column in ten is left out, which breaks the curve.
    // The two y values of a column come in either order.
    for (int c = -3; c < width + 3; ++c) {
        if (rng.bounded(10) == 0)
            continue;
        const double a = rng.bounded(double(height + 20)) - 10;
        const double b = rng.bounded(double(height + 20)) - 10;
        points.append(QPointF(c, a));
        points.append(QPointF(c, b));
    }
    return points;
}

// The same coverage painted the plain way: each curve in order over the
// ones before, each pixel column with the union of the spans it gets.
QImage reference(const QList<QList<QPointF>> &curves, const QList<QColor> &colors, QSize size, QRect clip)
{
    // Images of different formats do not compare equal, so this has to be the format of the
    // canvas.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (qsizetype n = 0; n < curves.size(); ++n) {
        const QList<QPointF> &pts = curves.at(n);
        // Infinities the wrong way round mark a column without a span: no pixel passes the test
        // below, and the first y replaces both.
        QList<double> top(size.width(), INFINITY);
        QList<double> bottom(size.width(), -INFINITY);
        const qsizetype columns = pts.size() / 2;
        for (qsizetype k = 0; k < columns; ++k) {
            const QPointF a = pts.at(2 * k);
            const QPointF b = pts.at(2 * k + 1);
            QList<double> ys{a.y(), b.y()};
            // The line between neighbouring columns is shared at its middle: from y 10 to y 20
            // both columns reach to 15. A wider step adds nothing, so the hole stays unpainted.
            if (k > 0 && pts.at(2 * k - 1).x() + 1 == a.x())
                ys.append((pts.at(2 * k - 1).y() + a.y()) / 2);
            if (k + 1 < columns && pts.at(2 * k + 2).x() == b.x() + 1)
                ys.append((b.y() + pts.at(2 * k + 2).y()) / 2);
            // A pen two pixels wide, centred on x = 10, covers 9 to 11, which is pixel columns 9
            // and 10.
            for (int x : {int(a.x()) - 1, int(a.x())}) {
                if (x < 0 || x >= size.width())
                    continue;
                for (double y : ys) {
                    top[x] = std::min(top[x], y);
                    bottom[x] = std::max(bottom[x], y);
                }
            }
        }
        for (int x = clip.left(); x <= clip.right(); ++x) {
            // A span from 5 to 8 paints rows 4 to 8: their centres, 4.5 to 8.5, lie within 4 to 9.
            for (int y = clip.top(); y <= clip.bottom(); ++y) {
                // Pixel centres within the pen's half width of the span.
                if (y + 0.5 >= top[x] - 1 && y + 0.5 <= bottom[x] + 1)
                    image.setPixel(x, y, colors.at(n).rgb());
            }
        }
    }
    return image.copy(clip);
}

} // namespace

class TestPlotColumns : public QObject
{
    Q_OBJECT

private slots:
    void matchesPlainPainting_data();
    void matchesPlainPainting();
    void stepsAcrossEmptyColumnsAreGaps();
};

void TestPlotColumns::matchesPlainPainting_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("clip");
    QTest::addColumn<int>("curves");
    QTest::newRow("one curve") << QSize(200, 80) << QRect(10, 5, 170, 60) << 1;
    QTest::newRow("three curves over each other") << QSize(200, 80) << QRect(10, 5, 170, 60) << 3;
    QTest::newRow("clip not a multiple of 64 wide") << QSize(300, 50) << QRect(7, 0, 131, 50) << 4;
}

void TestPlotColumns::matchesPlainPainting()
{
    QFETCH(QSize, size);
    QFETCH(QRect, clip);
    QFETCH(int, curves);
    // The fixed seed repeats the same curves on every run, while the generator runs on from frame
    // to frame, so each frame draws different ones.
    QRandomGenerator rng(4242u + uint(curves));
    PlotColumns columns;
    for (int frame = 0; frame < 3; ++frame) {
        QList<QList<QPointF>> all;
        QList<QColor> colors;
        columns.begin(size, clip, Qt::white);
        for (int n = 0; n < curves; ++n) {
            all.append(randomCurve(rng, size.width(), size.height()));
            // Hues 70 apart stay distinct for the four curves at most, so a wrong painting order
            // shows as a wrong colour.
            colors.append(QColor::fromHsv(n * 70, 200, 200));
            QList<QLineF> gaps;
            columns.addCurve(all.last(), colors.last(), &gaps);
        }
        columns.flush();
        // Frames reuse the canvas: what an earlier frame drew is gone.
        QCOMPARE(columns.canvas().copy(clip), reference(all, colors, size, clip));
    }
}

void TestPlotColumns::stepsAcrossEmptyColumnsAreGaps()
{
    PlotColumns columns;
    columns.begin(QSize(50, 50), QRect(0, 0, 50, 50), Qt::white);
    QList<QLineF> gaps;
    // Points come in pairs, so a column with a single y, like 11, gives it twice. Columns 10 and
    // 11 touch and report nothing; from 11 to 20 the gap runs from the last point before the hole
    // to the first one after it.
    columns.addCurve({{10, 5}, {10, 8}, {11, 9}, {11, 9}, {20, 30}, {20, 31}}, Qt::red, &gaps);
    QCOMPARE(gaps, QList<QLineF>{QLineF(11, 9, 20, 30)});
}

QTEST_MAIN(TestPlotColumns)
#include "tst_plotcolumns.moc"
