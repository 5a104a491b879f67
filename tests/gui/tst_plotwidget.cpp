/*
 * Drives PlotWidget from its calculations up to its pixels. Samples go in through addSeries and
 * addSample, and the results are read back as a value and time range, tick lists, a hover read-out
 * or a rendered image. The test functions create their own widgets, so they share no state, but
 * inside a test the order matters: clock, window, font and visibility have to be set before the
 * range, layout or image that depends on them is taken. Image checks count pixels of a series
 * colour inside a rectangle derived from the widget's own layout. Rows that come from a _data slot
 * are run one at a time by the function of the same name.
 */
#include "PlotScale.h"
#include "PlotWidget.h"

#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QTest>

#include <cfloat>
#include <cmath>
#include <memory>

// Friend of PlotWidget: the layout and the read-out of one paint.
class PlotWidgetTester
{
public:
    // The layout is computed for the size passed in, not the widget's current one, so a test can
    // ask for the plot area before or after rendering at that size. The font metrics come from the
    // widget's font, so setFont has to come first.
    static QRectF plotArea(const PlotWidget &w, QSize size) { return w.layoutFor(size, QFontMetrics(w.font())).plot; }
    static QStringList readout(const PlotWidget &w, int x)
    {
        // Unlike plotArea this uses the widget's present size: a test has to resize first, and x
        // is a pixel column of the widget, not of the plot.
        return w.readoutAt(x, w.layoutFor(w.size(), QFontMetrics(w.font()))).lines;
    }
    static bool updatePending(const PlotWidget &w) { return w.updatePending; }
};

namespace {

using Points = QList<QPointF>;

// Both colours have a grey value near 100, below the 0x90 limit of countDark, so curve pixels
// count as dark there too.
const QColor kRed(0xD3, 0x2F, 0x2F);
const QColor kBlue(0x1E, 0x6F, 0xD9);

// Resizes the widget for good, so later calls that use w.size() see this size. No window is shown:
// QWidget::render paints straight into the image.
QImage render(PlotWidget &w, QSize size)
{
    w.resize(size);
    // RGB32 pixels read back with full alpha, as QColor::rgb() gives them, so countColor can
    // compare the two values directly.
    QImage image(size, QImage::Format_RGB32);
    // Black lies under the paint so that a pixel the widget leaves out is noticed, for example
    // where a test expects the whole image to be white.
    image.fill(Qt::black);
    w.render(&image);
    return image;
}

// Pixels of exactly that colour inside rect (the whole image when empty).
int countColor(const QImage &image, const QColor &color, QRect rect = QRect())
{
    // Only a null rectangle, the default argument, stands for the whole image. One that is empty
    // but has a position counts nothing, and one reaching outside the image would read invalid
    // pixels.
    if (rect.isNull())
        rect = image.rect();
    int n = 0;
    // QRect::bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += image.pixel(x, y) == color.rgb();
    }
    return n;
}

// Finds text without knowing its exact colour, since antialiased glyphs have many shades. Curves
// in the two test colours are dark enough to count as well, so a caller looking for text needs a
// rectangle without a curve.
int countDark(const QImage &image, QRect rect)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += qGray(image.pixel(x, y)) < 0x90;
    }
    return n;
}

// The QVERIFY macros return from this helper alone: after a failure the calling test goes on,
// though it is still recorded as failed. An empty list passes, so callers that need ticks check
// for them separately.
void checkTicks(const QList<PlotWidget::Tick> &ticks, double step, double low, double high)
{
    QVERIFY(step > 0 && std::isfinite(step));
    QVERIFY(ticks.size() <= PlotScale::kMaxTicks);
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        const double v = ticks.at(i).value;
        // The lower bound is loosened by one step, so a first tick slightly under the range is
        // accepted, while nothing may lie above it. The value is printed with 17 digits because
        // neighbouring doubles look equal with fewer.
        QVERIFY2(std::isfinite(v) && v <= high && v >= low - step, qPrintable(QString::number(v, 'g', 17)));
        // Strictly rising: a step too small to change the value would repeat a tick and fail here.
        QVERIFY(i == 0 || v > ticks.at(i - 1).value);
        QVERIFY(!ticks.at(i).label.isEmpty());
    }
}

} // namespace

// QtTest runs the private slots in the order declared and pairs name with name_data by spelling. A
// renamed test needs its data slot renamed too, or its rows are no longer found.
class TestPlotWidget : public QObject
{
    Q_OBJECT

private slots:
    void range_data();
    void range();
    void pausedViewStays();
    void samples();
    void ticksOfAPaint_data();
    void ticksOfAPaint();
    void labelsStayInside_data();
    void labelsStayInside();
    void extremeRangesPaintFinitely_data();
    void extremeRangesPaintFinitely();
    void emptyPlotShowsItsText();
    void tooSmallShowsOnlyBackground();
    void hiddenAndRecolouredSeries();
    void thinningKeepsASpike();
    void rangeOfManySamplesMatchesAWalk_data();
    void rangeOfManySamplesMatchesAWalk();
    void trimmedAndClearedSeriesPaintAsFresh();
    void sampleFarOutsideTheWindowStillEnters();
    void hoverReadout();
    void repaintsAreCoalesced();
};

