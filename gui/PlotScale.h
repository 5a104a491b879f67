#pragma once

#include <QList>
#include <QString>

// The axis arithmetic of the plot: round steps, tick values and their
// labels. Every result is finite; a range or step that allows none gives
// no ticks.
namespace PlotScale {

// No axis gets more ticks than this, whatever its range and size.
constexpr int kMaxTicks = 1000;

// 1, 2 or 5 times a power of ten, near raw; 0 when raw is not a positive
// finite number or that step would not be one.
double niceStep(double raw);

// (high - low) / parts, also when the difference itself overflows.
double stepOver(double low, double high, int parts);

// The integer multiples of step from the first at or above low up to high,
// in increasing order, without repeats; zero is exactly 0.
QList<double> ticks(double low, double high, double step);

// The text of a tick: large and tiny values in exponent form, others with
// as many decimals as the step needs (at most 6).
QString label(double value, double step);

} // namespace PlotScale
