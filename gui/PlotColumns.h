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

    // Blends what was drawn since begin() over the painter's device.
    void paint(QPainter &painter);

    // The layer itself, for tests.
    const QImage &image() const { return layer; }

    // Fills, in each pixel column x of the clip, the rows top[x - left] to
    // bottom[x - left] (inclusive; none where top > bottom).
    void fillRows(const QList<int> &top, const QList<int> &bottom, QRgb pixel);

private:
    QImage layer;
    uchar *bits = nullptr;
    qsizetype stride = 0;
    QRect clip;
    QRect dirty;
    QList<double> spanTop;
    QList<double> spanBottom;
    QList<int> rowTop;
    QList<int> rowBottom;
    QList<int> order;
    QList<quint64> active;
};