void TestPlotWidget::range_data()
{
    QTest::addColumn<double>("window");
    QTest::addColumn<double>("now");
    QTest::addColumn<Points>("points");
    QTest::addColumn<double>("x0");
    QTest::addColumn<double>("x1");
    QTest::addColumn<double>("y0");
    QTest::addColumn<double>("y1");

    // Without samples the values span 0 to 1, widened by 8% of the span at both ends: -0.08 to
    // 1.08. The times are the window counted back from now, 0 - 30 to 0.
    QTest::newRow("nothing yet") << 30.0 << 0.0 << Points{} << -30.0 << 0.0 << -0.08 << 1.08;
    // A window of 0 means the whole history. With no sample to start from, the view shows the 10
    // seconds before now: 7 - 10 = -3.
    QTest::newRow("whole history, no points") << 0.0 << 7.0 << Points{} << -3.0 << 7.0 << -0.08 << 1.08;
    // First and last time are both 5, so the view is widened to one second, 5 to 6, to keep a
    // width that can be divided by.
    QTest::newRow("whole history, one point") << 0.0 << 5.0 << Points{{5, 2}} << 5.0 << 6.0 << 1.0 << 3.0;
    // The clock was set to 0 but the view ends at 9: a sample later than now moves the end along.
    // The values 0 to 100 get 8 on both sides.
    QTest::newRow("whole history starts at the first point")
        << 0.0 << 0.0 << Points{{2, 0}, {9, 100}} << 2.0 << 9.0 << -8.0 << 108.0;
    // A flat series has no span to take 8% of. The flat rows fit a margin of a tenth of the value
    // but at least 1: 5 gives 4 to 6, 50 gives 45 to 55, and 0 gives -1 to 1.
    QTest::newRow("flat at 5") << 30.0 << 1.0 << Points{{1, 5}} << -29.0 << 1.0 << 4.0 << 6.0;
    QTest::newRow("flat at 50") << 30.0 << 1.0 << Points{{1, 50}} << -29.0 << 1.0 << 45.0 << 55.0;
    QTest::newRow("flat at 0") << 30.0 << 1.0 << Points{{1, 0}} << -29.0 << 1.0 << -1.0 << 1.0;
    // The window is 10 to 20. The sample at 5 is the last one left of it and its line enters the
    // view, so its 100 counts; the 1000 at time 1 does not. That leaves 0 to 100, padded to -8 and
    // 108.
    QTest::newRow("one sample left of the window counts")
        << 10.0 << 20.0 << Points{{1, 1000}, {5, 100}, {15, 0}} << 10.0 << 20.0 << -8.0 << 108.0;
    // The span from -DBL_MAX to DBL_MAX overflows to infinity, and so would any margin added to
    // it. The ends have to stay at the largest finite doubles.
    QTest::newRow("values near the largest doubles stay finite")
        << 30.0 << 1.0 << Points{{0, -DBL_MAX}, {1, DBL_MAX}} << -29.0 << 1.0 << -DBL_MAX << DBL_MAX;
    // The tenth below still fits into a double, the tenth above would overflow, so the upper end
    // stays at DBL_MAX.
    QTest::newRow("flat at the largest double") << 30.0 << 1.0 << Points{{1, DBL_MAX}} << -29.0 << 1.0
                                                << DBL_MAX - DBL_MAX * 0.1 << DBL_MAX;
    // A second is below the resolution of such a time: the view still has a width.
    QTest::newRow("whole history at a huge time")
        << 0.0 << 1e300 << Points{{1e300, 1}} << 1e300 << std::nextafter(1e300, DBL_MAX) << 0.0 << 2.0;
}

// The clock is set before the samples, so rows with later samples also check that these push the
// view's end forward. Neither a size nor a paint is needed for the range.
void TestPlotWidget::range()
{
    QFETCH(double, window);
    QFETCH(double, now);
    QFETCH(Points, points);

    PlotWidget w;
    w.setWindowSeconds(window);
    w.setNow(now);
    const int s = w.addSeries(QStringLiteral("s"), kRed);
    for (const QPointF &p : points)
        w.addSample(s, p.x(), p.y());
    const PlotWidget::Range r = w.currentRange();
    // QTEST compares doubles with a relative tolerance, which shrinks to nothing at 0.0: a row
    // that expects zero has to get exactly zero.
    QTEST(r.x0, "x0");
    QTEST(r.x1, "x1");
    QTEST(r.y0, "y0");
    QTEST(r.y1, "y1");
}

