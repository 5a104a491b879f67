#include "PlotColumns.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

void PlotColumns::begin(const QSize &size, const QRect &area)
{
    if (layer.size() != size) {
        layer = QImage(size, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        dirty = QRect();
    }
    bits = layer.bits();
    stride = layer.bytesPerLine();
    for (int y = dirty.top(); y <= dirty.bottom(); ++y)
        std::memset(bits + y * stride + dirty.left() * 4, 0, size_t(dirty.width()) * 4);
    clip = area & layer.rect();
    dirty = QRect();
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
    Curve curve{qPremultiply(color.rgba()), QList<int>(width), QList<int>(width)};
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
// row, so that every row is written left to right; pixels that a later
// curve already took are skipped, so each is written once.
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
    int left = clip.width();
    int right = -1;
    for (int y = first; y <= last; ++y) {
        while (nextStart < order.size() && curve.top.at(order.at(nextStart)) <= y) {
            const int i = order.at(nextStart++);
            active[i / 64] |= quint64(1) << (i % 64);
            left = std::min(left, i);
            right = std::max(right, i);
        }
        while (nextEnd < ending.size() && curve.bottom.at(ending.at(nextEnd)) < y) {
            const int i = ending.at(nextEnd++);
            active[i / 64] &= ~(quint64(1) << (i % 64));
        }
        QRgb *row = reinterpret_cast<QRgb *>(bits + y * stride) + clip.left();
        quint64 *taken = covered.data() + qsizetype(y - clip.top()) * words;
        for (qsizetype w = 0; w < words; ++w) {
            quint64 word = active.at(w) & ~taken[w];
            taken[w] |= word;
            if (word == ~quint64(0)) {
                std::fill(row + w * 64, row + w * 64 + 64, curve.pixel);
                continue;
            }
            while (word) {
                row[w * 64 + qCountTrailingZeroBits(word)] = curve.pixel;
                word &= word - 1;
            }
        }
    }
    dirty |= QRect(clip.left() + left, first, right - left + 1, last - first + 1);
}

void PlotColumns::paint(QPainter &painter)
{
    if (curves.isEmpty())
        return;
    words = (clip.width() + 63) / 64;
    covered.fill(0, words * clip.height());
    for (qsizetype k = curves.size() - 1; k >= 0; --k)
        fill(curves.at(k));
    curves.clear();
    if (!dirty.isEmpty())
        painter.drawImage(dirty, layer, dirty);
}
