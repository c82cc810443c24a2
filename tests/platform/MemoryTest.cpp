// Memory a run frees stays with the process for the next run: a block of a run's size comes from the
// heap, not from a mapping of its own, and the heap keeps it when it is freed.
#include "platform/Memory.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true; // the sanitizer's allocator stands in for glibc's
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST(FreedMemory, IsKeptForTheNextRun) {
    if (kSanitized) GTEST_SKIP() << "glibc's allocator is not in use";
    platform::keepFreedMemoryForReuse();
    constexpr size_t kBlock = 4 * 1024 * 1024; // beyond glibc's own limits, within ours
    const size_t mappedBefore = mallinfo2().hblks;
    auto* block = static_cast<char*>(std::malloc(kBlock));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, kBlock);
    EXPECT_EQ(mallinfo2().hblks, mappedBefore) << "the block has a mapping of its own";
    std::free(block);
    EXPECT_GE(mallinfo2().fordblks, kBlock) << "the freed block went back to the system";
}

} // namespace
