/*
 * Advises Linux to back the whole 2 MiB blocks inside a buffer with huge pages.
 */
#include "HugePages.h"

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

void HugePages::prefer(void *start, qsizetype bytes)
{
#ifdef Q_OS_LINUX
    constexpr quintptr kHuge = 2 * 1024 * 1024;
    const quintptr from = (quintptr(start) + kHuge - 1) & ~(kHuge - 1);
    const quintptr to = (quintptr(start) + quintptr(bytes)) & ~(kHuge - 1);
    // A small buffer can put to below from, and the length would wrap.
    if (to > from)
        ::madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
    Q_UNUSED(start);
    Q_UNUSED(bytes);
#endif
}
