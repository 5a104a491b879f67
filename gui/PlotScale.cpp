#include "PlotScale.h"

#include <algorithm>
#include <cmath>

namespace PlotScale {

double niceStep(double raw)
{
    if (!(raw > 0) || !std::isfinite(raw))
        return 0;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    const double q = raw / p;
    double step = 10 * p;
    if (q < 1.5)
        step = p;
    else if (q < 3.5)
        step = 2 * p;
    else if (q < 7.5)
        step = 5 * p;
    return step > 0 && std::isfinite(step) ? step : 0;
}

double stepOver(double low, double high, int parts)
{
    const double span = high - low;
    if (std::isfinite(span))
        return span / parts;
    return (high / 2 - low / 2) / parts * 2;
}

QList<double> ticks(double low, double high, double step)
{
    QList<double> out;
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(low) || !std::isfinite(high))
        return out;
    const double first = std::ceil(low / step);
    if (!std::isfinite(first))
        return out;
    // Each tick is computed from its own multiple, so no error piles up and
    // a step below the resolution of the range cannot stall the walk. Past
    // 2^53 neighbouring multiples may round to one value: kept once.
    for (int i = 0; i < kMaxTicks; ++i) {
        const double value = (first + i) * step;
        if (value > high)
            break;
        if (!std::isfinite(value) || (!out.isEmpty() && value <= out.last()))
            continue;
        out.append(value);
    }
    return out;
}

QString label(double value, double step)
{
    const double magnitude = std::fabs(value);
    if (magnitude >= 1000000 || (value != 0 && magnitude < 0.0001))
        return QString::number(value, 'g', 4);
    if (step >= 1 || !(step > 0))
        return QString::number(value, 'f', 0);
    const int decimals = int(std::min(std::ceil(-std::log10(step)), 6.0));
    return QString::number(value, 'f', decimals);
}

} // namespace PlotScale
