/*
 * Reads the field's leading decimal digits as a count, capped at 999.
 */
#include "engine/ConversionOptions.h"

int32_t parseEpigraphIndents(std::string_view text) {
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Returning as soon as 999 is reached keeps long digit runs from overflowing: "1234" gives
        // 999.
        if (value >= 999) return 999;
    }
    return value;
}
