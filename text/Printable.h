#pragma once

#include <string>
#include <string_view>

namespace korv {

// Words a device sent (Windows-1251 bytes), made safe to show anywhere the
// program shows them: a terminal, a log, a tile, a window. Control
// characters and DEL become \xNN, so that a reply can never move a cursor,
// reprogram a terminal or break a line; a backslash is doubled, so that
// \xNN reads back as sent. The rest is converted to UTF-8 when the place
// takes it (a byte the code page leaves undefined becomes U+FFFD), and
// shown as \xNN beyond ASCII when it does not.
std::string printable(std::string_view cp1251, bool utf8);

}  // namespace korv
