#include "PlotColumns.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

// A sweep down the rows with the set of pixel columns whose span covers the
// row, so that every row is written left to right in runs.
void PlotColumns::fill(const Curve &curve)
{
    order.clear();
    int first = clip.bottom() + 1;
    int last = clip.top() - 1;
    for (int i = 0; i < clip.width(); ++i) {
        if (curve.top.at(i) > curve.bottom.at(i))
            continue;
        order.append(i);
        first = std::min(first, curve.top.at(i));
        last = std::max(last, curve.bottom.at(i));
    }
    if (order.isEmpty())
        return;
    ending = order;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return curve.top.at(a) < curve.top.at(b); });
    std::sort(ending.begin(), ending.end(), [&](int a, int b) { return curve.bottom.at(a) < curve.bottom.at(b); });

    active.fill(0, words);
    qsizetype nextStart = 0;
    qsizetype nextEnd = 0;
    for (int y = first; y <= last; ++y) {
        while (nextStart < order.size() && curve.top.at(order.at(nextStart)) <= y) {
            const int i = order.at(nextStart++);
            active[i / 64] |= quint64(1) << (i % 64);
        }
        while (nextEnd < ending.size() && curve.bottom.at(ending.at(nextEnd)) < y) {
            const int i = ending.at(nextEnd++);
            active[i / 64] &= ~(quint64(1) << (i % 64));
        }
        QRgb *row = reinterpret_cast<QRgb *>(bits + y * stride) + clip.left();
        for (qsizetype w = 0; w < words; ++w) {
            quint64 word = active.at(w);
            if (word == ~quint64(0)) {
                fillPixels(row + w * 64, 64, curve.pixel);
                continue;
            }
            // Runs of set bits: neighbouring columns mostly cover a row together.
            while (word) {
                const int start = int(qCountTrailingZeroBits(word));
                const int length = int(qCountTrailingZeroBits(~(word >> start)));
                fillPixels(row + w * 64 + start, length, curve.pixel);
                word = start + length >= 64 ? 0 : word & (~quint64(0) << (start + length));
            }
        }
    }
}

void PlotColumns::flush()
{
    if (curves.isEmpty())
        return;
    words = (clip.width() + 63) / 64;
    for (const Curve &curve : std::as_const(curves))
        fill(curve);
    curves.clear();
}
