// The "Memory (segments)" page of an ELF file: the program headers as
// readelf lays them out, and the sections that lie in each segment.

#include "ReportPages.h"

#include <QCoreApplication>
#include <QtNumeric>

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

namespace BinaryReport::detail {
namespace {

// A start plus a size without wrapping: the carry first, so that pairs
// compare as the true sums do.
using End = std::pair<bool, quint64>;

End endOf(quint64 start, quint64 size)
{
    quint64 sum = 0;
    const bool carry = qAddOverflow(start, size, &sum);
    return {carry, sum};
}

// Counts of the present positions 0 .. n-1, with the k-th present one found
// in log n steps.
class PresenceTree
{
public:
    explicit PresenceTree(qsizetype n)
        : tree(size_t(n) + 1, 0)
    {
    }

    void add(qsizetype position)
    {
        for (size_t i = size_t(position) + 1; i < tree.size(); i += i & (~i + 1))
            ++tree[i];
    }
    // Present positions below end.
    qsizetype countBelow(qsizetype end) const
    {
        qsizetype n = 0;
        for (size_t i = size_t(end); i > 0; i -= i & (~i + 1))
            n += tree[i];
        return n;
    }
    // The k-th present position, k from 1.
    qsizetype kth(qsizetype k) const
    {
        size_t at = 0;
        size_t step = 1;
        while (step * 2 < tree.size())
            step *= 2;
        for (; step > 0; step /= 2) {
            if (at + step < tree.size() && tree[at + step] < k) {
                at += step;
                k -= tree[at];
            }
        }
        return qsizetype(at);
    }

private:
    std::vector<qsizetype> tree;
};

struct SegmentSections {
    QList<qsizetype> listed; // section indexes, in table order
    qsizetype leftOut = 0;
};

// The sections that lie in each segment (allocated, not empty, start and end
// within its memory), each segment's list holding at most share characters
// of names and blanks; the rest are only counted. One sweep over the
// segments from the highest start down: the sections that start at or above
// a segment's start are marked in a tree ordered by their end, so that those
// ending within the segment are the first marked ones. Comparing every pair
// would take seconds for a crafted file with 65,535 segments, and listing
// them all gigabytes.
QList<SegmentSections> sectionsInSegments(const Elf::File &file, qsizetype share)
{
    const QList<Elf::Section> &sections = file.sections;
    std::vector<qsizetype> byEnd;
    for (qsizetype i = 0; i < sections.size(); ++i) {
        if ((sections.at(i).flags & Elf::kShfAlloc) && sections.at(i).size != 0)
            byEnd.push_back(i);
    }
    auto endOfSection = [&](qsizetype i) { return endOf(sections.at(i).addr, sections.at(i).size); };
    std::stable_sort(byEnd.begin(), byEnd.end(),
                     [&](qsizetype a, qsizetype b) { return endOfSection(a) < endOfSection(b); });
    std::vector<End> ends;
    std::vector<qsizetype> positionOf(size_t(sections.size()), 0);
    for (size_t k = 0; k < byEnd.size(); ++k) {
        ends.push_back(endOfSection(byEnd[k]));
        positionOf[size_t(byEnd[k])] = qsizetype(k);
    }
    std::vector<qsizetype> byStart = byEnd;
    std::stable_sort(byStart.begin(), byStart.end(),
                     [&](qsizetype a, qsizetype b) { return sections.at(a).addr > sections.at(b).addr; });
    std::vector<qsizetype> segments(size_t(file.segments.size()));
    std::iota(segments.begin(), segments.end(), 0);
    std::stable_sort(segments.begin(), segments.end(), [&](qsizetype a, qsizetype b) {
        return file.segments.at(a).vaddr > file.segments.at(b).vaddr;
    });

    QList<SegmentSections> result(file.segments.size());
    PresenceTree present(qsizetype(byEnd.size()));
    size_t next = 0;
    for (qsizetype g : segments) {
        const Elf::Segment &seg = file.segments.at(g);
        for (; next < byStart.size() && sections.at(byStart[next]).addr >= seg.vaddr; ++next)
            present.add(positionOf[size_t(byStart[next])]);
        const auto within = std::upper_bound(ends.begin(), ends.end(), endOf(seg.vaddr, seg.memsz)) - ends.begin();
        const qsizetype count = present.countBelow(qsizetype(within));
        SegmentSections &out = result[g];
        qsizetype used = 0;
        for (qsizetype k = 1; k <= count; ++k) {
            const qsizetype i = byEnd[size_t(present.kth(k))];
            used += sections.at(i).name.size() + 1;
            if (used > share)
                break;
            out.listed.append(i);
        }
        out.leftOut = count - out.listed.size();
        std::sort(out.listed.begin(), out.listed.end());
    }
    return result;
}

} // namespace

QString segmentPage(const Elf::File &file, qsizetype fileSize)
{
    const int w = addressWidth(file);
    QString text;
    pad(text, u"Type", -14);
    text += QLatin1Char(' ');
    pad(text, u"Offset", -8);
    for (const char16_t *title : {u"VirtAddr", u"PhysAddr", u"FileSiz", u"MemSiz"}) {
        text += QLatin1Char(' ');
        pad(text, QStringView(title), -w);
    }
    text += QLatin1String(" Flg  Align\n");
    for (const Elf::Segment &s : file.segments) {
        pad(text, Elf::segmentTypeName(s.type), -14);
        text += QLatin1Char(' ') + hexW(s.offset, 8);
        for (quint64 v : {s.vaddr, s.paddr, s.filesz, s.memsz})
            text += QLatin1Char(' ') + hexW(v, w);
        text += QLatin1Char(' ');
        text += QLatin1Char(s.flags & 4 ? 'R' : ' ');
        text += QLatin1Char(s.flags & 2 ? 'W' : ' ');
        text += QLatin1Char(s.flags & 1 ? 'E' : ' ');
        text += QLatin1String("  0x") + QString::number(s.align, 16) + QLatin1Char('\n');
    }
    text += QCoreApplication::translate("BinaryReport", "\nSection trong từng segment:\n");
    const QList<SegmentSections> lists = sectionsInSegments(file, fileSize / file.segments.size());
    for (qsizetype i = 0; i < file.segments.size(); ++i) {
        text += QLatin1String("  ");
        pad(text, quint64(i), 2);
        text += QLatin1Char(' ');
        pad(text, Elf::segmentTypeName(file.segments.at(i).type), -12);
        text += QLatin1Char(' ');
        const SegmentSections &in = lists.at(i);
        for (qsizetype k = 0; k < in.listed.size(); ++k) {
            if (k > 0)
                text += QLatin1Char(' ');
            text += file.sections.at(in.listed.at(k)).name;
        }
        if (in.leftOut > 0) {
            if (!in.listed.isEmpty())
                text += QLatin1Char(' ');
            text += QCoreApplication::translate("BinaryReport", "... (còn %1 section không liệt kê)")
                        .arg(in.leftOut);
        }
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace BinaryReport::detail
