/*
 * Stores timed samples per series and paints them as a line chart with ticks, a legend and a
 * read-out under the mouse. series and summaries are parallel lists: index i in both means the
 * same series, and whatever changes a series' points updates its summary too, because the range
 * and thinning code read the two together. Data and settings changes ask for a repaint through
 * scheduleUpdate(), which merges bursts, while mouse events repaint directly. paintEvent() derives
 * the view afresh each frame: currentRange() picks the time and value range, layoutFor() turns it
 * into plot area and ticks, then the curves go into an off-screen canvas that is copied to the
 * widget before the legend and read-out are drawn on top.
 */
#include "PlotWidget.h"

#include "PlotGeometry.h"
#include "PlotScale.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

using namespace PlotGeometry;

namespace {

const QColor kBg(0xFF, 0xFF, 0xFF);
const QColor kGrid(0xE3, 0xE6, 0xEA);
const QColor kDim(0x4A, 0x50, 0x58);
const QColor kAxis(0xA0, 0xA4, 0xAB);
const QColor kText(0x00, 0x00, 0x00);
// The fourth number is the alpha out of 255, so curves stay faintly visible beneath the legend.
const QColor kLegendBg(0xFF, 0xFF, 0xFF, 220);
const QColor kTooltipBg(0xF6, 0xF7, 0xF9, 240);

// Delay from the first change to the repaint it causes, so incoming samples cause at most about 25
// frames a second (1000 / 40).
constexpr int kRepaintMs = 40;
// A curve drawn from at most this many samples, counting the neighbours just outside the view,
// also gets a dot on each.
constexpr int kDotLimit = 80;

} // namespace

PlotWidget::PlotWidget(QWidget *parent)
    : QWidget(parent)
{
    // Without tracking, Qt sends mouse moves only while a button is held, and the read-out would
    // not follow a plain hover.
    setMouseTracking(true);
    // Qt no longer clears the widget before painting, so paintEvent() has to fill the whole
    // rectangle itself, even when it then returns early.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(400, 220);
}

// Names are not checked for duplicates. The returned index is the handle the other methods take;
// clear() keeps it valid, since it empties the points but leaves the series in place.
int PlotWidget::addSeries(const QString &name, const QColor &color)
{
    Series s;
    s.name = name;
    s.color = color;
    series.append(s);
    summaries.append(PlotSummary());
    scheduleUpdate();
    return int(series.size() - 1);
}

// Of several series with one name the first is found. The -1 for an unknown name can be passed on
// to addSample() and the setters, which ignore it.
int PlotWidget::seriesIndex(const QString &name) const
{
    for (qsizetype i = 0; i < series.size(); ++i) {
        if (series.at(i).name == name)
            return int(i);
    }
    return -1;
}

void PlotWidget::addSample(int index, double t, double value)
{
    if (index < 0 || index >= series.size() || !std::isfinite(t) || !std::isfinite(value))
        return;
    QList<QPointF> &points = series[index].points;
    // Times must never decrease, because the range, drawing and read-out code search the points by
    // bisection. A late sample is moved up to the last time: after one at 5.0, a sample at 4.8 is
    // stored at 5.0.
    if (!points.isEmpty() && t < points.constLast().x())
        t = points.constLast().x();
    points.append(QPointF(t, value));
    PlotSummary &summary = summaries[index];
    // Dropping half the points at once, instead of one per sample, spreads the cost of moving the
    // rest over many appends. The summary's blocks are counted from index 0, so a removal at the
    // front shifts them all and calls for a rebuild.
    if (points.size() > kMaxPoints) {
        points.remove(0, kMaxPoints / 2);
        summary.rebuild(points);
    } else {
        summary.append(points.constLast());
    }
    now = std::max(now, t);
    scheduleUpdate();
}

void PlotWidget::setNow(double t)
{
    if (!std::isfinite(t))
        return;
    now = std::max(now, t);
    // While paused the view ends at pausedNow, so the passing of time alone changes nothing on
    // screen; now still advances for when the plot resumes.
    if (!paused)
        scheduleUpdate();
}

void PlotWidget::setWindowSeconds(double seconds)
{
    // An endless window is the whole history.
    windowSeconds = std::isfinite(seconds) ? seconds : 0;
    scheduleUpdate();
}

