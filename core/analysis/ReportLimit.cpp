// The bound on a report's text: pages past it are cut at a line end and say
// how many lines they leave out.

#include "ReportPages.h"

#include <QCoreApplication>

namespace BinaryReport::detail {

QString linesLeftOut(quint64 count)
{
    return QCoreApplication::translate("BinaryReport", "... (còn %1 dòng không hiển thị)\n").arg(count);
}

void fitToLimit(Result &result, qsizetype limit)
{
    qsizetype total = 0;
    for (const Page &page : std::as_const(result.pages))
        total += savedBlockLength(page);
    if (total <= limit)
        return;
    // Room for the note of every page, whatever count it gives.
    const qsizetype noteRoom = linesLeftOut(~quint64(0)).size();
    qsizetype left = limit - noteRoom * result.pages.size();
    for (Page &page : result.pages) {
        left -= savedBlockLength(page) - page.text.size();
        if (page.text.size() <= left) {
            left -= page.text.size();
            continue;
        }
        const qsizetype keep = left > 0 ? page.text.lastIndexOf(QLatin1Char('\n'), left - 1) + 1 : 0;
        const QStringView rest = QStringView(page.text).mid(keep);
        const quint64 lines = quint64(rest.count(QLatin1Char('\n'))) + (rest.endsWith(QLatin1Char('\n')) ? 0 : 1);
        page.text.truncate(keep);
        page.text += linesLeftOut(lines);
        page.text.squeeze();
        left = 0;
    }
}

} // namespace BinaryReport::detail
