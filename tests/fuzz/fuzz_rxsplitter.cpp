// Any bytes as a serial stream, cut into chunks at positions the input
// chooses: no line holds a CR or LF or is longer than the limit, nothing is
// lost but the line breaks, and without idle flushes in between the lines
// are the same as for the stream in one piece.

#include "FuzzSupport.h"
#include "RxLineSplitter.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr int kLimit = 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte seeds the chunk sizes; its low bit asks for idle
    // flushes between chunks.
    const uint8_t seed = data[0];
    const bool idleFlushes = seed & 1;
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    RxLineSplitter whole;
    whole.maxLineLen = kLimit;
    QList<RxLine> expected = whole.feed(1, stream);
    expected += whole.flushAll();

    RxLineSplitter chunked;
    chunked.maxLineLen = kLimit;
    QList<RxLine> got;
    uint32_t state = seed;
    qint64 now = 1;
    for (qsizetype at = 0; at < stream.size();) {
        state = state * 1103515245u + 12345u;
        const qsizetype n = qMin<qsizetype>(qsizetype((state >> 16) % 9), stream.size() - at);
        got += chunked.feed(now, stream.mid(at, n));
        if (idleFlushes && (state >> 8) % 5 == 0)
            got += chunked.flushIfIdle(now + 100);
        now += 1;
        at += n;
    }
    got += chunked.flushAll();

    qsizetype kept = 0;
    for (const RxLine &line : got) {
        check(!line.data.contains('\r') && !line.data.contains('\n'));
        check(line.data.size() <= kLimit);
        kept += line.data.size();
    }
    qsizetype breaks = stream.count('\r') + stream.count('\n');
    check(kept == stream.size() - breaks);
    QByteArray joinedExpected;
    QByteArray joinedGot;
    for (const RxLine &l : expected)
        joinedExpected += l.data;
    for (const RxLine &l : got)
        joinedGot += l.data;
    check(joinedExpected == joinedGot);
    if (idleFlushes)
        return 0;
    check(got.size() == expected.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        check(got.at(i).data == expected.at(i).data);
        check(got.at(i).terminated == expected.at(i).terminated);
    }
    return 0;
}