void TestPlotWidget::pausedViewStays()
{
    PlotWidget w;
    const int s = w.addSeries(QStringLiteral("s"), kRed);
    const int hidden = w.addSeries(QStringLiteral("h"), kBlue);
    w.addSample(s, 10, 1);
    w.addSample(hidden, 10, 500);
    w.setSeriesVisible(hidden, false);
    // Freezes the view at the newest time so far, 10. With the default window of 30 s it then
    // covers -20 to 10.
    w.setPaused(true);
    w.addSample(s, 12, 99);
    // The clock keeps running behind the frozen view, which is what lets the view jump to 20 once
    // it is resumed below.
    w.setNow(20);
    const PlotWidget::Range r = w.currentRange();
    QCOMPARE(r.x1, 10.0);
    QCOMPARE(r.x0, -20.0);
    // The sample right of the frozen view and the hidden series do not
    // widen the values; the legend still shows the newest sample.
    QCOMPARE(r.y0, 0.0);
    // Only the value 1 at time 10 is left to count: flat at 1 gives 0 to 2. The 99 at time 12 or
    // the hidden 500 would have stretched it far beyond that.
    QCOMPARE(r.y1, 2.0);
    QCOMPARE(w.seriesList().at(s).points.constLast().y(), 99.0);

    w.setPaused(false);
    QCOMPARE(w.currentRange().x1, 20.0);
}

void TestPlotWidget::samples()
{
    PlotWidget w;
    const int s = w.addSeries(QStringLiteral("a"), kRed);
    QCOMPARE(w.addSeries(QStringLiteral("a"), kBlue), 1); // names are not looked up
    // With two series of one name the lookup returns the first, and it is case sensitive, so "A"
    // gives -1.
    QCOMPARE(w.seriesIndex(QStringLiteral("a")), 0);
    QCOMPARE(w.seriesIndex(QStringLiteral("A")), -1);

    w.addSample(s, 5, 1);
    w.addSample(s, 3, 2); // earlier than the last sample: stored at its time
    // Times in a series never go backwards: the sample sent for time 3 is kept at 5, the time of
    // the one before it. Searching and thinning by time can rely on this order.
    QCOMPARE(w.seriesList().at(s).points.constLast(), QPointF(5, 2));
    w.addSample(s, double(NAN), 1);
    w.addSample(s, 6, double(INFINITY));
    // A time that is not a number and an infinite value are both refused, so the two earlier
    // samples are still the only ones.
    QCOMPARE(w.seriesList().at(s).points.size(), 2);
    w.setNow(double(INFINITY));
    w.setNow(1);
    // Neither call moved the clock: infinity is ignored, and 1 lies before the 5 already reached
    // by a sample. Time only goes forward.
    QCOMPARE(w.currentRange().x1, 5.0);

    w.clear();
    QVERIFY(w.seriesList().at(s).points.isEmpty());
    // Clearing removes the samples but keeps the series, with their indexes, and the clock.
    QCOMPARE(w.seriesList().size(), 2);
    QCOMPARE(w.currentRange().x1, 5.0);

    for (int i = 0; i < PlotWidget::kMaxPoints; ++i)
        w.addSample(s, i, i);
    QCOMPARE(w.seriesList().at(s).points.size(), PlotWidget::kMaxPoints);
    // The first sample beyond the cap drops the oldest half before it is stored. With a cap of 10,
    // samples 0 to 9 would become 5 to 9, and adding 10 leaves six, the first at time 5. Dropping
    // a half at a time keeps the cost of moving the rest low per sample.
    w.addSample(s, PlotWidget::kMaxPoints, 0);
    QCOMPARE(w.seriesList().at(s).points.size(), PlotWidget::kMaxPoints / 2 + 1);
    QCOMPARE(w.seriesList().at(s).points.constFirst().x(), double(PlotWidget::kMaxPoints / 2));
}

