/*
 * Replaces the global operator new and delete for the whole program so that each block's usable
 * size is added to an atomic total on allocation and taken off on release; a compare-exchange loop
 * raises the peak, and heapcount reads both totals.
 */
#include "HeapCount.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {
std::atomic<size_t> g_inUse{0};
std::atomic<size_t> g_peak{0};
} // namespace

namespace heapcount {
size_t inUse() { return g_inUse; }
size_t peak() { return g_peak; }
void resetPeak() { g_peak = g_inUse.load(); }
} // namespace heapcount

void* operator new(size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) throw std::bad_alloc();
    // The usable size, not the requested one, is counted, so delete can subtract the same amount
    // without storing it.
    const size_t inUse = g_inUse += malloc_usable_size(block);
    size_t peak = g_peak;
    // On failure compare_exchange_weak reloads peak, so the loop stops once the peak is already at
    // least inUse.
    while (inUse > peak && !g_peak.compare_exchange_weak(peak, inUse)) {
    }
    return block;
}

void operator delete(void* block) noexcept {
    if (!block) return;
    g_inUse -= malloc_usable_size(block);
    std::free(block);
}

void operator delete(void* block, size_t) noexcept { operator delete(block); }
