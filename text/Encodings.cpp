#include "text/Encodings.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>

namespace korv {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The code page is part of the program's definition, so it is the program's
// own table, the same on every system. Bytes below 0x80 are ASCII; 0xC0 to
// 0xFF are А to я in order; the rest are listed here. 0x98 is undefined.
constexpr std::array<char16_t, 64> kHighHalf = {
    0x0402,       0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC,       0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452,       0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    kReplacement, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0,       0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401,       0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0,       0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451,       0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

char16_t fromCp1251(std::uint8_t b)
{
    if (b < 0x80)
        return b;
    if (b >= 0xC0)
        return static_cast<char16_t>(0x0410 + (b - 0xC0));
    return kHighHalf[b - 0x80];
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void appendUtf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
        return;
    }
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

bool isHighSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The character whose UTF-8 sequence starts at bytes[at], and how many bytes
// it took; a malformed start takes one byte and gives U+FFFD.
std::pair<char32_t, std::size_t> decodeUtf8(std::string_view bytes, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1Fu, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0Fu, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07u, least = 0x10000;
    } else {
        return {kReplacement, 1};
    }
    if (at + length > bytes.size())
        return {kReplacement, 1};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return {kReplacement, 1};
        c = (c << 6) | (byte(at + i) & 0x3Fu);
    }
    if (c < least || c > 0x10FFFF || isHighSurrogate(c) || isLowSurrogate(c))
        return {kReplacement, 1};
    return {c, length};
}

}  // namespace

std::string cp1251ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes)
        appendUtf8(out, fromCp1251(static_cast<std::uint8_t>(c)));
    return out;
}

std::u16string cp1251ToUtf16(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (const char c : bytes)
        out.push_back(fromCp1251(static_cast<std::uint8_t>(c)));
    return out;
}

std::string utf16ToUtf8(std::u16string_view units)
{
    std::string out;
    out.reserve(units.size() * 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (isHighSurrogate(unit) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, isHighSurrogate(unit) || isLowSurrogate(unit) ? kReplacement : unit);
        }
    }
    return out;
}

std::u16string utf8ToUtf16(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const auto [c, length] = decodeUtf8(bytes, at);
        appendUtf16(out, c);
        at += length;
    }
    return out;
}

std::size_t utf8SequenceLength(std::string_view bytes)
{
    if (bytes.empty())
        return 0;
    const auto [c, length] = decodeUtf8(bytes, 0);
    // A replacement that stands for a fault is one byte long; U+FFFD itself takes three.
    return c == kReplacement && length == 1 ? 0 : length;
}

std::size_t wholeUtf8Length(std::string_view utf8)
{
    constexpr std::size_t kLongestSequence = 4;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    // Back over the continuation bytes at the end, to the byte that leads them.
    std::size_t lead = utf8.size();
    while (lead > 0 && utf8.size() - lead < kLongestSequence - 1 && (byte(lead - 1) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return utf8.size();
    --lead;
    const unsigned char b = byte(lead);
    // 0xC0, 0xC1 and 0xF5 on lead no well-formed sequence.
    const std::size_t length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 1;
    return utf8.size() - lead < length ? lead : utf8.size();
}

std::optional<std::string> utf8ToCp1251(std::string_view utf8)
{
    // Every byte has one UTF-8 text (the undefined 0x98 is U+FFFD).
    static const std::map<std::string, char, std::less<>> kBytes = [] {
        std::map<std::string, char, std::less<>> bytes;
        for (int b = 0; b < 256; ++b)
            bytes.emplace(cp1251ToUtf8(std::string(1, static_cast<char>(b))), static_cast<char>(b));
        return bytes;
    }();
    std::string out;
    while (!utf8.empty()) {
        // ASCII is the same byte in both.
        if (static_cast<unsigned char>(utf8.front()) < 0x80) {
            out += utf8.front();
            utf8.remove_prefix(1);
            continue;
        }
        const std::size_t length = utf8SequenceLength(utf8);
        if (length == 0)
            return std::nullopt;
        const auto found = kBytes.find(utf8.substr(0, length));
        if (found == kBytes.end())
            return std::nullopt;
        out += found->second;
        utf8.remove_prefix(length);
    }
    return out;
}

}  // namespace korv