void TestPlotWidget::ticksOfAPaint_data()
{
    QTest::addColumn<double>("window");
    QTest::addColumn<double>("now");
    QTest::addColumn<Points>("points");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("stepY");
    QTest::addColumn<QStringList>("yLabels");
    QTest::addColumn<double>("stepX");
    QTest::addColumn<QStringList>("xLabels");

    // The padded values run from -8 to 108, so a step of 10 yields the ticks 0 to 100, and 30 s in
    // steps of 5 yields seven. Ticks lie on multiples of the step, not on the ends of the range.
    QTest::newRow("900 by 600, 30 s")
        << 30.0 << 30.0 << Points{{0, 0}, {30, 100}} << QSize(900, 600) << 10.0
        << QStringList{"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"} << 5.0
        << QStringList{"0", "5", "10", "15", "20", "25", "30"};
    // Multiples of 0.1 or 0.2 that cross zero can end up as a tiny negative number, which would
    // print as "-0.0". The labels also share one number of decimals, so zero reads "0.0" here.
    QTest::newRow("zero is labelled 0 on both axes")
        << 2.0 << 1.0 << Points{{0, -0.3}, {1, 0.6}} << QSize(900, 600) << 0.1
        << QStringList{"-0.3", "-0.2", "-0.1", "0.0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6"} << 0.2
        << QStringList{"-1.0", "-0.8", "-0.6", "-0.4", "-0.2", "0.0", "0.2", "0.4", "0.6", "0.8", "1.0"};
    // With so little room the steps grow to 50 and 20. The result need not be exactly two ticks:
    // -8 to 108 holds 0, 50 and 100.
    QTest::newRow("small widgets ask for two ticks")
        << 30.0 << 30.0 << Points{{0, 0}, {30, 100}} << QSize(300, 170) << 50.0
        << QStringList{"0", "50", "100"} << 20.0 << QStringList{"0", "20"};
    // The margin of 160000 gives 840000 to 3160000, so the ticks run from 1e+06 to 3e+06. Steps of
    // 200000 need two significant digits, and trailing zeros are left out: "2e+06", not "2.0e+06".
    QTest::newRow("large values in exponent form")
        << 30.0 << 1.0 << Points{{0, 1e6}, {1, 3e6}} << QSize(900, 600) << 200000.0
        << QStringList{"1e+06", "1.2e+06", "1.4e+06", "1.6e+06", "1.8e+06", "2e+06", "2.2e+06", "2.4e+06",
                       "2.6e+06", "2.8e+06", "3e+06"}
        << 5.0 << QStringList{"-25", "-20", "-15", "-10", "-5", "0"};
}

void TestPlotWidget::ticksOfAPaint()
{
    QFETCH(double, window);
    QFETCH(double, now);
    QFETCH(Points, points);
    QFETCH(QSize, size);

    PlotWidget w;
    w.setMinimumSize(1, 1);
    w.setWindowSeconds(window);
    w.setNow(now);
    const int s = w.addSeries(QStringLiteral("s"), kRed);
    for (const QPointF &p : points)
        w.addSample(s, p.x(), p.y());
    // The ticks are computed for the given size without resizing or painting the widget.
    const PlotWidget::Ticks t = w.ticksAt(size);
    QStringList yLabels;
    for (const PlotWidget::Tick &tick : t.y)
        yLabels.append(tick.label);
    QStringList xLabels;
    for (const PlotWidget::Tick &tick : t.x)
        xLabels.append(tick.label);
    QTEST(t.stepY, "stepY");
    QTEST(yLabels, "yLabels");
    QTEST(t.stepX, "stepX");
    QTEST(xLabels, "xLabels");
}

void TestPlotWidget::labelsStayInside_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("fontPixels"); // 0: the default font
    QTest::addColumn<double>("now");
    QTest::addColumn<Points>("points");
    QTest::addColumn<QStringList>("edges"); // that some label has to be moved to

    // The view is 115 to 145, so the tick at 145 sits on the plot's right edge, where a centred
    // label would stick out of the widget by part of its width.
    QTest::newRow("900 by 600, 30 s window at 145 s")
        << QSize(900, 600) << 0 << 145.0 << Points{{115, 0}, {145, 100}} << QStringList{"right"};
    // Two equal values of 0 give the range -1 to 1, which puts a tick right at the top edge. The
    // 40 pixel font and six-digit times make the labels at both ends of the time axis too wide to
    // stay centred.
    QTest::newRow("large font, long times, a tick at the top")
        << QSize(900, 600) << 40 << 100030.0 << Points{{100000, 0}, {100030, 0}}
        << QStringList{"left", "right", "top"};
}

