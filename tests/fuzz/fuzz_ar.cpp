// Any bytes read as an ar archive and laid out as its report pages: no
// crash, no read outside the input, members and their names never larger
// than the input, and the text bounded by it.

#include "ElfReader.h"
#include "FuzzSupport.h"
#include "ReportPages.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<Ar::Member> members;
    QString error;
    const bool ok = Ar::parse(bytes, members, &error);
    check(ok == error.isEmpty());
    qint64 total = 0;
    qint64 nameChars = 0;
    for (const Ar::Member &m : members) {
        total += m.data.size() + 60;
        nameChars += m.name.size();
    }
    check(total <= bytes.size());
    check(nameChars <= bytes.size());

    BinaryReport::Result result;
    BinaryReport::detail::archiveReport(QStringLiteral("fuzz.a"), bytes, result);
    check(result.error == error);
    check(result.pages.size() == (ok ? 3 : 0));
    checkReportBound(result, bytes.size());
    return 0;
}
