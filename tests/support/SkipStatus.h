#pragma once
// The exit status of a test program for ctest: kSkipped (its SKIP_RETURN_CODE) when every test that ran
// passed and some skipped themselves (a check that cannot run as root, a missing browser), so ctest lists
// the program as skipped instead of passed. A failure still fails the program, whatever else skipped.

#include <gtest/gtest.h>

namespace testsupport {

constexpr int kSkipped = 77;

inline int withSkips(int result) {
    if (result == 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0) return kSkipped;
    return result;
}

} // namespace testsupport