// Samples keep arriving and being stored while paused; only the right end of the view stands
// still, at the time of this call.
void PlotWidget::setPaused(bool p)
{
    paused = p;
    pausedNow = now;
    scheduleUpdate();
}

void PlotWidget::setSeriesVisible(int index, bool visible)
{
    if (index < 0 || index >= series.size())
        return;
    series[index].visible = visible;
    scheduleUpdate();
}

void PlotWidget::setSeriesColor(int index, const QColor &color)
{
    if (index < 0 || index >= series.size())
        return;
    series[index].color = color;
    scheduleUpdate();
}

// Names, colours and visibility stay, and so does now: with an endless window the view becomes the
// ten seconds before it.
void PlotWidget::clear()
{
    for (Series &s : series)
        s.points.clear();
    for (PlotSummary &summary : summaries)
        summary.clear();
    scheduleUpdate();
}

// The first call starts the timer and further calls are absorbed until it fires, so a hundred
// samples within 40 ms cost one repaint. The flag is reset in the callback, so the next change
// starts a new timer; with this as context, the timer cannot fire into a destroyed widget.
void PlotWidget::scheduleUpdate()
{
    if (updatePending)
        return;
    updatePending = true;
    QTimer::singleShot(kRepaintMs, Qt::PreciseTimer, this, [this] {
        updatePending = false;
        update();
    });
}

// The time range comes from the window or the history, the value range from the visible samples
// inside it. The result has a positive width and finite value bounds, which the axis mapping
// divides by and relies on.
PlotWidget::Range PlotWidget::currentRange() const
{
    Range r;
    r.x1 = paused ? pausedNow : now;
    if (windowSeconds > 0) {
        r.x0 = r.x1 - windowSeconds;
    } else {
        // The history starts at the earliest first sample of any series, hidden ones included, so
        // toggling a series does not shift the time axis.
        bool any = false;
        for (const Series &s : series) {
            if (s.points.isEmpty())
                continue;
            r.x0 = any ? std::min(r.x0, s.points.constFirst().x()) : s.points.constFirst().x();
            any = true;
        }
        if (!any)
            r.x0 = r.x1 - 10;
    }
    // A lone sample at 5 with now at 5 gives a view from 5 to 6. A negative width ends up here
    // too, for instance when the plot was cleared while paused and newer samples have arrived
    // since.
    if (r.x1 - r.x0 < 0.001) {
        r.x1 = r.x0 + 1;
        // Where a second is below the resolution of the time, the view
        // still needs a width.
        if (r.x1 <= r.x0)
            r.x1 = std::nextafter(r.x0, DBL_MAX);
        // At the largest double there is no later finite time to step to, so the start moves back
        // instead.
        if (r.x1 <= r.x0)
            r.x0 = std::nextafter(r.x1, 0.0);
    }

    bool taken = false;
    PlotSummary::Extent values;
    for (qsizetype i = 0; i < series.size(); ++i) {
        const QList<QPointF> &points = series.at(i).points;
        if (!series.at(i).visible || points.isEmpty())
            continue;
        // The sample just before the view counts as well, because the line from it enters at the
        // left edge.
        const qsizetype from = std::max<qsizetype>(0, lowerIndex(points, r.x0) - 1);
        const auto beyond = std::upper_bound(points.cbegin(), points.cend(), r.x1,
                                             [](double x, const QPointF &q) { return x < q.x(); });
        const qsizetype to = qsizetype(beyond - points.cbegin());
        if (from >= to)
            continue;
        taken = true;
        values.add(summaries.at(i).over(points, from, to));
    }
    const double lo = values.low;
    const double hi = values.high;
    // With no values to show, the view is 0 to 1 with the same 8 % margin that real data gets.
    if (!taken) {
        r.y0 = -0.08;
        r.y1 = 1.08;
    } else if (hi > lo) {
        const double span = hi - lo;
        // When the difference overflows, the margin is summed from two products that each stay
        // finite.
        const double pad = std::isfinite(span) ? span * 0.08 : hi * 0.08 - lo * 0.08;
        r.y0 = lo - pad;
        r.y1 = hi + pad;
    } else {
        // A flat line needs a height of its own: 10 % of the value each way, but at least 1. A
        // constant 50 is shown from 45 to 55, a constant 3 from 2 to 4.
        const double d = std::fabs(lo) * 0.1;
        r.y0 = d > 1 ? lo - d : lo - 1;
        r.y1 = d > 1 ? lo + d : lo + 1;
    }
    // Values near the largest double keep a finite view.
    r.y0 = std::max(r.y0, -DBL_MAX);
    r.y1 = std::min(r.y1, DBL_MAX);
    return r;
}

