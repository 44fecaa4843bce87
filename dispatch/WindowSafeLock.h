#pragma once

#include <mutex>

#include "dispatch/WindowDispatcher.h"

namespace korv {

// Locks a mutex that the window thread may need while another thread holds
// it and waits on the window: on the window thread the lock is taken through
// waitUntil(), elsewhere plainly. The unlock wakes a waiting window thread.
class WindowSafeLock {
public:
    WindowSafeLock(WindowDispatcher& dispatcher, std::mutex& mutex);
    ~WindowSafeLock();
    WindowSafeLock(const WindowSafeLock&) = delete;
    WindowSafeLock& operator=(const WindowSafeLock&) = delete;

private:
    WindowDispatcher& dispatcher_;
    std::mutex& mutex_;
};

} // namespace korv
