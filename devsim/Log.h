#pragma once

#include <string>

namespace korv::devsim {

// What the emulator says on standard error, one line each.
void log(const std::string& text);

}  // namespace korv::devsim
