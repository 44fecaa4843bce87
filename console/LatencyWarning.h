#pragma once

#include <optional>
#include <string>

#include "ports/PortDetails.h"

namespace korv::console {

// Above this an adapter's latency timer is worth the user's time to lower.
inline constexpr int kSlowLatencyTimerMs = 2;

// What the adapter's latency timer adds to one update and how to lower it,
// in one line, for the port called port; none when the timer is unknown,
// low enough, or lowered by the program itself while it uses the port.
std::optional<std::string> latencyWarning(const std::string& port, const PortDetails& details);

}  // namespace korv::console
