#include "dispatch/RequestQueue.h"

namespace korv {

// The hold a thread is in, if any: whose wake-ups it holds, and whether one is owed.
thread_local RequestQueue::HeldWakes RequestQueue::t_held;

RequestQueue::RequestQueue(std::function<void()> wakeOwner)
    : owner_(std::this_thread::get_id()),
      wakeOwner_(std::move(wakeOwner))
{
}

RequestQueue::~RequestQueue()
{
    shutDown();
}

void RequestQueue::call(const std::function<void()>& fn)
{
    if (onOwnerThread()) {
        if (!isShutDown())
            fn();
        return;
    }
    if (beforeRequesterWaits_)
        beforeRequesterWaits_();
    Request request{&fn};
    {
        std::unique_lock lock(mutex_);
        if (shutDown_)
            return;
        queue_.push_back({&request, {}});
        ownerCv_.notify_all();
    }
    // Never held back: this thread now waits for the owner thread. The wake
    // serves what the thread posted before, too.
    if (t_held.queue == this)
        t_held.owed = false;
    if (wakeOwner_)
        wakeOwner_();
    std::unique_lock lock(mutex_);
    requesterCv_.wait(lock, [&] { return request.done; });
}

void RequestQueue::post(std::function<void()> fn)
{
    postWithoutWake(std::move(fn));
    wakeOwner();
}

void RequestQueue::postWithoutWake(std::function<void()> fn)
{
    std::lock_guard lock(mutex_);
    if (shutDown_)
        return;
    queue_.push_back({nullptr, std::move(fn)});
    ownerCv_.notify_all();
}

void RequestQueue::wakeOwner()
{
    if (t_held.queue == this) {
        t_held.owed = true;
        return;
    }
    if (wakeOwner_)
        wakeOwner_();
}

RequestQueue::HeldWakes RequestQueue::holdWakes()
{
    const HeldWakes outer = t_held;
    t_held = {this, false};
    return outer;
}

void RequestQueue::releaseWakes(HeldWakes outer)
{
    const bool owed = t_held.owed;
    t_held = outer;
    // Goes to an outer hold of the same queue, if there is one.
    if (owed)
        wakeOwner();
}

void RequestQueue::runPending()
{
    std::unique_lock lock(mutex_);
    while (!queue_.empty()) {
        Queued next = std::move(queue_.front());
        queue_.pop_front();
        const bool run = !shutDown_;
        lock.unlock();
        if (run) {
            if (next.waiting != nullptr)
                (*next.waiting->fn)();
            else
                next.posted();
        }
        lock.lock();
        if (next.waiting != nullptr) {
            next.waiting->done = true;
            requesterCv_.notify_all();
        }
    }
}

void RequestQueue::waitUntil(const std::function<bool()>& ready)
{
    waitUntil(ready, nullptr);
}

bool RequestQueue::waitUntil(const std::function<bool()>& ready, std::chrono::steady_clock::time_point deadline)
{
    return waitUntil(ready, &deadline);
}

bool RequestQueue::waitUntil(const std::function<bool()>& ready, const std::chrono::steady_clock::time_point* deadline)
{
    for (;;) {
        runPending();
        std::unique_lock lock(mutex_);
        const unsigned long seen = wakes_;
        lock.unlock();
        if (ready())
            return true;
        lock.lock();
        // Sleep only if nothing was queued and nobody woke us since ready() was looked at.
        const auto woken = [&] { return !queue_.empty() || wakes_ != seen; };
        if (deadline == nullptr) {
            ownerCv_.wait(lock, woken);
        } else if (!ownerCv_.wait_until(lock, *deadline, woken)) {
            lock.unlock();
            runPending();
            return ready();
        }
    }
}

void RequestQueue::wake()
{
    std::lock_guard lock(mutex_);
    ++wakes_;
    ownerCv_.notify_all();
}

void RequestQueue::shutDown()
{
    std::lock_guard lock(mutex_);
    shutDown_ = true;
    for (Queued& queued : queue_) {
        if (queued.waiting != nullptr)
            queued.waiting->done = true;
    }
    queue_.clear();
    ++wakes_;
    requesterCv_.notify_all();
    ownerCv_.notify_all();
}

bool RequestQueue::isShutDown() const
{
    std::lock_guard lock(mutex_);
    return shutDown_;
}

}  // namespace korv
