#pragma once

#include <string>
#include <string_view>

namespace korv {

// A JSON string literal, quotes included, of any bytes: UTF-8 sequences are
// kept, and each byte that is not part of one is written as the text \xNN,
// so that the literal is always valid UTF-8.
std::string jsonString(std::string_view bytes);

}  // namespace korv
