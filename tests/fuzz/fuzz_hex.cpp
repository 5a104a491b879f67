// Any bytes read as Intel HEX: no crash, no read outside the input, the same
// answer whether the bytes come at once or a few at a time (lines, long ones
// too, cut across reads), and an accepted image keeps the segment invariants
// and survives a write and a second read unchanged.

#include "FuzzSupport.h"
#include "IntelHex.h"
#include "TrickleDevice.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace {

void checkSegments(const MemoryImage &image)
{
    quint64 previousEnd = 0;
    bool first = true;
    for (auto it = image.segments.cbegin(); it != image.segments.cend(); ++it) {
        check(!it.value().isEmpty());
        check(first || quint64(it.key()) > previousEnd); // neither overlapping nor touching
        previousEnd = quint64(it.key()) + quint64(it.value().size());
        check(previousEnd <= Q_UINT64_C(0x100000000));
        first = false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QBuffer input;
    input.setData(reinterpret_cast<const char *>(data), qsizetype(size));
    input.open(QIODevice::ReadOnly);
    MemoryImage image;
    QString err;
    HexParseStats stats;
    const bool ok = IntelHex::parse(input, image, &err, &stats);
    checkSegments(image);

    TrickleDevice trickle(input.data(), size > 0 ? 1 + data[0] % 61 : 1);
    MemoryImage trickled;
    QString trickledErr;
    check(IntelHex::parse(trickle, trickled, &trickledErr) == ok);
    check(trickledErr == err);
    check(trickled.segments == image.segments);
    check(trickled.entry == image.entry);

    if (!ok) {
        check(!err.isEmpty());
        return 0;
    }
    check(!image.segments.isEmpty());

    QBuffer written;
    written.setData(IntelHex::write(image, 16));
    written.open(QIODevice::ReadOnly);
    MemoryImage back;
    check(IntelHex::parse(written, back));
    check(back.segments == image.segments);
    check(back.entry == image.entry);
    return 0;
}
