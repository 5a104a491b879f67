// Any bytes read as a GNU ld or armlink map and laid out as its report
// pages: no crash, no hang, the record's lists keep their order, and the
// text stays bounded by the input.

#include "FuzzSupport.h"
#include "MapReader.h"
#include "ReportPages.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Half the inputs get a marker, so the parsers, not only the check for
    // one, see the mutations.
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (size > 0 && (data[0] & 1))
        bytes.prepend((data[0] & 2) ? "Memory Map of the image\n" : "Linker script and memory map\n");
    LinkerMap::File map;
    const bool ok = LinkerMap::parse(bytes, map);
    check(ok == LinkerMap::isMap(bytes));
    if (!ok)
        return 0;
    for (qsizetype i = 1; i < map.inputs.size(); ++i)
        check(map.inputs.at(i - 1).addr <= map.inputs.at(i).addr);
    for (qsizetype i = 1; i < map.symbols.size(); ++i)
        check(map.symbols.at(i - 1).addr <= map.symbols.at(i).addr);
    for (const LinkerMap::OutputSection &s : map.sections)
        check(map.kind == 1 || s.text + s.data + s.bss == s.size);

    BinaryReport::Result result;
    BinaryReport::detail::mapReport(QStringLiteral("fuzz.map"), map, BinaryReport::detail::textLimit(bytes.size()),
                                    result);
    check(result.pages.size() == (map.discarded.isEmpty() ? 5 : 6));
    checkReportBound(result, bytes.size());
    return 0;
}
