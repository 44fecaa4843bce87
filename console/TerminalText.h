#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korv::console {

// How many columns UTF-8 text takes on a terminal: one a character, as the
// program's texts (Latin and Cyrillic) do.
std::size_t columnsOf(std::string_view utf8);
// Cuts text to at most that many columns, never inside a character, for a
// line that must not wrap.
void cutToColumns(std::string& text, std::size_t columns);

// Whether text for the terminal goes out as UTF-8: where the locale decides,
// whether its character set (LC_CTYPE, once setlocale has run) is UTF-8.
bool terminalTakesUtf8();

}  // namespace korv::console
