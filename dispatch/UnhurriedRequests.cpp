#include "dispatch/UnhurriedRequests.h"

namespace korv {

UnhurriedRequests::UnhurriedRequests(WindowDispatcher& dispatcher,
                                     std::function<void(std::chrono::milliseconds)> startRest)
    : dispatcher_(dispatcher), startRest_(std::move(startRest))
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
        dispatcher_.postWithoutWake([this, fn = std::move(fn)] {
            beginStream();
            fn();
        });
        cameInRest_ = true;
        wakeNow = !resting_;
    }
    if (wakeNow)
        dispatcher_.wakeOwner();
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
        again = !dispatcher_.isShutDown() && quietRests_ < kQuietRestsEndingAStream;
        resting_ = again;
    }
    if (again)
        startRest_(kRest);
    dispatcher_.runPending();
}

} // namespace korv
