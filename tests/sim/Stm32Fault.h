#pragma once

#include <QString>

#include <optional>

// A fault switched into the simulated bootloader. It strikes the reply at
// one stage of the matching commands, from the nth match on, count times.
//
// Stages of each command's replies, from 0:
//   0x7F sync            0 answer to 0x7F
//   Get, Get Version,    0 command ACK, 1 payload, 2 final ACK
//   Get ID
//   Read Memory          0 command ACK, 1 address ACK, 2 count ACK, 3 data
//   Write Memory         0 command ACK, 1 address ACK, 2 data ACK
//   Go                   0 command ACK, 1 address ACK
//   Erase, Ext. Erase    0 command ACK, 1 erase ACK
//   Readout/Write        0 command ACK, 1 second ACK
//   (un)protect
//
// Kinds: Nack answers NACK instead and drops the command; Silence answers
// nothing and drops it; WrongByte replaces the reply's first byte by value
// and carries on; ShortReply sends only value bytes of the reply (half of
// it when value is negative) and drops the command; Delay sends the reply
// delayMs late and carries on; Unplug pulls the device off the port. A
// dropped command has no effect on the memory.
struct Stm32Fault
{
    enum class Kind { Nack, Silence, WrongByte, ShortReply, Delay, Unplug };

    Kind kind = Kind::Nack;
    int command = -1;  // command code; -1: every command but the 0x7F sync
    int stage = -1;    // -1: the command's last stage
    int nth = 1;       // the first matching command struck, from 1
    int count = 1;     // matching commands struck from the nth on; 0: all
    int delayMs = 0;   // Delay
    int value = -1;    // WrongByte: the byte (-1: 0x5A); ShortReply: bytes kept

    // "kind[,key=value...]" with kind nack, silence, wrongbyte, short, delay
    // or unplug and keys cmd, stage, nth, count, ms, value; numbers in
    // decimal or 0x hex. Example: "nack,cmd=0x31,stage=2,nth=3,count=2".
    static std::optional<Stm32Fault> parse(const QString &spec, QString *error = nullptr);
    QString toString() const;
};
