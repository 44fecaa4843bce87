#pragma once

#include <mutex>

#include "dispatch/RequestQueue.h"

namespace korv {

// Locks a mutex that a request queue's owner thread (the window thread) may
// need while another thread holds it and waits on the owner: on the owner
// thread the lock is taken through waitUntil(), elsewhere plainly. The
// unlock wakes a waiting owner.
class OwnerSafeLock {
public:
    OwnerSafeLock(RequestQueue& requests, std::mutex& mutex);
    ~OwnerSafeLock();
    OwnerSafeLock(const OwnerSafeLock&) = delete;
    OwnerSafeLock& operator=(const OwnerSafeLock&) = delete;

private:
    RequestQueue& requests_;
    std::mutex& mutex_;
};

}  // namespace korv
