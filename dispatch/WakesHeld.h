#pragma once

#include "dispatch/RequestQueue.h"

namespace korv {

// Held by another thread while it answers the device: the requests it posts
// meanwhile are queued at once, but the owner thread's event loop is woken
// for them only when the hold ends, or sooner when the thread calls call();
// an owner thread inside waitUntil() still runs them at once. The window's
// work then does not compete with the answer for the processor while the
// answer is still being made.
//
// A hold belongs to its thread; holds nest, and an inner hold of the same
// queue hands the wake-up it owes to the outer one.
class WakesHeld {
public:
    explicit WakesHeld(RequestQueue& requests) : requests_(requests), outer_(requests.holdWakes()) {}
    ~WakesHeld() { requests_.releaseWakes(outer_); }
    WakesHeld(const WakesHeld&) = delete;
    WakesHeld& operator=(const WakesHeld&) = delete;

private:
    RequestQueue& requests_;
    const RequestQueue::HeldWakes outer_;
};

}  // namespace korv
