#pragma once

#include <optional>
#include <string>

namespace korv::view {

// A value of a row as text, empty for NULL.
std::string text(const std::optional<std::string>& value);
// A count of a row, 0 for NULL.
long long number(const std::optional<std::string>& value);
// A field of the page's question as a parameter: none, which narrows
// nothing, when it was left empty.
std::optional<std::string> given(const std::string& value);

}  // namespace korv::view
