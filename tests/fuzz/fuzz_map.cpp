// Any bytes read as a GNU ld or armlink map and laid out as its report
// pages: no crash, no hang, the record's lists keep their order, on short
// lines armlink's "Removing" lines read as the regular expression reads
// them, and the text stays bounded by the input.

#include "FuzzSupport.h"
#include "MapReader.h"
#include "RemovalOracle.h"
#include "ReportPages.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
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
    if (map.kind == 1) {
        // Lines that start a part of the map are read as such first.
        static const char *const parts[] = {"Component:", "Image Symbol Table", "Memory Map of the image",
                                            "Image component sizes"};
        QList<QByteArray> removing;
        bool allShort = true;
        for (QByteArray line : bytes.split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.contains("Removing ")
                && std::none_of(std::begin(parts), std::end(parts), [&line](const char *p) { return line.startsWith(p); })) {
                allShort = allShort && line.size() <= 256;
                removing.append(line);
            }
        }
        qsizetype next = 0;
        for (const QByteArray &line : std::as_const(removing)) {
            const std::optional<Removal> r = allShort ? removalByRegularExpression(line) : std::nullopt;
            if (!r || r->size == 0)
                continue;
            check(next < map.discarded.size());
            const LinkerMap::Discarded &d = map.discarded.at(next++);
            check(d.object.toString() == r->object && d.name.toString() == r->section && d.size == r->size);
        }
        check(!allShort || next == map.discarded.size());
    }

    BinaryReport::Result result;
    BinaryReport::detail::mapReport(QStringLiteral("fuzz.map"), map, BinaryReport::detail::textLimit(bytes.size()),
                                    result);
    check(result.pages.size() == (map.discarded.isEmpty() ? 5 : 6));
    checkReportBound(result, bytes.size());
    return 0;
}
