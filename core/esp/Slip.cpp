/*
 * Frames packets for sending and rebuilds received ones byte by byte; a Decoder keeps its partial
 * frame and escape state between feed calls, so a frame may arrive split over several reads.
 */
#include "Slip.h"

namespace {

constexpr char kEnd = char(0xC0);
constexpr char kEsc = char(0xDB);
constexpr char kEscEnd = char(0xDC);
constexpr char kEscEsc = char(0xDD);

} // namespace

namespace Slip {

QByteArray encode(const QByteArray &packet)
{
    QByteArray out;
    // Only an estimate of the escapes: a packet of nothing but 0xC0 doubles in size, and append
    // then grows the buffer.
    out.reserve(packet.size() + packet.size() / 32 + 2);
    out.append(kEnd);
    for (char c : packet) {
        if (c == kEnd) {
            out.append(kEsc);
            out.append(kEscEnd);
        } else if (c == kEsc) {
            out.append(kEsc);
            out.append(kEscEsc);
        } else {
            out.append(c);
        }
    }
    out.append(kEnd);
    return out;
}

bool Decoder::feed(char byte)
{
    if (!inFrame) {
        if (byte == kEnd) {
            inFrame = true;
            buf.clear();
        }
        return false;
    }
    if (escaped) {
        escaped = false;
        buf.append(byte == kEscEnd ? kEnd : byte == kEscEsc ? kEsc : byte);
        return false;
    }
    if (byte == kEsc) {
        escaped = true;
        return false;
    }
    if (byte == kEnd) {
        // A closing 0xC0 right before an opening one, or a run of them.
        if (buf.isEmpty())
            return false;
        frame = buf;
        buf.clear();
        // A closing 0xC0 doesn't open the next frame as well; bytes are dropped until another 0xC0
        // arrives.
        inFrame = false;
        return true;
    }
    buf.append(byte);
    return false;
}

void Decoder::reset()
{
    buf.clear();
    inFrame = false;
    escaped = false;
}

} // namespace Slip
