#pragma once

// What the standalone simulators (stm32_sim, esp_sim) share: their number
// and message helpers, and serving a board on a pseudo-terminal until a
// signal ends the program.

#include "SimPtyServer.h"

#include <QString>

#include <functional>

namespace SimProgram {

// Decimal, or hexadecimal after "0x".
bool number(const QString &text, quint32 *out);

// A line on standard output, flushed at once: the tests read it as it comes.
void say(const QString &line);

// "<program>: text" on standard error; gives the exit code 2.
int fail(const QString &text);

// What a board hands the server loop: its events, and how it keeps its
// flash when the program ends.
struct Board {
    SimDevice *device = nullptr;
    std::function<bool(const QString &path, QString *error)> saveFlash;
    // Events that are worth a line; empty: every event.
    std::function<bool(const QString &event)> showEvent;
};

// Prints "pty <slave>", an "event ..." line per event and "exit" at the end;
// serves until SIGTERM, SIGINT or SIGHUP (or the parent's death). linkPath,
// when set, is a symbolic link to the slave for the program's life. The
// flash and the transcript go to their files when the paths are set.
// Returns the exit code.
int serve(SimPtyServer &pty, const Board &board, const QString &linkPath, const QString &flashOut,
          const QString &transcriptOut);

} // namespace SimProgram
