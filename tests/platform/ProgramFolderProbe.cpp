// Prints platform::programFolder() of this program, for the test that starts it through a link.
#include "platform/File.h"

#include <cstdio>

int main() {
    std::fputs(platform::programFolder().c_str(), stdout);
    return 0;
}
