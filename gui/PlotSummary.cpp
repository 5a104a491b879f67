/*
 * Keeps running minima and maxima of a sample series at two block sizes and answers range queries
 * from them. append extends the last block of each size or opens a new one, going by count alone,
 * so samples must arrive one by one in order; rebuild replays a list through it.
 */
#include "PlotSummary.h"

void PlotSummary::append(const QPointF &sample)
{
    const Extent value{sample.y(), sample.y()};
    if ((count & (kBlock - 1)) == 0) {
        blocks.append({sample.x(), sample.x(), value});
    } else {
        Block &b = blocks.last();
        b.lastX = sample.x();
        b.extent.add(value);
    }
    if ((count & (kWide - 1)) == 0)
        wide.append(value);
    else
        wide.last().add(value);
    ++count;
}

void PlotSummary::rebuild(const QList<QPointF> &points)
{
    clear();
    for (const QPointF &p : points)
        append(p);
}

void PlotSummary::clear()
{
    blocks.clear();
    wide.clear();
    count = 0;
}

// Samples up to the first block, blocks up to the first wide block, wide
// blocks, then blocks and samples again, joined in that order.
PlotSummary::Extent PlotSummary::over(const QList<QPointF> &points, qsizetype from, qsizetype to) const
{
    // Starts with low above high, which is also the result for an empty range.
    Extent all;
    const auto samples = [&](qsizetype a, qsizetype b) {
        for (qsizetype i = a; i < b; ++i)
            all.add(Extent{points.at(i).y(), points.at(i).y()});
    };
    const auto narrow = [&](qsizetype a, qsizetype b) {
        for (qsizetype j = a >> kBlockBits; j < b >> kBlockBits; ++j)
            all.add(blocks.at(j).extent);
    };
    // From 5 to 2100 the cuts are 16, 1024, 2048 and 2096: samples 5 to 15, blocks 1 to 63, wide
    // block 1, blocks 128 to 130, samples 2096 to 2099. In short ranges the clamps leave spans
    // empty, never reversed.
    const qsizetype blocksFrom = std::min(roundUp(from, kBlock), to);
    const qsizetype blocksTo = std::max(blocksFrom, roundDown(to, kBlock));
    const qsizetype wideFrom = std::min(roundUp(blocksFrom, kWide), blocksTo);
    const qsizetype wideTo = std::max(wideFrom, roundDown(blocksTo, kWide));
    samples(from, blocksFrom);
    narrow(blocksFrom, wideFrom);
    for (qsizetype j = wideFrom >> kWideBits; j < wideTo >> kWideBits; ++j)
        all.add(wide.at(j));
    narrow(wideTo, blocksTo);
    samples(blocksTo, to);
    return all;
}
