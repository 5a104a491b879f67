// Any bytes read as an ESP .bin file: no crash, no read outside the input,
// what comes back is consistent with the bytes it came from, and the report
// of the .bin (an ESP image, or a raw one when it is none) stays bounded by
// the input.

#include "EspImage.h"
#include "FuzzSupport.h"
#include "ReportPages.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy, so the sanitizer sees the exact end of the bytes.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const EspImage::Info info = EspImage::analyze(bytes, QStringLiteral("fuzz.bin"));
    check(info.error.isEmpty() == (info.kind != EspImage::Kind::Unknown));
    check(info.loadAddress.has_value() == (info.kind != EspImage::Kind::Unknown));
    check(info.partitions.size() <= 96);
    if (info.header) {
        for (const EspImage::Segment &s : info.header->segments)
            check(quint64(s.dataOffset) + s.size <= quint64(size));
        check(info.header->segments.size() == info.header->segmentCount);
    }

    EspImage::Header header;
    if (EspImage::parseHeader(bytes, header, nullptr)) {
        const std::optional<EspImage::AppDesc> desc = EspImage::parseAppDesc(bytes, header);
        check(!desc || header.segments.first().dataOffset + 256ull <= quint64(size));
    }
    for (qint64 start : {qint64(1), qint64(size / 2), qint64(size) - 32})
        check(EspImage::parsePartitionTable(bytes, start).size() <= 96);

    BinaryReport::Result result;
    if (info.kind == EspImage::Kind::Unknown)
        BinaryReport::detail::binReport(QStringLiteral("fuzz.bin"), bytes, 0x08000000, result);
    else
        BinaryReport::detail::espReport(QStringLiteral("fuzz.bin"), bytes, info, result);
    checkReportBound(result, bytes.size());
    return 0;
}
