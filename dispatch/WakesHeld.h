#pragma once

namespace korv {

class WindowDispatcher;

// Held by another thread while it answers the device: the requests it posts
// meanwhile are queued at once, but the window thread's event loop is woken
// for them only when the hold ends, or sooner when the thread calls call();
// a window thread inside waitUntil() still runs them at once. The window's
// work then does not compete with the answer for the processor while the
// answer is still being made.
//
// A hold belongs to its thread; holds nest, and an inner hold of the same
// dispatcher hands the wake-up it owes to the outer one.
class WakesHeld {
public:
    explicit WakesHeld(WindowDispatcher& dispatcher);
    ~WakesHeld();
    WakesHeld(const WakesHeld&) = delete;
    WakesHeld& operator=(const WakesHeld&) = delete;

    // For the dispatcher, on the thread that would wake it: whether this
    // thread holds dispatcher's wake-ups, in which case the hold now owes one.
    static bool putOff(const WindowDispatcher& dispatcher);
    // For the dispatcher: this thread is waking it at once, which serves
    // what its hold owes.
    static void wokenAtOnce(const WindowDispatcher& dispatcher);

private:
    WindowDispatcher& dispatcher_;
    const WindowDispatcher* outerDispatcher_;
    bool outerOwed_;
};

} // namespace korv