// Every label is whole and inside the widget: one that would cross an edge
// ends at that edge, the others stay centred on their ticks.
void TestPlotWidget::labelsStayInside()
{
    QFETCH(QSize, size);
    QFETCH(int, fontPixels);
    QFETCH(double, now);
    QFETCH(Points, points);
    QFETCH(QStringList, edges);

    PlotWidget w;
    if (fontPixels > 0) {
        QFont font = w.font();
        font.setPixelSize(fontPixels);
        w.setFont(font);
    }
    w.setWindowSeconds(30);
    w.setNow(now);
    const int s = w.addSeries(QStringLiteral("s"), kRed);
    for (const QPointF &p : points)
        w.addSample(s, p.x(), p.y());
    w.resize(size);
    const PlotWidget::Ticks ticks = w.ticksAt(size);
    const QFontMetrics fm(w.font());
    const QRectF widget(QPointF(0, 0), QSizeF(size));
    const QRectF plot = PlotWidgetTester::plotArea(w, size);
    const PlotWidget::Range r = w.currentRange();
    // Without ticks the loops below would check nothing and pass.
    QVERIFY(ticks.x.size() >= 2 && ticks.y.size() >= 2);
    QStringList reached;

    for (const PlotWidget::Tick &t : ticks.x) {
        // The unit is painted with the time but is not part of Tick::label, so it has to be added
        // before the width is compared.
        const QString text = t.label + QLatin1String(" s");
        QVERIFY2(widget.contains(t.rect), qPrintable(text));
        QCOMPARE(t.rect.width(), double(fm.horizontalAdvance(text)));
        QCOMPARE(t.rect.top(), plot.bottom() + 4);
        // Where the tick's own line is, by linear mapping: in a view of 115 to 145, the time 130
        // lies at 15 / 30, the middle of the plot.
        const double tickX = plot.left() + (t.value - r.x0) / (r.x1 - r.x0) * plot.width();
        // A moved label ends exactly at the edge, so a plain equality tells it apart. One that
        // touches neither edge has to be centred on its tick.
        if (t.rect.left() == 0)
            reached.append(QStringLiteral("left"));
        else if (t.rect.right() == widget.right())
            reached.append(QStringLiteral("right"));
        else
            QCOMPARE(t.rect.center().x(), tickX);
    }
    for (const PlotWidget::Tick &t : ticks.y) {
        QVERIFY2(widget.contains(t.rect), qPrintable(t.label));
        QCOMPARE(t.rect.width(), double(fm.horizontalAdvance(t.label)));
        QCOMPARE(t.rect.height(), double(fm.height()));
        QCOMPARE(t.rect.right(), plot.left() - 6);
        // Pixel rows grow downwards, so the value is measured up from the plot's bottom.
        const double tickY = plot.bottom() - (t.value - r.y0) / (r.y1 - r.y0) * plot.height();
        if (t.rect.top() == 0)
            reached.append(QStringLiteral("top"));
        else if (t.rect.bottom() == widget.bottom())
            reached.append(QStringLiteral("bottom"));
        else
            QVERIFY2(std::fabs(t.rect.center().y() - tickY) < 1e-9, qPrintable(t.label));
    }
    // The listed edges have to be reached; labels moved to further edges do no harm.
    for (const QString &edge : std::as_const(edges))
        QVERIFY2(reached.contains(edge), qPrintable(edge));
}

// Ranges whose step falls below one unit in the last place, or that reach
// the largest doubles: the ticks are few, finite and in order, and a paint
// finishes with the curve inside the plot.
void TestPlotWidget::extremeRangesPaintFinitely_data()
{
    QTest::addColumn<double>("window");
    QTest::addColumn<Points>("points");
    // False where the range is too narrow for a step to exist; the value axis is then expected to
    // have no ticks at all.
    QTest::addColumn<bool>("yTicks");

    // The samples are one unit in the last place apart. A loop that adds a smaller step to 1.0
    // would stay at 1.0 and not end.
    QTest::newRow("1.0 to the next double") << 30.0 << Points{{0, 1.0}, {1, std::nextafter(1.0, 2.0)}} << true;
    QTest::newRow("1e16 to 1e16 + 2") << 30.0 << Points{{0, 1e16}, {1, 1e16 + 2}} << true;
    // Doubles near 1e17 are 16 apart, so the start of the first sample, 1e17 - 20, is already
    // rounded to 1e17 - 16, and steps of a few seconds do not exist there.
    QTest::newRow("times near 1e17, 30 s window") << 30.0 << Points{{1e17 - 20, 1}, {1e17, 2}} << true;
    QTest::newRow("times near 1e17, whole history") << 0.0 << Points{{1e17, 1}, {1e17 + 16, 2}} << true;
    QTest::newRow("values from the lowest to the largest double")
        << 30.0 << Points{{0, -DBL_MAX}, {1, DBL_MAX}} << true;
    QTest::newRow("times from the lowest to the largest double")
        << 0.0 << Points{{-DBL_MAX, 1}, {DBL_MAX, 2}} << true;
    // 5e-324 is the smallest positive double. 8% of it rounds to 0, and so does any fraction of it
    // that could serve as a step.
    QTest::newRow("values one subnormal apart") << 30.0 << Points{{0, 0}, {1, 5e-324}} << false;
}