// Used by both paintEvent() and ticksAt(), so the reported ticks are the drawn ones. The y ticks
// are found from the full height before the plot area is known, because the width of their labels
// sets its left edge.
PlotWidget::Layout PlotWidget::layoutFor(const QSize &size, const QFontMetrics &fm) const
{
    Layout l;
    l.range = currentRange();
    const Range &r = l.range;
    const int w = size.width();
    const int h = size.height();
    // Aims at a tick about every 60 pixels of height and 110 of width: 300 pixels high gives 5
    // parts. niceStep() then rounds the step, so the real number of ticks may differ.
    const int nY = h >= 180 ? h / 60 : 2;
    const int nX = w >= 330 ? w / 110 : 2;
    l.stepY = PlotScale::niceStep(PlotScale::stepOver(r.y0, r.y1, nY));
    l.stepX = PlotScale::niceStep(PlotScale::stepOver(r.x0, r.x1, nX));
    const QList<double> yValues = PlotScale::ticks(r.y0, r.y1, l.stepY);
    const QList<double> xValues = PlotScale::ticks(r.x0, r.x1, l.stepX);

    int labelWidth = 0;
    for (double v : yValues)
        labelWidth = std::max(labelWidth, fm.horizontalAdvance(PlotScale::label(v, l.stepY)));
    const int fh = fm.height();
    // Leaves the label width plus 14 pixels on the left, 14 on the right, 10 above, and a text
    // line plus 14 below.
    l.plot = QRectF(labelWidth + 14, 10, w - labelWidth - 28, h - fh - 24);
    const QRectF &R = l.plot;
    l.drawable = R.width() >= 20 && R.height() >= 20;
    if (!l.drawable)
        return l;

    // A y label is right-aligned left of the plot and centred on its tick,
    // an x label centred under its tick; one that would cross the widget's
    // edge ends at the edge instead, so it is never cut.
    const Axis ax(r.x0, r.x1, R.left(), R.width());
    // Starts at the bottom edge with a negative length, so larger values lie higher up.
    const Axis ay(r.y0, r.y1, R.top() + R.height(), -R.height());
    for (double v : yValues) {
        const QString text = yLabel(v, l.stepY);
        const double width = fm.horizontalAdvance(text);
        const double top = keepInside(ay.map(v) - fh / 2.0, fh, h);
        l.yTicks.append(Tick{v, text, QRectF(R.left() - 6 - width, top, width, fh)});
    }
    for (double v : xValues) {
        const QString text = PlotScale::label(v, l.stepX);
        // Measured with the unit, although the tick stores the bare number; paintEvent() appends
        // the same " s" when drawing.
        const double width = fm.horizontalAdvance(text + QLatin1String(" s"));
        const double left = keepInside(ax.map(v) - width / 2, width, w);
        l.xTicks.append(Tick{v, text, QRectF(left, R.top() + R.height() + 4, width, fh)});
    }
    return l;
}

// A tick that is only rounding residue away from zero would be printed in exponent form. With a
// step of 0.1, a value of 1e-9 is below the 1e-7 threshold and is shown as zero.
QString PlotWidget::yLabel(double value, double step) const
{
    return PlotScale::label(std::fabs(value) < 0.000001 * step ? 0.0 : value, step);
}

