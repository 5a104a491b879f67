#pragma once

#include <QString>

#include <optional>

// A fault switched into the simulated ROM loader. It strikes the requests
// with the matching opcode (-1: every one but SYNC), from the nth match on,
// count times (0: every match from the nth on).
//
// Kinds: Drop answers nothing (the request still takes effect); Foreign
// sends a frame answering another opcode (value, default 0x0A) first, then
// the real answer; Error rejects the request with status 1 and the error
// code in value (default 0x06), without doing it; Short cuts the answer
// packet to value bytes (default: half of it); FlipFlash, once the request
// has been answered, inverts the bits of value (default 0x01) in the flash
// byte at address; SpiBusy keeps the SPI controller's busy bit set for
// value reads of its command register (default: for ever); Delay sends the
// answer value ms late (default 4000), the request taking effect at once, and
// the answers to later requests wait behind it, as a busy chip's do; Unplug
// pulls the board off the port instead of answering.
struct EspFault
{
    enum class Kind { Drop, Foreign, Error, Short, FlipFlash, SpiBusy, Delay, Unplug };

    Kind kind = Kind::Drop;
    int op = -1;
    int nth = 1;
    int count = 1;
    int value = -1;
    quint32 address = 0;

    // "kind[,key=value...]" with kind drop, foreign, error, short, flip,
    // spibusy, delay or unplug and keys op, nth, count, value, addr; numbers
    // in decimal or 0x hex. Example: "error,op=0x11,nth=3,value=0x07".
    static std::optional<EspFault> parse(const QString &spec, QString *error = nullptr);
};
