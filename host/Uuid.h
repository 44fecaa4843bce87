#pragma once

// Identifiers in the shape of RFC 9562 (RFC 4122) UUIDs: 32 hexadecimal
// digits in groups of 8-4-4-4-12, written in lower case.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korv {

using UuidBytes = std::array<std::uint8_t, 16>;

// The bytes as a UUID of that version (its nibble replaces the high half of
// byte 6), with the RFC's variant (binary 10 in the high bits of byte 8):
// "xxxxxxxx-xxxx-Vxxx-yxxx-xxxxxxxxxxxx", y one of 8, 9, a, b.
std::string uuidText(UuidBytes bytes, int version);

// A random UUID, version 4, from the system's random source; empty in the
// unlikely case that the system gives no random bytes.
std::string randomUuid();

// The first 16 bytes of a digest (a SHA-256 of a name) as a name-based UUID,
// version 8: the same name always gives the same one.
std::string digestUuid(const std::array<std::uint8_t, 32>& digest);

// The UUID written in lower case, when text is 8-4-4-4-12 hexadecimal
// digits in either case; empty when it is not. Version and variant are not
// judged: an identifier made elsewhere is taken as it is written.
std::string uuidOf(std::string_view text);

}  // namespace korv
