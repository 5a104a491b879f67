#pragma once

#include <QByteArray>

// SLIP framing of the ESP ROM loader: 0xC0 ends a frame, 0xDB escapes a
// 0xC0 (as DB DC) or a 0xDB (as DB DD) inside one.
namespace Slip {

// The frame of one packet: 0xC0, the escaped bytes, 0xC0.
QByteArray encode(const QByteArray &packet);

// Turns received bytes into frames, one byte at a time. Bytes outside a
// frame (the chip's boot text) are dropped, and back-to-back or repeated
// 0xC0 bytes never make an empty frame.
struct Decoder
{
    QByteArray buf;    // the frame being received, unescaped
    QByteArray frame;  // the last complete frame
    bool inFrame = false;
    bool escaped = false;

    // True when the byte completed a frame, which is then in frame.
    bool feed(char byte);
    // Drops a half-received frame; the last complete one stays.
    void reset();
};

} // namespace Slip
