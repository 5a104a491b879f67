#pragma once

#include <QList>
#include <QPen>
#include <QPointF>

class PlotSummary;
class QPainter;

// The arithmetic between a plot's data and its pixels: mapping, cutting
// curves to the view, thinning dense curves to pixel columns, and drawing
// wide lines in pieces the raster engine handles fast.
namespace PlotGeometry {

// Maps values of [lo, hi] onto pixels from start over length (negative:
// upwards). Ranges wider than the largest double are measured in halves.
class Axis
{
public:
    Axis(double lo, double hi, double start, double length);

    double map(double v) const
    {
        const double d = halved ? v / 2 - lo / 2 : v - lo;
        return start + (scale != 0 ? d * scale : d / span * length);
    }

private:
    double lo;
    bool halved;
    double span;
    double start;
    double length;
    double scale;
};

// The area in data units beyond which nothing drawn can be seen: the view
// with a margin. The samples just outside the view are moved onto it, so no
// coordinate handed to the painter is huge.
struct Box {
    double x0, x1, y0, y1;

    static Box around(double x0, double x1, double y0, double y1);
    bool contains(const QPointF &p) const { return p.x() >= x0 && p.x() <= x1 && p.y() >= y0 && p.y() <= y1; }
    QPointF clamp(const QPointF &p) const;
    // Cuts a -> b to the box; false when the segment misses it.
    bool clip(QPointF &a, QPointF &b) const;
};

// Index of the first point whose x is not less than t.
qsizetype lowerIndex(const QList<QPointF> &points, double t);

// For points[first, end), with head and tail standing in for the first and
// last: per pixel column (x mapped and truncated) the mapped lowest and
// highest value, as two points (column, y); columns left of 0 are dropped.
// Blocks of samples that fall into one column are read from the series'
// summary, so most samples are never read.
void thinToColumns(const QList<QPointF> &points, const PlotSummary &summary, qsizetype first, qsizetype end,
                   const QPointF &head, const QPointF &tail, Axis x, Axis y, QList<QPointF> *out);

// The start of a span of extent at start, moved to end at 0 or at limit
// where it would cross that edge (at 0 when it is wider than limit).
double keepInside(double start, double extent, double limit);

// A 1-pixel pen drawn by the cosmetic stroker.
QPen hairline(const QColor &color, Qt::PenStyle style = Qt::SolidLine);

// Draws a polyline with the painter's pen as pieces of a few dozen pixels.
void drawInPieces(QPainter &p, const QList<QPointF> &line);

} // namespace PlotGeometry
