#pragma once

#include <algorithm>
#include <chrono>

namespace korv::jobs {

// When a loop that waits for ports and jobs wakes next: the earliest of the
// times it is given, or never when it is given none.
class NextWake {
public:
    using Clock = std::chrono::steady_clock;

    // A time already past still gets this short wait, so that a loop that
    // cannot act on it yet does not spin.
    static constexpr std::chrono::milliseconds kShortestWait{10};

    explicit NextWake(Clock::time_point now) : now_(now) {}

    // Wake no later than when.
    void at(Clock::time_point when) { when_ = std::min(when_, std::max(when, now_ + kShortestWait)); }
    // Wake once period has passed from now.
    void after(std::chrono::milliseconds period) { at(now_ + period); }

    Clock::time_point now() const { return now_; }
    // Clock::time_point::max() for never.
    Clock::time_point when() const { return when_; }

private:
    Clock::time_point now_;
    Clock::time_point when_ = Clock::time_point::max();
};

}  // namespace korv::jobs
