/*
 * Lists the four embedded picture paths, built once on first call.
 */
#include "Artwork.h"

namespace artwork {

const std::array<const char*, 4>& resources() {
    static const std::array<const char*, 4> all{kWindowIcon, kSmallIcon, kSplash, kScalableIcon};
    return all;
}

} // namespace artwork
