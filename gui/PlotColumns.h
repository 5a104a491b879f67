#pragma once

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRect>

// Draws thinned curves fast. A thinned curve is a polyline through two
// points per pixel column (the column's lowest and highest value, at a
// whole x); with the plot's 2-pixel pen it covers, in each column, the span
// between them plus the halves of the steps to its neighbours. Those spans
// are written straight into an image: QPainter's stroker would spend
// microseconds on each of thousands of short segments. The image is the
// plot area's canvas, on which a painter draws everything else.
class PlotColumns
{
public:
    // Starts a frame of the given size with clip filled with background;
    // no curve is drawn outside clip.
    void begin(const QSize &size, const QRect &clip, const QColor &background);

    // points: the thinned polyline, (column, y) pairs in increasing column
    // order. Steps across empty columns are not spans: they are added to
    // gaps, for the painter to draw as lines.
    void addCurve(const QList<QPointF> &points, const QColor &color, QList<QLineF> *gaps);

    // Writes the curves added since begin() or the last flush into the
    // canvas, later ones over earlier ones.
    void flush();

    // Where a painter draws between the curves (flush first).
    QImage &canvas() { return layer; }

private:
    // One curve's coverage: in each pixel column i of the clip, the rows
    // top[i] to bottom[i] (none where top > bottom).
    struct Curve {
        QRgb pixel;
        QList<int> top;
        QList<int> bottom;
    };

    QImage layer; // opaque
    uchar *bits = nullptr;
    qsizetype stride = 0;
    QRect clip;
    QList<Curve> curves;
    QList<double> spanTop;
    QList<double> spanBottom;
};
