#include "host/Uuid.h"

#include <algorithm>

#include "host/Host.h"

namespace korv {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";
// Where the hyphens stand in the 36 characters of a UUID.
constexpr std::array<std::size_t, 4> kHyphens{8, 13, 18, 23};
constexpr std::size_t kTextSize = 36;

bool isHyphenAt(std::size_t at)
{
    return std::find(kHyphens.begin(), kHyphens.end(), at) != kHyphens.end();
}

}  // namespace

std::string uuidText(UuidBytes bytes, int version)
{
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | ((version & 0x0F) << 4));
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    std::string text;
    text.reserve(kTextSize);
    for (const std::uint8_t byte : bytes) {
        if (isHyphenAt(text.size()))
            text += '-';
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 0x0F];
    }
    return text;
}

std::string randomUuid()
{
    // Read anew for each: no generator seeded once can hand two programs
    // started together the same ids.
    UuidBytes bytes{};
    if (host::randomBytes(bytes) != 0)
        return {};
    return uuidText(bytes, 4);
}

std::string digestUuid(const std::array<std::uint8_t, 32>& digest)
{
    UuidBytes bytes{};
    std::copy_n(digest.begin(), bytes.size(), bytes.begin());
    return uuidText(bytes, 8);
}

std::string uuidOf(std::string_view text)
{
    if (text.size() != kTextSize)
        return {};
    std::string lower;
    lower.reserve(kTextSize);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (isHyphenAt(i)) {
            if (c != '-')
                return {};
        } else {
            if (c >= 'A' && c <= 'F')
                c = static_cast<char>(c - 'A' + 'a');
            if (kHexDigits.find(c) == std::string_view::npos)
                return {};
        }
        lower += c;
    }
    return lower;
}

}  // namespace korv