// Turns the pixel back into a time, the inverse of the x axis mapping, and looks up the sample
// nearest to it in each visible series.
PlotWidget::Readout PlotWidget::readoutAt(int x, const Layout &l) const
{
    const Range &r = l.range;
    const QRectF &R = l.plot;
    const double f = (x - R.left()) / R.width();
    const double span = r.x1 - r.x0;
    // If the span overflows, the two ends are weighted instead, and the clamp keeps rounding from
    // leaving the view.
    const double t = std::isfinite(span) ? f * span + r.x0 : std::clamp(r.x0 * (1 - f) + r.x1 * f, r.x0, r.x1);
    Readout out;
    out.lines.append(QStringLiteral("t = %1 s").arg(QString::number(t, 'f', 3)));
    out.colors.append(Qt::black);
    for (const Series &s : series) {
        if (!s.visible || s.points.isEmpty())
            continue;
        const QList<QPointF> &pts = s.points;
        const qsizetype i = lowerIndex(pts, t);
        QPointF nearest;
        if (i == pts.size())
            nearest = pts.constLast();
        else if (i == 0)
            nearest = pts.constFirst();
        else // a tie goes to the later sample
            nearest = t - pts.at(i - 1).x() < pts.at(i).x() - t ? pts.at(i - 1) : pts.at(i);
        // The nearest sample can lie outside the view, as when a series stopped before the window
        // began; it then gets neither a line nor a mark.
        if (nearest.x() < r.x0 || nearest.x() > r.x1)
            continue;
        out.lines.append(QStringLiteral("%1 = %2").arg(s.name, QString::number(nearest.y(), 'g', 6)));
        out.colors.append(s.color);
        out.marked.append(nearest);
    }
    return out;
}

PlotWidget::Ticks PlotWidget::ticksAt(const QSize &size) const
{
    const Layout l = layoutFor(size, QFontMetrics(font()));
    return Ticks{l.stepY, l.yTicks, l.stepX, l.xTicks};
}

void PlotWidget::mouseMoveEvent(QMouseEvent *event)
{
    hoverX = int(event->position().x());
    update();
}

void PlotWidget::leaveEvent(QEvent *)
{
    // Lies left of the plot, whose left edge is at 14 or more, so paintEvent() shows no read-out.
    hoverX = -1;
    update();
}

void PlotWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kBg);
    p.setRenderHint(QPainter::Antialiasing, true);

    const QFontMetrics fm(font());
    const int fh = fm.height();
    const int asc = fm.ascent();
    const Layout l = layoutFor(size(), fm);
    if (!l.drawable)
        return;
    const Range &r = l.range;
    const QRectF &R = l.plot;
    const Axis ax(r.x0, r.x1, R.left(), R.width());
    const Axis ay(r.y0, r.y1, R.top() + R.height(), -R.height());
    const auto mapX = [&ax](double t) { return ax.map(t); };
    const auto mapY = [&ay](double v) { return ay.map(v); };

    // The plot area (R grown by a pixel, where the curves may reach) is
    // drawn in an image of its own: background, grid and frame first, then
    // the curves in order, the thinned ones written as pixel spans. It goes
    // onto the widget as one opaque copy.
    const QRect area = R.adjusted(-1, -1, 1, 1).toAlignedRect();
    const QRect pixels = R.toAlignedRect();
    // begin() may replace the image and takes the pointer that flush() writes through, so it has
    // to run before a painter opens on the canvas. The image has the widget's size, so both
    // painters use the same coordinates.
    columns.begin(size(), area, kBg);
    QPainter canvas(&columns.canvas());
    canvas.setClipRect(area);

    // Grid and labels. Grid lines are 1-pixel rows and columns (an
    // antialiased hairline across the plot costs a tenth of a millisecond);
    // labels are placed by their baselines (a text in a rectangle costs a
    // text layout each time).
    p.setPen(kDim);
    for (const Tick &tick : l.yTicks) {
        canvas.fillRect(QRect(pixels.left(), int(std::floor(mapY(tick.value))), pixels.width(), 1), kGrid);
        p.drawText(QPointF(tick.rect.left(), tick.rect.top() + asc), tick.label);
    }
    for (const Tick &tick : l.xTicks) {
        canvas.fillRect(QRect(int(std::floor(mapX(tick.value))), pixels.top(), 1, pixels.height()), kGrid);
        p.drawText(QPointF(tick.rect.left(), tick.rect.top() + asc), tick.label + QLatin1String(" s"));
    }
    // The frame, as four 1-pixel edges.
    canvas.fillRect(QRect(pixels.left(), pixels.top(), pixels.width(), 1), kAxis);
    canvas.fillRect(QRect(pixels.left(), pixels.bottom(), pixels.width(), 1), kAxis);
    canvas.fillRect(QRect(pixels.left(), pixels.top(), 1, pixels.height()), kAxis);
    canvas.fillRect(QRect(pixels.right(), pixels.top(), 1, pixels.height()), kAxis);

    // Curves.
    canvas.setRenderHint(QPainter::Antialiasing, true);
    const Box box = Box::around(r.x0, r.x1, r.y0, r.y1);
    bool drawn = false;
    // Thinned curves wait in the column layer until the next curve that the
    // painter draws, and the end; their steps across empty columns follow.
    QList<QPair<QColor, QList<QLineF>>> gaps;
    // Keeps the stacking order between curves written as pixels and curves drawn by the painter:
    // it must run before the painter draws a curve, or earlier thinned curves would end up on top
    // of it.
    const auto flushColumns = [&] {
        columns.flush();
        for (const auto &[color, lines] : std::as_const(gaps)) {
            canvas.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            canvas.drawLines(lines);
        }
        gaps.clear();
    };
    QList<QPointF> line;
    for (qsizetype n = 0; n < series.size(); ++n) {
        const Series &s = series.at(n);
        if (!s.visible || s.points.isEmpty())
            continue;
        const QList<QPointF> &pts = s.points;
        // Takes one sample beyond each side of the view, where there is one, so the line runs to
        // the edges instead of stopping at the last sample inside.
        const qsizetype first = std::max<qsizetype>(0, lowerIndex(pts, r.x0) - 1);
        const auto beyond = std::upper_bound(pts.cbegin(), pts.cend(), r.x1,
                                             [](double value, const QPointF &q) { return value < q.x(); });
        const qsizetype end = std::min<qsizetype>(qsizetype(beyond - pts.cbegin()) + 1, pts.size());
        if (first >= end)
            continue;
        const qsizetype count = end - first;
        drawn = true;

        // Only the samples at the two ends can lie outside the view.
        QPointF head = pts.at(first);
        QPointF tail = pts.at(end - 1);
        if (count == 1) {
            if (!box.contains(head))
                continue;
        } else if (!box.contains(head) || !box.contains(tail)) {
            // Only the first and last segments are cut to the box. In a view from 100 to 110 the
            // box starts at 99.5, so a first sample at time 0 is replaced by the point at 99.5 on
            // its line to the next. Uncut, drawInPieces() would split the whole distance into
            // 64-pixel parts.
            QPointF a = head;
            QPointF b = pts.at(first + 1);
            // Here one segment holds both ends, so if it misses the box there is nothing to draw.
            if (count == 2) {
                if (!box.clip(a, b))
                    continue;
                head = a;
                tail = b;
            } else {
                if (box.clip(a, b))
                    head = a;
                QPointF c = pts.at(end - 2);
                QPointF d = tail;
                if (box.clip(c, d))
                    tail = d;
            }
            // An end whose segment missed the box is still where it was; this moves it onto the
            // border.
            head = box.clamp(head);
            tail = box.clamp(tail);
        }
        const auto sample = [&](qsizetype i) -> const QPointF & {
            return i == first ? head : (i == end - 1 ? tail : pts.at(i));
        };

        line.clear();
        // Above three samples per pixel column, two points per column replace them: on a 600 pixel
        // wide plot, from 1801 samples on.
        const bool thinned = count > 3 * R.width();
        if (thinned) {
            // Per pixel column the lowest and highest value, in that order.
            line.reserve(qsizetype(2 * R.width()) + 8);
            thinToColumns(pts, summaries.at(n), first, end, head, tail, ax, ay, &line);
        } else {
            line.reserve(count);
            for (qsizetype i = first; i < end; ++i) {
                const QPointF &q = sample(i);
                line.append(QPointF(mapX(q.x()), mapY(q.y())));
            }
        }
        if (thinned) {
            // The entry has to exist before addCurve() fills its list. The pointer is used only
            // during that call, so later appends may move the entry.
            gaps.append({s.color, {}});
            columns.addCurve(line, s.color, &gaps.last().second);
            continue;
        }
        flushColumns();
        QPen pen(s.color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        canvas.setPen(pen);
        drawInPieces(canvas, line);
        if (count <= kDotLimit) {
            canvas.setBrush(s.color);
            for (const QPointF &q : std::as_const(line))
                canvas.drawEllipse(q, 2.5, 2.5);
            canvas.setBrush(Qt::NoBrush);
        }
    }
    // Writes the thinned curves still waiting after the last painted one; their gap lines need the
    // canvas painter, so this comes before end().
    flushColumns();
    canvas.end();
    p.drawImage(area, columns.canvas(), area);

    if (!drawn) {
        p.setPen(kDim);
        p.drawText(R, Qt::AlignCenter | Qt::TextWordWrap,
                   tr("Chưa có dữ liệu số.") + QLatin1Char('\n')
                       + tr("Mở cổng ở cửa sổ Tx/Rx; mỗi dòng MCU gửi lên như \"temp: 25.3, hum: 60\" hoặc "
                            "\"25.3 60\" sẽ thành các điểm trên biểu đồ."));
    }

    // Legend.
    int legendY = int(R.top()) + 6;
    for (const Series &s : std::as_const(series)) {
        if (!s.visible)
            continue;
        // The newest stored value, whatever the view shows, so it keeps changing while the plot is
        // paused.
        const QString text = s.points.isEmpty()
            ? s.name
            : QStringLiteral("%1 = %2").arg(s.name, QString::number(s.points.constLast().y(), 'g', 6));
        const QRectF boxRect(R.left() + 8, legendY, fm.horizontalAdvance(text) + 30, fh + 4);
        p.fillRect(boxRect, kLegendBg);
        const double middle = boxRect.center().y();
        p.setPen(QPen(s.color, 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.drawLine(QPointF(boxRect.left() + 5, middle), QPointF(boxRect.left() + 20, middle));
        p.setPen(kText);
        // Left-aligned and vertically centred right of the sample line.
        p.drawText(QPointF(boxRect.left() + 25, boxRect.top() + (boxRect.height() - fh) / 2 + asc), text);
        legendY += fh + 6;
    }

    // Hover read-out.
    if (!drawn || hoverX < R.left() || hoverX > R.left() + R.width())
        return;
    p.setPen(hairline(kDim, Qt::DashLine));
    p.drawLine(QPointF(hoverX, R.top()), QPointF(hoverX, R.top() + R.height()));

    const Readout readout = readoutAt(hoverX, l);
    p.setPen(hairline(kBg));
    for (qsizetype k = 0; k < readout.marked.size(); ++k) {
        const QPointF &q = readout.marked.at(k);
        // The time holds entry 0 of lines and colors but has no mark, so mark k takes colour k +
        // 1. This relies on readoutAt() appending to all three lists together for each series.
        p.setBrush(readout.colors.at(k + 1));
        p.drawEllipse(QPointF(mapX(q.x()), mapY(q.y())), 4, 4);
    }
    p.setBrush(Qt::NoBrush);
    const QStringList &lines = readout.lines;
    const QList<QColor> &colors = readout.colors;
    int widest = 0;
    for (const QString &text : std::as_const(lines))
        widest = std::max(widest, fm.horizontalAdvance(text));
    const double boxWidth = widest + 16;
    const double boxHeight = (fh + 2) * double(lines.size()) + 8;
    double left = hoverX + 12;
    // Flips to the other side of the mouse where it would cross the right edge: at 590 in a plot
    // ending at 600, a box 100 wide starts at 478 instead of 602.
    if (left + boxWidth > R.left() + R.width())
        left = hoverX - 12 - boxWidth;
    const QRectF tip(left, R.top() + 6, boxWidth, boxHeight);
    p.fillRect(tip, kTooltipBg);
    p.setPen(hairline(kAxis));
    p.drawRect(tip);
    for (qsizetype k = 0; k < lines.size(); ++k) {
        p.setPen(colors.at(k));
        p.drawText(QPointF(tip.left() + 8, tip.top() + 4 + asc + double(k) * (fh + 2)), lines.at(k));
    }
}
