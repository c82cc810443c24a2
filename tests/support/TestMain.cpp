// main() of the tests without a window: GoogleTest's, with the skipped tests in the exit status.
#include "support/SkipStatus.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return testsupport::withSkips(RUN_ALL_TESTS());
}
