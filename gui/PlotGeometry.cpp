#include "PlotGeometry.h"

#include "PlotSummary.h"

#include <QPainter>
#include <QVarLengthArray>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace PlotGeometry {

namespace {

constexpr qsizetype kPiecePoints = 64;
constexpr double kPieceLength = 64;

} // namespace

Axis::Axis(double lo, double hi, double start, double length)
    : lo(lo)
    , halved(!std::isfinite(hi - lo))
    , span(halved ? hi / 2 - lo / 2 : hi - lo)
    , start(start)
    , length(length)
    , scale(length / span)
{
    // A span of a few subnormals has no finite scale: divide first.
    if (!std::isfinite(scale))
        scale = 0;
}

Box Box::around(double x0, double x1, double y0, double y1)
{
    const double mx = (x1 / 2 - x0 / 2) * 0.1;
    const double my = (y1 / 2 - y0 / 2) * 0.1;
    return {std::max(x0 - mx, -DBL_MAX), std::min(x1 + mx, DBL_MAX), std::max(y0 - my, -DBL_MAX),
            std::min(y1 + my, DBL_MAX)};
}

QPointF Box::clamp(const QPointF &p) const
{
    return {std::clamp(p.x(), x0, x1), std::clamp(p.y(), y0, y1)};
}

// One axis at a time: a cut point takes the bound exactly and interpolates
// the other coordinate, which stays exact however far away the outer end
// lies; differences are taken in halves, so none overflows.
bool Box::clip(QPointF &a, QPointF &b) const
{
    const auto cut = [](double &pm, double &po, double qm, double qo, double bound) {
        const double f = (bound / 2 - pm / 2) / (qm / 2 - pm / 2);
        const double d = qo - po;
        po = std::isfinite(d) ? po + d * f : po * (1 - f) + qo * f;
        pm = bound;
    };
    const auto slab = [&cut](double &am, double &ao, double &bm, double &bo, double lo, double hi) {
        if ((am < lo && bm < lo) || (am > hi && bm > hi))
            return false;
        const double a0m = am;
        const double a0o = ao;
        if (am < lo)
            cut(am, ao, bm, bo, lo);
        else if (am > hi)
            cut(am, ao, bm, bo, hi);
        if (bm < lo)
            cut(bm, bo, a0m, a0o, lo);
        else if (bm > hi)
            cut(bm, bo, a0m, a0o, hi);
        return true;
    };
    double ax = a.x();
    double ay = a.y();
    double bx = b.x();
    double by = b.y();
    if (!slab(ax, ay, bx, by, x0, x1) || !slab(ay, ax, by, bx, y0, y1))
        return false;
    a = clamp(QPointF(ax, ay));
    b = clamp(QPointF(bx, by));
    return true;
}

qsizetype lowerIndex(const QList<QPointF> &points, double t)
{
    const auto it = std::lower_bound(points.cbegin(), points.cend(), t,
                                     [](const QPointF &p, double value) { return p.x() < value; });
    return qsizetype(it - points.cbegin());
}

void thinToColumns(const QList<QPointF> &points, const PlotSummary &summary, qsizetype first, qsizetype end,
                   const QPointF &head, const QPointF &tail, Axis x, Axis y, QList<QPointF> *out)
{
    if (first >= end)
        return;
    const auto columnOf = [&x](double t) { return int(x.map(t)); };
    int column = columnOf(head.x());
    PlotSummary::Extent extent{head.y(), head.y()};
    const auto finish = [&] {
        if (column >= 0) {
            out->append(QPointF(column, y.map(extent.low)));
            out->append(QPointF(column, y.map(extent.high)));
        }
    };
    const auto take = [&](int c, const PlotSummary::Extent &e) {
        if (c == column) {
            extent.add(e);
            return;
        }
        finish();
        column = c;
        extent = e;
    };
    // The column never decreases along the samples (times do not, and the
    // mapping and the truncation keep their order), as the summary needs.
    if (end - first > 2)
        summary.forEachRun(points, first + 1, end - 1, columnOf, take);
    if (end - first > 1)
        take(columnOf(tail.x()), PlotSummary::Extent{tail.y(), tail.y()});
    finish();
}

double keepInside(double start, double extent, double limit)
{
    return std::max(0.0, std::min(start, limit - extent));
}

QPen hairline(const QColor &color, Qt::PenStyle style)
{
    QPen pen(color, 1, style);
    pen.setCosmetic(true);
    return pen;
}

// Qt fills a wide pen's outline as one path, at a cost that grows faster
// than its extent (a single line across the plot costs milliseconds);
// pieces that share their ends look the same with round caps and joins.
void drawInPieces(QPainter &p, const QList<QPointF> &line)
{
    if (line.size() < 2) {
        p.drawPolyline(line.constData(), int(line.size()));
        return;
    }
    QVarLengthArray<QPointF, kPiecePoints + 2> piece;
    piece.append(line.constFirst());
    double length = 0;
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF from = piece.last();
        const QPointF to = line.at(i);
        const double d = std::hypot(to.x() - from.x(), to.y() - from.y());
        const int parts = d > kPieceLength ? int(std::ceil(d / kPieceLength)) : 1;
        for (int k = 1; k <= parts; ++k) {
            piece.append(k == parts ? to : from + (to - from) * (double(k) / parts));
            length += d / parts;
            if (length >= kPieceLength || piece.size() > kPiecePoints) {
                p.drawPolyline(piece.constData(), int(piece.size()));
                const QPointF end = piece.last();
                piece.clear();
                piece.append(end);
                length = 0;
            }
        }
    }
    if (piece.size() > 1)
        p.drawPolyline(piece.constData(), int(piece.size()));
}

} // namespace PlotGeometry
