// One frame of the plot: 8 series of 200,000 samples each (the most a
// series keeps) drawn at 1600 x 900 over the whole history and over a 30 s
// window, in milliseconds per frame (goal: at most 10), beside the same
// thinned curves drawn by QPainter with the plot's pen (the baseline),
// measured in the same run.
//
//   plot [points-per-series] [frames]

#include "PlotGeometry.h"
#include "PlotWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kSeries = 8;
const QSize kSize(1600, 900);

double msPerFrame(PlotWidget &plot, QImage &image, int frames)
{
    plot.render(&image); // the first paint warms the caches
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < frames; ++i)
        plot.render(&image);
    return double(clock.nsecsElapsed()) / 1e6 / frames;
}

// The thinned curves drawn by QPainter with the plot's pen, in the short
// pieces the widget uses for its other curves: what the column layer saves.
double msPerPolylineFrame(const PlotWidget &plot, QImage &image, int frames)
{
    const PlotWidget::Range r = plot.currentRange();
    const QRectF area(60, 10, kSize.width() - 80, kSize.height() - 40);
    QElapsedTimer clock;
    clock.start();
    for (int f = 0; f < frames; ++f) {
        QPainter p(&image);
        p.fillRect(image.rect(), Qt::white);
        p.setRenderHint(QPainter::Antialiasing, true);
        for (const PlotWidget::Series &s : plot.seriesList()) {
            QList<QPointF> line;
            int column = -1;
            double low = 0;
            double high = 0;
            const auto finish = [&] {
                if (column < 0)
                    return;
                line.append(QPointF(column, area.bottom() - (low - r.y0) / (r.y1 - r.y0) * area.height()));
                line.append(QPointF(column, area.bottom() - (high - r.y0) / (r.y1 - r.y0) * area.height()));
            };
            for (const QPointF &q : s.points) {
                if (q.x() < r.x0 || q.x() > r.x1)
                    continue;
                const int c = int(area.left() + (q.x() - r.x0) / (r.x1 - r.x0) * area.width());
                if (c == column) {
                    low = std::min(low, q.y());
                    high = std::max(high, q.y());
                    continue;
                }
                finish();
                column = c;
                low = high = q.y();
            }
            finish();
            p.setPen(QPen(s.color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            PlotGeometry::drawInPieces(p, line);
        }
    }
    return double(clock.nsecsElapsed()) / 1e6 / frames;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int points = argc > 1 ? std::atoi(argv[1]) : int(PlotWidget::kMaxPoints);
    const int frames = argc > 2 ? std::atoi(argv[2]) : 20;
    if (points < 2 || points > PlotWidget::kMaxPoints || frames < 1) {
        std::fprintf(stderr, "usage: plot [points-per-series (2..%d)] [frames]\n", int(PlotWidget::kMaxPoints));
        return 64;
    }

    PlotWidget plot;
    plot.setMinimumSize(1, 1);
    plot.resize(kSize);
    const QColor colors[] = {QColor(0xD3, 0x2F, 0x2F), QColor(0x2E, 0x9E, 0x44), QColor(0x1E, 0x6F, 0xD9),
                             QColor(0xC9, 0x8F, 0x00), QColor(0x8E, 0x44, 0xD6)};
    for (int s = 0; s < kSeries; ++s) {
        const int index = plot.addSeries(QStringLiteral("ch%1").arg(s), colors[s % 5]);
        for (int i = 0; i < points; ++i) {
            const double t = i * 0.001;
            plot.addSample(index, t, 100 * std::sin(t * (0.3 + s) + s) + 7 * std::sin(i * 0.37 * (s + 1)));
        }
    }
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);

    plot.setWindowSeconds(0);
    const double whole = msPerFrame(plot, image, frames);
    const double polyline = msPerPolylineFrame(plot, image, 1);
    plot.setWindowSeconds(30);
    const double window = msPerFrame(plot, image, frames);

    std::printf("plot %d series x %d points at %dx%d: whole history %.2f ms per frame, 30 s window %.2f ms per "
                "frame (goal <= 10); the thinned curves drawn by QPainter: %.0f ms per frame, %.0f x slower\n",
                kSeries, points, kSize.width(), kSize.height(), whole, window, polyline, polyline / whole);
    return 0;
}
