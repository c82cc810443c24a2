#pragma once
// The heap in use and its peak, counted by the global operator new and delete that HeapCount.cpp
// replaces for the whole test program: what a run costs in memory, measured in-process.

#include <cstddef>

namespace heapcount {

size_t inUse();
size_t peak();
// The peak starts again from what is in use now.
void resetPeak();

} // namespace heapcount
