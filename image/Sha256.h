#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace korv {

// SHA-256 (FIPS 180-4), so a log can say which image was written and a
// device's copy can be compared with it.
class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    void add(std::span<const std::uint8_t> bytes);
    // The digest of everything added; the object is used up afterwards.
    Digest finish();

    // The 64 lower-case hex digits of the digest of bytes.
    static std::string hex(std::span<const std::uint8_t> bytes);

private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> pending_{};
    std::size_t pendingSize_ = 0;
    std::uint64_t totalBytes_ = 0;
};

}  // namespace korv
