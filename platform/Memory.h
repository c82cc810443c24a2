// How the process's allocator treats memory a conversion frees.
#pragma once

namespace platform {

// Keeps memory that is freed in the process for the next allocations instead of handing it back to the
// system at once. A process that converts book after book (the desktop program, a batch, a benchmark)
// would otherwise take every page of a run's blocks and buffers from the system again, a page fault
// each: on a virtual machine about as much time as the run's own work on a book of a few megabytes.
// What stays is at most the peak of one run per thread. Call once, at the start of main.
void keepFreedMemoryForReuse();

} // namespace platform