void TestPlotWidget::extremeRangesPaintFinitely()
{
    QFETCH(double, window);
    QFETCH(Points, points);
    QFETCH(bool, yTicks);

    PlotWidget w;
    w.setWindowSeconds(window);
    const int s = w.addSeries(QStringLiteral("s"), kRed);
    for (const QPointF &p : points)
        w.addSample(s, p.x(), p.y());
    const PlotWidget::Range r = w.currentRange();
    // The mapping to pixels divides by the width and the height of the range, so both have to be
    // finite and above zero before anything is painted.
    QVERIFY(std::isfinite(r.x0) && std::isfinite(r.x1) && r.x0 < r.x1);
    QVERIFY(std::isfinite(r.y0) && std::isfinite(r.y1) && r.y0 < r.y1);

    const QSize size(900, 600);
    const PlotWidget::Ticks t = w.ticksAt(size);
    checkTicks(t.x, t.stepX, r.x0, r.x1);
    QCOMPARE(!t.y.isEmpty(), yTicks);
    if (yTicks)
        checkTicks(t.y, t.stepY, r.y0, r.y1);

    const QImage image = render(w, size);
    // Two pixels in from the edge, so that a curve pressed flat against the border does not pass
    // for one that is drawn inside.
    const QRect plot = PlotWidgetTester::plotArea(w, size).toRect().adjusted(2, 2, -2, -2);
    QVERIFY(countColor(image, kRed, plot) > 0);
}

void TestPlotWidget::emptyPlotShowsItsText()
{
    PlotWidget w;
    const QSize size(600, 300);
    const QRect middle = PlotWidgetTester::plotArea(w, size).toRect();
    // A strip 40 pixels high across the middle of the plot, where the text of an empty plot is
    // painted.
    const QRect band(middle.left(), middle.center().y() - 20, middle.width(), 40);
    QVERIFY(countDark(render(w, size), band) > 50);

    // A drawn curve takes the text's place.
    const int s = w.addSeries(QStringLiteral("s"), kRed);
    w.addSample(s, -40, 0);
    w.addSample(s, -35, 0);
    w.addSample(s, -34, 100); // left of the window: only the segment into it shows
    // The curve's red would count as dark as well, so zero means that both the text is gone and no
    // line crosses the strip.
    QVERIFY(countDark(render(w, size), band) == 0);
}

void TestPlotWidget::tooSmallShowsOnlyBackground()
{
    PlotWidget w;
    // QWidget::resize honours the minimum size, so it is lowered first to let a height of 40
    // through.
    w.setMinimumSize(1, 1);
    const int s = w.addSeries(QStringLiteral("s"), kRed);
    w.addSample(s, 0, 1);
    const QImage image = render(w, QSize(400, 40));
    // The image starts out black, so this also shows that the background is painted over the whole
    // widget and not just skipped.
    QCOMPARE(countColor(image, Qt::white), image.width() * image.height());
}

void TestPlotWidget::hiddenAndRecolouredSeries()
{
    PlotWidget w;
    const int s = w.addSeries(QStringLiteral("s"), kRed);
    for (int i = 0; i < 10; ++i)
        w.addSample(s, i, i % 3);
    const QSize size(600, 300);
    QVERIFY(countColor(render(w, size), kRed) > 100);

    w.setSeriesVisible(s, false);
    QImage image = render(w, size);
    QCOMPARE(countColor(image, kRed), 0); // neither curve nor legend
    // With its one series hidden the plot counts as empty and shows its text again, although
    // samples are stored.
    QVERIFY(countDark(image, PlotWidgetTester::plotArea(w, size).toRect().adjusted(2, 2, -2, -2)) > 50);

    w.setSeriesVisible(s, true);
    w.setSeriesColor(s, kBlue);
    image = render(w, size);
    QCOMPARE(countColor(image, kRed), 0);
    QVERIFY(countColor(image, kBlue) > 100);
}

// 100000 samples over 900 columns: each column keeps its lowest and highest
// value, so a single spike among zeros still reaches the top of the plot.
void TestPlotWidget::thinningKeepsASpike()
{
    PlotWidget w;
    // The whole history is in view, so some hundred samples share one pixel column and the
    // thinning has to work.
    w.setWindowSeconds(0);
    const int s = w.addSeries(QStringLiteral("s"), kRed);
    for (int i = 0; i < 100000; ++i)
        w.addSample(s, i * 0.001, i == 50017 ? 1000.0 : 0.0);
    const QSize size(900, 400);
    const QImage image = render(w, size);
    const QRectF plot = PlotWidgetTester::plotArea(w, size);
    // The spike's top is 8% of the value span below the plot's top edge.
    const int topRow = int(plot.top() + plot.height() * 0.08 / 1.16) + 1;
    // The spike is at 50.017 s of about 100 s, the middle of the plot, so a tenth of the width
    // around it is searched in three rows. The range is -80 to 1080, which puts the value 1000 at
    // 80 / 1160 of the height below the top.
    const QRect top(int(plot.left() + plot.width() * 0.45), topRow, int(plot.width() * 0.1), 3);
    QVERIFY(countColor(image, kRed, top) > 0);
}

// The value range of long series, read from their summaries, against a
// walk over every sample from the one left of the window to the last inside.
void TestPlotWidget::rangeOfManySamplesMatchesAWalk_data()
{
    QTest::addColumn<double>("window");
    QTest::addColumn<bool>("paused");
    QTest::newRow("whole history") << 0.0 << false;
    QTest::newRow("30 s") << 30.0 << false;
    QTest::newRow("a window of 7.3 s") << 7.3 << false;
    QTest::newRow("paused before the newest samples") << 20.0 << true;
}

