#pragma once

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRect>

class QPainter;

// Draws thinned curves fast. A thinned curve is a polyline through two
// points per pixel column (the column's lowest and highest value, at a
// whole x); with the plot's 2-pixel pen it covers, in each column, the span
// between them plus the halves of the steps to its neighbours. Those spans
// are written straight into an image layer, row by row: QPainter's stroker
// would spend microseconds on each of thousands of short segments.
class PlotColumns
{
public:
    // Starts a frame of the given size; nothing is drawn outside clip.
    void begin(const QSize &size, const QRect &clip);

    // points: the thinned polyline, (column, y) pairs in increasing column
    // order. Steps across empty columns are not spans: they are added to
    // gaps, for the painter to draw as lines.
    void addCurve(const QList<QPointF> &points, const QColor &color, QList<QLineF> *gaps);

    // Draws the curves added since begin() or the last paint, later ones
    // over earlier ones, and blends them over the painter's device.
    void paint(QPainter &painter);

    // The layer itself, for tests.
    const QImage &image() const { return layer; }

private:
    // One curve's coverage: in each pixel column i of the clip, the rows
    // top[i] to bottom[i] (none where top > bottom).
    struct Curve {
        QRgb pixel;
        QList<int> top;
        QList<int> bottom;
    };

    void fill(const Curve &curve);

    QImage layer;
    uchar *bits = nullptr;
    qsizetype stride = 0;
    QRect clip;
    QRect dirty;
    QList<Curve> curves;
    QList<double> spanTop;
    QList<double> spanBottom;
    QList<int> order;
    QList<int> ending;
    QList<quint64> active;
    QList<quint64> covered; // per row of the clip: pixels a later curve took
    qsizetype words = 0;
};
