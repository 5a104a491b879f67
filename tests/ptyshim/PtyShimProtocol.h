#pragma once

// The side channel between the pseudo-terminal shim and a simulator. The
// shim connects a SOCK_SEQPACKET socket to the path in this variable and
// sends one text message per change of a pty's settings:
//     "lines tty=/dev/pts/3 dtr=1 rts=0"
//     "framing tty=/dev/pts/3 baud=115200 bits=8 parity=even stop=1"
// (parity none, even, odd, mark or space). The simulator answers each with
// one byte once the change is applied, so that a line set by the host has
// reached the device when the host's ioctl returns.
#define KORVANE_PTYSHIM_SOCKET_ENV "KORVANE_PTYSHIM_SOCKET"