void TestPlotWidget::rangeOfManySamplesMatchesAWalk()
{
    QFETCH(double, window);
    QFETCH(bool, paused);

    PlotWidget w;
    w.setWindowSeconds(window);
    // A fixed seed makes the series the same in every run, so a failure can be repeated.
    QRandomGenerator rng(5);
    for (int s = 0; s < 3; ++s) {
        const int index = w.addSeries(QStringLiteral("s%1").arg(s), kRed);
        double t = 0;
        for (int i = 0; i < 60000; ++i) {
            // About a third of the samples repeat the time before them, so equal times also fall
            // on the borders of the window. The average step of some 1.3 ms makes a series about
            // 80 s long.
            t += rng.bounded(3) == 0 ? 0.0 : rng.bounded(0.004);
            // A spike now and then, inside the window or only left of it.
            const double v = rng.bounded(3000) == 0 ? rng.bounded(2000.0) - 1000 : rng.bounded(10.0);
            w.addSample(index, t, v);
            // Pausing in the middle of the third series means that its last samples arrive while
            // the view is frozen.
            if (paused && s == 2 && i == 50000)
                w.setPaused(true);
        }
    }
    // Hidden after it was filled, so its samples are stored but must not take part in the range.
    w.setSeriesVisible(1, false);
    const PlotWidget::Range r = w.currentRange();

    double lo = INFINITY;
    double hi = -INFINITY;
    for (const PlotWidget::Series &s : w.seriesList()) {
        if (!s.visible)
            continue;
        const Points &p = s.points;
        // The plain walk that the summaries have to agree with. It needs the times in rising
        // order, which addSample ensures.
        qsizetype i = 0;
        while (i < p.size() && p.at(i).x() < r.x0)
            ++i;
        // One step back takes in the sample left of the window, whose line enters it. For times 1,
        // 5 and 15 and a window from 10, i stops at 2 and the walk starts at 1, the sample at 5.
        // The max keeps a series that starts inside the window from beginning at -1.
        for (i = std::max<qsizetype>(0, i - 1); i < p.size() && p.at(i).x() <= r.x1; ++i) {
            lo = std::min(lo, p.at(i).y());
            hi = std::max(hi, p.at(i).y());
        }
    }
    QVERIFY(hi > lo);
    QCOMPARE(r.y0, lo - (hi - lo) * 0.08);
    QCOMPARE(r.y1, hi + (hi - lo) * 0.08);
}

// After the oldest half of a series is dropped, and after a clear, the plot
// paints what a plot given only the samples it keeps paints.
void TestPlotWidget::trimmedAndClearedSeriesPaintAsFresh()
{
    const QSize size(1200, 500);
    QRandomGenerator rng(9);
    PlotWidget trimmed;
    trimmed.setWindowSeconds(0);
    const int s = trimmed.addSeries(QStringLiteral("s"), kRed);
    // Passes the cap once, so the oldest half is dropped and 30000 samples more than the other
    // half remain. The spikes show up in the image if a dropped one is still painted or a kept one
    // is lost.
    for (int i = 0; i < PlotWidget::kMaxPoints + 30000; ++i)
        trimmed.addSample(s, i * 0.001, i % 40000 == 123 ? 500.0 : rng.bounded(1.0));
    QCOMPARE(trimmed.seriesList().at(s).points.size(), PlotWidget::kMaxPoints / 2 + 30000);

    // Feeds a new plot with just these samples. It returns a pointer because widgets cannot be
    // copied.
    const auto fresh = [](const Points &points) {
        auto w = std::make_unique<PlotWidget>();
        w->setWindowSeconds(0);
        const int index = w->addSeries(QStringLiteral("s"), kRed);
        for (const QPointF &p : points)
            w->addSample(index, p.x(), p.y());
        return w;
    };
    std::unique_ptr<PlotWidget> same = fresh(trimmed.seriesList().at(s).points);
    // Compares whole images: data kept about dropped samples would shift the range or the thinned
    // columns and change some pixel.
    QCOMPARE(render(trimmed, size), render(*same, size));

    trimmed.clear();
    Points after;
    for (int i = 0; i < 20000; ++i)
        after.append(QPointF(300 + i * 0.002, std::sin(i * 0.01)));
    for (const QPointF &p : after)
        trimmed.addSample(s, p.x(), p.y());
    same = fresh(after);
    // The cleared plot keeps its clock, which may be later than the new samples end. The fresh one
    // has to be moved to the same time, or the two views would differ without any fault in the
    // painting.
    same->setNow(trimmed.currentRange().x1);
    QCOMPARE(render(trimmed, size), render(*same, size));
}

