// libFuzzer entry: an input is a settings or language file, or a conversion run; a broken rule aborts
// with its description.

#include "ConfigurationFuzz.h"
#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string broken;
    if (!fuzzing::runConfiguration(data, size, broken)) broken = fuzzing::runConversion(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "papyrant fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
