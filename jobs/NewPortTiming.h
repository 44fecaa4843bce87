#pragma once

#include <algorithm>
#include <chrono>

namespace korv::jobs {

// A port just created may not be usable at once: its device node's
// permissions are set a moment later, and other programs probe new ports.
// A watch and a station wait this long before they open one,
inline constexpr std::chrono::milliseconds kNewPortSettle{250};
// and retry a new port's open this long before it counts as failed.
inline constexpr std::chrono::milliseconds kNewPortOpenRetries{5000};

// A station's port that stays listed but could not be opened (held by
// another program, its device not ready behind a port that Windows keeps
// listed) is opened again after a pause that grows from the first to the
// longest, so that a device connected later is taken.
inline constexpr std::chrono::milliseconds kFirstReopenPause{1000};
inline constexpr std::chrono::milliseconds kLongestReopenPause{5000};

// The pause after failedOpens opens in a row have failed (1 or more):
// doubling from the first, never longer than the longest.
constexpr std::chrono::milliseconds reopenPause(int failedOpens)
{
    std::chrono::milliseconds pause = kFirstReopenPause;
    for (int n = 1; n < failedOpens && pause < kLongestReopenPause; ++n)
        pause *= 2;
    return std::min(pause, kLongestReopenPause);
}

}  // namespace korv::jobs