void TestPlotWidget::sampleFarOutsideTheWindowStillEnters()
{
    PlotWidget w;
    w.setWindowSeconds(10);
    const int s = w.addSeries(QStringLiteral("s"), kRed);
    // The segment from here to 5 s cannot be drawn by its pixel coordinates, which are far too
    // large. Cut at the view's left edge, time 0, its value is 1 - 5 / 1e300, which is 1.
    w.addSample(s, -1e300, 0);
    w.addSample(s, 5, 1);
    w.addSample(s, 10, 1);
    const QSize size(600, 300);
    const QImage image = render(w, size);
    const QRectF plot = PlotWidgetTester::plotArea(w, size);
    // From far left the line comes in at the level of its inner end.
    const QRect leftEdge(int(plot.left()) + 2, int(plot.top()), 4, int(plot.height()));
    QVERIFY(countColor(image, kRed, leftEdge) > 0);
}

void TestPlotWidget::hoverReadout()
{
    PlotWidget w;
    w.resize(600, 300);
    w.setWindowSeconds(10);
    const int a = w.addSeries(QStringLiteral("a"), kRed);
    const int b = w.addSeries(QStringLiteral("b"), kBlue);
    const int gone = w.addSeries(QStringLiteral("gone"), kBlue);
    w.addSample(a, 0, 1);
    w.addSample(a, 10, 2);
    w.addSample(b, 2, 7);
    w.addSample(gone, 5, 9);
    w.setSeriesVisible(gone, false);
    const QRectF plot = PlotWidgetTester::plotArea(w, w.size());
    QCOMPARE(plot.width(), std::round(plot.width())); // whole pixels, so the middle is exact
    const int middle = int(plot.left() + plot.width() / 2);
    // The middle is 5 s, equally far from the samples of a at 0 and 10: the later one wins. For b
    // the sample at 2 is nearest even though it is 3 s away. The hidden series gets no line.
    QCOMPARE(PlotWidgetTester::readout(w, middle), QStringList({"t = 5.000 s", "a = 2", "b = 7"}));
    QCOMPARE(PlotWidgetTester::readout(w, int(plot.left())), QStringList({"t = 0.000 s", "a = 1", "b = 7"}));

    // The sample nearest the left edge lies outside the view: no line for it.
    w.addSample(b, 4, 8);
    // Moves the view to 20 to 30 s, past the last sample of both visible series.
    w.setNow(30);
    QCOMPARE(PlotWidgetTester::readout(w, int(plot.left())), QStringList({"t = 20.000 s"}));

    // The mouse column is what a move event gives; leaving forgets it.
    QMouseEvent move(QEvent::MouseMove, QPointF(middle + 0.7, 50), w.mapToGlobal(QPointF(middle, 50)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers the event at once, so the widget needs neither to be shown nor an event
    // loop.
    QApplication::sendEvent(&w, &move);
    QImage hovered = render(w, w.size());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&w, &leave);
    // With the pointer gone the read-out has to vanish, so the two images must differ.
    QVERIFY(render(w, w.size()) != hovered);
}

void TestPlotWidget::repaintsAreCoalesced()
{
    PlotWidget w;
    int paints = 0;
    // Counts paint events and returns false, so they still reach the widget and clear its pending
    // flag.
    class Counter : public QObject
    {
    public:
        explicit Counter(int *n)
            : n(n)
        {
        }
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++*n;
            return false;
        }
        int *n;
    } counter(&paints);
    // A hidden widget gets no paint events, so this test needs a real window.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Paints caused by showing the window have to be over before counting starts, or they would be
    // taken for paints caused by samples.
    QTRY_VERIFY(!PlotWidgetTester::updatePending(w));
    QCoreApplication::processEvents();
    w.installEventFilter(&counter);

    const int s = w.addSeries(QStringLiteral("s"), kRed);
    for (int i = 0; i < 1000; ++i)
        w.addSample(s, i * 0.01, i);
    // No event loop ran during the thousand calls, so no paint can have happened; they leave one
    // pending update, which the loop then turns into a single paint.
    QCOMPARE(paints, 0);
    QTRY_COMPARE(paints, 1);
    QVERIFY(!PlotWidgetTester::updatePending(w));

    // While paused the clock alone does not repaint; samples still do.
    w.setPaused(true);
    // Pausing itself asks for a repaint. It is waited for here so that the check after setNow
    // starts with nothing pending.
    QTRY_COMPARE(paints, 2);
    w.setNow(100);
    QVERIFY(!PlotWidgetTester::updatePending(w));
    w.addSample(s, 11, 5);
    QVERIFY(PlotWidgetTester::updatePending(w));
    QTRY_COMPARE(paints, 3);
}

// The class with Q_OBJECT is defined in a .cpp, so its generated moc code has to be included after
// it.
QTEST_MAIN(TestPlotWidget)
#include "tst_plotwidget.moc"
