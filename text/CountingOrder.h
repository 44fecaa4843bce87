#pragma once

#include <string_view>

namespace korv {

// Whether a comes before b in the order a person counts names with numbers
// in them: "1-2" before "1-10", "ttyUSB2" before "ttyUSB10", "Стенд 2"
// before "Стенд 10"; the runs of digits by value, the rest byte by byte.
bool countingLess(std::string_view a, std::string_view b);

}  // namespace korv
