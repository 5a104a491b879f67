#pragma once

#include <QtGlobal>

// Large buffers that are about to be filled (a file's bytes, the lists read
// from a big map, its pages of rows) ask the system to back them with huge
// pages: 50 MB would otherwise cost one page fault for every 4 KiB. Only a
// hint; nothing else changes, and where the system has no such hint it does
// nothing.
namespace HugePages {

void prefer(void *start, qsizetype bytes);

} // namespace HugePages
