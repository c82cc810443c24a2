// libFuzzer entry of the EPUB output: every input made into an EPUB and read back; a broken rule aborts
// with its description.

#include "EpubFuzzTarget.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string broken = fuzzing::runEpubConversion(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "papyrant EPUB fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
