#pragma once

#include "PlotColumns.h"
#include "PlotSummary.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

class QFontMetrics;

// The chart of the plotter: named time series drawn as lines over a
// scrolling time axis (seconds), with an automatic value range, grid ticks
// at round steps, a legend with each series' latest value and a read-out
// of the samples nearest the mouse. Long histories are thinned to at most
// two points per pixel column when drawn, from summaries of the values
// kept beside the samples.
class PlotWidget : public QWidget
{
    Q_OBJECT

public:
    struct Series {
        QString name;
        QColor color;
        bool visible = true;
        QList<QPointF> points; // x = seconds, never decreasing; y = value
    };

    struct Range {
        double x0 = 0;
        double x1 = 0;
        double y0 = 0;
        double y1 = 0;
    };

    struct Tick {
        double value = 0;
        QString label; // as drawn; the x labels without their " s"
        QRectF rect;   // where the label is drawn (an x label with its " s")
    };

    // The ticks that a paint at one size uses.
    struct Ticks {
        double stepY = 0;
        QList<Tick> y;
        double stepX = 0;
        QList<Tick> x;
    };

    // A series keeps at most this many points; past it the oldest half goes.
    static constexpr qsizetype kMaxPoints = 200000;

    explicit PlotWidget(QWidget *parent = nullptr);

    int addSeries(const QString &name, const QColor &color);
    int seriesIndex(const QString &name) const;
    // Samples with a time or value that is not finite are dropped.
    void addSample(int index, double t, double value);
    void setNow(double t);
    void setWindowSeconds(double seconds); // 0 or less: the whole history
    void setPaused(bool paused);
    void setSeriesVisible(int index, bool visible);
    void setSeriesColor(int index, const QColor &color);
    void clear();
    void scheduleUpdate();

    Range currentRange() const;
    Ticks ticksAt(const QSize &size) const;
    const QList<Series> &seriesList() const { return series; }

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class PlotWidgetTester;

    // The ticks are placed only when the plot area is drawable.
    struct Layout {
        Range range;
        double stepY = 0;
        double stepX = 0;
        QList<Tick> yTicks;
        QList<Tick> xTicks;
        QRectF plot;
        bool drawable = false;
    };

    // The read-out at a mouse column: its lines (the time first) in their
    // colours, and the samples it marks.
    struct Readout {
        QStringList lines;
        QList<QColor> colors;
        QList<QPointF> marked;
    };

    Layout layoutFor(const QSize &size, const QFontMetrics &fm) const;
    Readout readoutAt(int x, const Layout &layout) const;
    QString yLabel(double value, double step) const;

    QList<Series> series;
    QList<PlotSummary> summaries; // one per series, of its points' values
    double now = 0;
    double windowSeconds = 30;
    bool paused = false;
    double pausedNow = 0;
    int hoverX = -1;
    bool updatePending = false;
    PlotColumns columns; // the thinned curves of one paint
};
