#pragma once
// The program's pictures, embedded by the papyrant_artwork library as Qt resources.

#include <array>

namespace artwork {

inline constexpr const char* kWindowIcon = ":/artwork/WinZIcon.png";     // 32x32
inline constexpr const char* kSmallIcon = ":/artwork/WinZSmallIcon.png"; // 16x16
inline constexpr const char* kSplash = ":/artwork/SPLASH_BMP.bmp";       // 495x200, 24 bits per pixel
inline constexpr const char* kScalableIcon = ":/artwork/papyrant.svg";

// Every embedded picture, in the order above.
const std::array<const char*, 4>& resources();

} // namespace artwork
