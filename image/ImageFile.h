#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korv {

struct ImageFileContents {
    std::optional<std::vector<std::uint8_t>> bytes;  // empty when unusable
    std::string error;                               // why, for the user
};

// A firmware image from a file, which must hold exactly expectedSize bytes:
// a shorter or longer file is refused whole rather than written in part.
ImageFileContents readImageFile(const std::string& path, std::size_t expectedSize);

}  // namespace korv
