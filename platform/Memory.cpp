#include "platform/Memory.h"

#include <malloc.h>

namespace platform {

void keepFreedMemoryForReuse() {
    // Blocks up to 8 MiB come from the heap, not from a mapping of their own that free() unmaps; the
    // heap gives back its free top only beyond 32 MiB. Setting either also ends glibc's own moving of
    // both limits, which starts at 128 KiB.
    mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
}

} // namespace platform
