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
    rowTop.resize(width);
    rowBottom.resize(width);
    for (int i = 0; i < width; ++i) {
        if (spanTop.at(i) > spanBottom.at(i)) {
            rowTop[i] = 1;
            rowBottom[i] = 0;
            continue;
        }
        rowTop[i] = int(std::ceil(spanTop.at(i) - 1.5));
        rowBottom[i] = int(std::floor(spanBottom.at(i) + 0.5));
    }
    fillRows(rowTop, rowBottom, qPremultiply(color.rgba()));
}

void PlotColumns::fillRows(const QList<int> &top, const QList<int> &bottom, QRgb pixel)
{
    // A sweep down the rows with the set of pixel columns whose span covers
    // the row, so that every row is written left to right in runs.
    const int width = int(std::min(top.size(), bottom.size()));
    order.clear();
    int first = clip.bottom() + 1;
    int last = clip.top() - 1;
    for (int i = 0; i < width && i < clip.width(); ++i) {
        const int t = std::max(top.at(i), clip.top());
        const int b = std::min(bottom.at(i), clip.bottom());
        if (t > b)
            continue;
        order.append(i);
        first = std::min(first, t);
        last = std::max(last, b);
    }
    if (order.isEmpty())
        return;
    const auto rowOf = [&](int i) { return std::max(top.at(i), clip.top()); };
    const auto endOf = [&](int i) { return std::min(bottom.at(i), clip.bottom()); };
    std::sort(order.begin(), order.end(), [&](int a, int b) { return rowOf(a) < rowOf(b); });
    QList<int> ending = order;
    std::sort(ending.begin(), ending.end(), [&](int a, int b) { return endOf(a) < endOf(b); });

    active.fill(0, (clip.width() + 63) / 64);
    qsizetype nextStart = 0;
    qsizetype nextEnd = 0;
    for (int y = first; y <= last; ++y) {
        while (nextStart < order.size() && rowOf(order.at(nextStart)) <= y) {
            const int i = order.at(nextStart++);
            active[i / 64] |= quint64(1) << (i % 64);
        }
        while (nextEnd < ending.size() && endOf(ending.at(nextEnd)) < y) {
            const int i = ending.at(nextEnd++);
            active[i / 64] &= ~(quint64(1) << (i % 64));
        }
        QRgb *row = reinterpret_cast<QRgb *>(bits + y * stride) + clip.left();
        for (qsizetype w = 0; w < active.size(); ++w) {
            quint64 word = active.at(w);
            if (word == ~quint64(0)) {
                std::fill(row + w * 64, row + w * 64 + 64, pixel);
                continue;
            }
            while (word) {
                const int bit = qCountTrailingZeroBits(word);
                row[w * 64 + bit] = pixel;
                word &= word - 1;
            }
        }
    }
    int left = order.constFirst();
    int right = left;
    for (int i : std::as_const(order)) {
        left = std::min(left, i);
        right = std::max(right, i);
    }
    dirty |= QRect(clip.left() + left, first, right - left + 1, last - first + 1);
}

void PlotColumns::paint(QPainter &painter)
{
    if (!dirty.isEmpty())
        painter.drawImage(dirty, layer, dirty);
}
