#pragma once

#include <functional>

namespace korv::jobs {

// Where a request to stop every job comes from (Ctrl-C, in a terminal).
class InterruptSource {
public:
    virtual ~InterruptSource() = default;

    // From now on each interrupt calls onInterrupt, on a thread of the
    // source's own. A later call replaces it; an empty one stops the calls,
    // and returns only once a call already running has ended.
    virtual void watch(std::function<void()> onInterrupt) = 0;
    // Whether an interrupt has come, also one not yet passed on.
    virtual bool interrupted() const = 0;
};

}  // namespace korv::jobs
