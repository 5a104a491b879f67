#pragma once

#include <QList>
#include <QPointF>

#include <algorithm>
#include <limits>

#if defined(_MSC_VER) && defined(_M_X64)
#include <xmmintrin.h>
#endif

// The lowest and highest value of one series over fixed blocks of its
// samples, kept up to date as samples are appended: blocks of 16 samples
// with their first and last time, and blocks of 1024. A frame reads a block
// of 16 as a whole where its samples fall into one pixel column, and the
// samples themselves only where a column boundary crosses the block; the
// value range of a window costs a few hundred blocks.
class PlotSummary
{
public:
    struct Extent {
        double low = std::numeric_limits<double>::infinity();
        double high = -std::numeric_limits<double>::infinity();

        // Of equal values the earlier one is kept, as a walk in order keeps
        // it, so a summed-up extent is the walk's to the bit (signed zeros).
        void add(const Extent &later)
        {
            low = std::min(low, later.low);
            high = std::max(high, later.high);
        }
    };

    // Takes the sample just appended to the summarised points.
    void append(const QPointF &sample);
    // Starts over from points (after the oldest were removed).
    void rebuild(const QList<QPointF> &points);
    void clear();

    qsizetype size() const { return count; }

    // The extent of points[from, to); points are the summarised ones and
    // from <= to <= size().
    Extent over(const QList<QPointF> &points, qsizetype from, qsizetype to) const;

    // Splits points[from, to) into runs of samples that share keyOf(x), a
    // function that never decreases as x grows, and calls take(key, extent)
    // for each run in order; neighbouring runs may share a key.
    template<typename KeyOf, typename Take>
    void forEachRun(const QList<QPointF> &points, qsizetype from, qsizetype to, const KeyOf &keyOf,
                    Take &take) const;

private:
    struct Block {
        double firstX = 0;
        double lastX = 0;
        Extent extent;
    };

    static constexpr int kBlockBits = 4;
    static constexpr qsizetype kBlock = qsizetype(1) << kBlockBits;
    static constexpr int kWideBits = 10;
    static constexpr qsizetype kWide = qsizetype(1) << kWideBits;
    // How many blocks ahead of the walk the samples of a crossed block are
    // asked for: about a memory latency's worth of walking.
    static constexpr qsizetype kFetchAhead = 32;

    static qsizetype roundUp(qsizetype i, qsizetype unit) { return (i + unit - 1) & ~(unit - 1); }
    static qsizetype roundDown(qsizetype i, qsizetype unit) { return i & ~(unit - 1); }
    static void prefetch(const void *p)
    {
#if defined(__GNUC__)
        __builtin_prefetch(p);
#elif defined(_MSC_VER) && defined(_M_X64)
        _mm_prefetch(static_cast<const char *>(p), _MM_HINT_T0);
#else
        (void)p;
#endif
    }

    // blocks[j] covers samples [16j, 16j + 16), wide[j] samples
    // [1024j, 1024j + 1024); the last of each the samples it has so far.
    QList<Block> blocks;
    QList<Extent> wide;
    qsizetype count = 0;
};

// Where a boundary crosses a block, its samples lie far from the last
// crossed block's: they are asked for a few blocks ahead, so the walk does
// not wait on memory at every boundary.
template<typename KeyOf, typename Take>
void PlotSummary::forEachRun(const QList<QPointF> &points, qsizetype from, qsizetype to, const KeyOf &keyOf,
                             Take &take) const
{
    const QPointF *samples = points.constData();
    const auto walk = [&](qsizetype a, qsizetype b) {
        for (qsizetype i = a; i < b; ++i)
            take(keyOf(samples[i].x()), Extent{samples[i].y(), samples[i].y()});
    };
    const auto crossed = [&keyOf](const Block &b) { return keyOf(b.firstX) != keyOf(b.lastX); };

    const qsizetype first = std::min(roundUp(from, kBlock), to);
    const qsizetype last = std::max(first, roundDown(to, kBlock));
    walk(from, first);
    const qsizetype end = last >> kBlockBits;
    for (qsizetype j = first >> kBlockBits; j < end; ++j) {
        if (j + kFetchAhead < end && crossed(blocks.at(j + kFetchAhead))) {
            const char *at = reinterpret_cast<const char *>(samples + ((j + kFetchAhead) << kBlockBits));
            for (qsizetype byte = 0; byte < qsizetype(kBlock * sizeof(QPointF)); byte += 64)
                prefetch(at + byte);
            prefetch(at + kBlock * sizeof(QPointF) - 1);
        }
        const Block &b = blocks.at(j);
        if (crossed(b))
            walk(j << kBlockBits, (j + 1) << kBlockBits);
        else
            take(keyOf(b.firstX), b.extent);
    }
    walk(last, to);
}
