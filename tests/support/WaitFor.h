#pragma once

#include <chrono>
#include <thread>

namespace korv::test {

// Generous: a bound on a wait for something that comes within moments, so
// that only a condition that never comes fails, however busy the machine.
inline constexpr std::chrono::seconds kPatience{20};

// Waits until done() holds, looking again every millisecond; false if it
// still does not hold once limit has passed.
template <typename Condition> bool waitFor(Condition done, std::chrono::milliseconds limit = kPatience)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace korv::test
