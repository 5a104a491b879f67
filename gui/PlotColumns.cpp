#include "PlotColumns.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Eight pixels a step, which the compiler turns into vector stores.
void fillPixels(QRgb *at, qsizetype count, QRgb pixel)
{
    QRgb *const end = at + count;
    for (; end - at >= 8; at += 8) {
        at[0] = pixel;
        at[1] = pixel;
        at[2] = pixel;
        at[3] = pixel;
        at[4] = pixel;
        at[5] = pixel;
        at[6] = pixel;
        at[7] = pixel;
    }
    for (; at < end; ++at)
        *at = pixel;
}

} // namespace

void PlotColumns::begin(const QSize &size, const QRect &area, const QColor &background)
{
    if (layer.size() != size)
        layer = QImage(size, QImage::Format_RGB32);
    bits = layer.bits();
    stride = layer.bytesPerLine();
    clip = area & layer.rect();
    const QRgb pixel = background.rgb();
    for (int y = clip.top(); y <= clip.bottom(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(bits + y * stride);
        fillPixels(row + clip.left(), clip.width(), pixel);
    }
    curves.clear();
}

void PlotColumns::addCurve(const QList<QPointF> &points, const QColor &color, QList<QLineF> *gaps)
{
    if (clip.isEmpty())
        return;
    // The 2-pixel pen on column c covers the pixel columns c - 1 and c;
    // each pixel column takes the union of its spans.
    const int width = clip.width();
    const double none = std::numeric_limits<double>::infinity();
    spanTop.fill(none, width);
    spanBottom.fill(-none, width);
    const auto cover = [this](double x, double top, double bottom) {
        if (x < clip.left() || x > clip.right())
            return;
        const int i = int(x) - clip.left();
        spanTop[i] = std::min(spanTop[i], top);
        spanBottom[i] = std::max(spanBottom[i], bottom);
    };
    const qsizetype columns = points.size() / 2;
    for (qsizetype k = 0; k < columns; ++k) {
        const QPointF &a = points.at(2 * k);
        const QPointF &b = points.at(2 * k + 1);
        double top = std::min(a.y(), b.y());
        double bottom = std::max(a.y(), b.y());
        if (k > 0 && points.at(2 * k - 1).x() + 1 == a.x()) {
            const double middle = (points.at(2 * k - 1).y() + a.y()) / 2;
            top = std::min(top, middle);
            bottom = std::max(bottom, middle);
        }
        if (k + 1 < columns) {
            const QPointF &next = points.at(2 * k + 2);
            if (next.x() == b.x() + 1) {
                const double middle = (b.y() + next.y()) / 2;
                top = std::min(top, middle);
                bottom = std::max(bottom, middle);
            } else {
                gaps->append(QLineF(b, next));
            }
        }
        cover(a.x() - 1, top, bottom);
        cover(a.x(), top, bottom);
    }
    // Pixels whose centre lies within the pen's half width of the span.
    Curve curve{color.rgb(), QList<int>(width), QList<int>(width)};
    for (int i = 0; i < width; ++i) {
        if (spanTop.at(i) > spanBottom.at(i)) {
            curve.top[i] = 1;
            curve.bottom[i] = 0;
            continue;
        }
        curve.top[i] = std::max(clip.top(), int(std::ceil(spanTop.at(i) - 1.5)));
        curve.bottom[i] = std::min(clip.bottom(), int(std::floor(spanBottom.at(i) + 0.5)));
    }
    curves.append(curve);
}

// Column by column, each curve over the ones before it. A column's pixels
// lie a row apart, but neighbouring columns share the rows' cache lines, so
// the writes stay in cache; and no pixel costs more than one store per
// curve that covers it.
void PlotColumns::flush()
{
    for (int i = 0; i < clip.width(); ++i) {
        uchar *column = bits + qsizetype(clip.left() + i) * sizeof(QRgb);
        for (const Curve &curve : std::as_const(curves)) {
            const int bottom = curve.bottom.at(i);
            for (int y = curve.top.at(i); y <= bottom; ++y)
                *reinterpret_cast<QRgb *>(column + y * stride) = curve.pixel;
        }
    }
    curves.clear();
}
