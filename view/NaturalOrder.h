#pragma once

#include <string_view>

namespace korv::view {

// Whether a comes before b as a person orders names: their runs of digits
// by number, so that "Стенд 2" comes before "Стенд 10", the rest by byte.
bool naturalLess(std::string_view a, std::string_view b);

}  // namespace korv::view
