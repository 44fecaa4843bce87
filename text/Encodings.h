#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korv {

// The program's texts are Windows-1251 bytes; windows, terminals and the
// system's wide API take Unicode. Every conversion between the three
// encodings the program meets is here, the same on every system.

// Bytes that code page leaves undefined become U+FFFD.
std::string cp1251ToUtf8(std::string_view bytes);
std::u16string cp1251ToUtf16(std::string_view bytes);
// The device's words back in Windows-1251, as cp1251ToUtf8() made them;
// none when the text is not well-formed UTF-8 or holds a character that no
// byte of that code page stands for.
std::optional<std::string> utf8ToCp1251(std::string_view utf8);

// A unit of a surrogate pair without its partner becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view units);
// A byte that does not belong to a well-formed UTF-8 sequence (a stray
// continuation byte, a sequence cut short, an overlong or surrogate form, a
// value beyond U+10FFFF) becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view bytes);

// The length of the well-formed UTF-8 sequence at the start of bytes, by the
// rules above, or 0 when there is none there.
std::size_t utf8SequenceLength(std::string_view bytes);

// How much of the UTF-8 text is whole: all of it but a sequence cut short at
// its end, which has its first bytes there and waits for the rest. Bytes
// that can never be completed count as whole, to be shown as they are.
std::size_t wholeUtf8Length(std::string_view utf8);

}  // namespace korv
