#pragma once

#include <chrono>

namespace korv::jobs {

// A port just created may not be usable at once: its device node's
// permissions are set a moment later, and other programs probe new ports.
// A watch and a station wait this long before they open one,
inline constexpr std::chrono::milliseconds kNewPortSettle{250};
// and retry a new port's open this long before it counts as failed.
inline constexpr std::chrono::milliseconds kNewPortOpenRetries{5000};

}  // namespace korv::jobs
