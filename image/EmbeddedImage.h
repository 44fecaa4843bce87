#pragma once

#include <cstdint>
#include <span>

namespace korv {

// The firmware image that the program carries, as the build embedded it;
// empty when the program carries none.
std::span<const std::uint8_t> embeddedImage();

// The firmware version of the image the program carries, as the window's
// label tells its users.
inline constexpr const char* kEmbeddedImageVersion = "8.7";

}  // namespace korv
