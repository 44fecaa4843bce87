#pragma once

#include <string>
#include <string_view>

namespace korv {

// The program's texts are Windows-1251 bytes; windows, terminals and the
// system's wide API take Unicode. Every conversion between the three
// encodings the program meets is here, the same on every system.

// Bytes that code page leaves undefined become U+FFFD.
std::string cp1251ToUtf8(std::string_view bytes);
std::u16string cp1251ToUtf16(std::string_view bytes);

// A unit of a surrogate pair without its partner becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view units);
// A byte that does not belong to a well-formed UTF-8 sequence (a stray
// continuation byte, a sequence cut short, an overlong or surrogate form, a
// value beyond U+10FFFF) becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view bytes);

}  // namespace korv
