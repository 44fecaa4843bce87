#include "dispatch/UnhurriedRequests.h"

namespace korv {

UnhurriedRequests::UnhurriedRequests(RequestQueue& requests, std::function<void(std::chrono::milliseconds)> startRest)
    : requests_(requests),
      startRest_(std::move(startRest))
{
}

void UnhurriedRequests::post(std::function<void()> fn)
{
    bool wakeNow = false;
    {
        // Queued under the lock: a rest that ends from now on sees that a
        // request came, so the stream cannot end with it left in the queue
        // and nothing to wake the window thread for it.
        std::lock_guard lock(mutex_);
        requests_.postWithoutWake([this, fn = std::move(fn)] {
            beginStream();
            fn();
        });
        cameInRest_ = true;
        wakeNow = !resting_;
    }
    if (wakeNow)
        requests_.wakeOwner();
}

void UnhurriedRequests::beginStream()
{
    {
        std::lock_guard lock(mutex_);
        if (resting_)
            return;
        resting_ = true;
        quietRests_ = 0;
    }
    startRest_(kRest);
}

void UnhurriedRequests::restEnded()
{
    bool again = false;
    {
        std::lock_guard lock(mutex_);
        quietRests_ = cameInRest_ ? 0 : quietRests_ + 1;
        cameInRest_ = false;
        again = !requests_.isShutDown() && quietRests_ < kQuietRestsEndingAStream;
        resting_ = again;
    }
    if (again)
        startRest_(kRest);
    requests_.runPending();
}

}  // namespace korv
