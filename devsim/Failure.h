#pragma once

#include <string>

namespace korv::devsim {

// A system call failed: throws with `what` and the system's text for errno.
[[noreturn]] void fail(const std::string& what);

}  // namespace korv::devsim
