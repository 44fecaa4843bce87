#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace korv {

// The one path by which other threads change the window. A request from
// another thread is queued, the window thread is woken, and the requester
// waits until its request has run: requests run in the order they were made.
//
// The window thread never blocks on a thread that may be waiting for it:
// whenever it must wait for another thread it does so through waitUntil(),
// which keeps running the queued requests, so a requester that holds what the
// window thread waits for is served and can let go of it.
//
// Others pace the wake-ups for posted requests: UnhurriedRequests lets a
// stream of them wait for the window thread's rests, WakesHeld lets a thread
// put off its wake-ups until it has answered the device.
class WindowDispatcher {
public:
    // Constructed on the window thread; wakeOwner is called from any thread
    // when a request has been queued and must make the window thread call
    // runPending() soon (for Qt: a queued call into the event loop).
    explicit WindowDispatcher(std::function<void()> wakeOwner = {});
    ~WindowDispatcher();
    WindowDispatcher(const WindowDispatcher&) = delete;
    WindowDispatcher& operator=(const WindowDispatcher&) = delete;

    bool onWindowThread() const { return std::this_thread::get_id() == owner_; }

    // Runs fn on the window thread and returns when it has run. Once shut
    // down, returns at once without running fn.
    void call(const std::function<void()>& fn);

    // Set before other threads make requests: runs on a requesting thread
    // right before it waits for the window thread, so that what the thread
    // has put off doing (writes it gathers) is done before the window shows
    // anything that follows from it.
    void setBeforeRequesterWaits(std::function<void()> hook) { beforeRequesterWaits_ = std::move(hook); }

    // Any thread: queues fn to run on the window thread without waiting for
    // it, and wakes the window thread (see wakeOwner()).
    void post(std::function<void()> fn);

    // Any thread: queues fn like post() but leaves waking the window thread
    // to the caller; a window thread inside waitUntil() still runs it at once.
    void postWithoutWake(std::function<void()> fn);

    // Any thread: makes the window thread run what is queued soon, or, in a
    // thread that holds its wake-ups (WakesHeld), when the hold ends.
    void wakeOwner();

    // Window thread only: runs every request queued so far.
    void runPending();

    // Window thread only: waits until ready() holds, running queued requests
    // meanwhile. ready() is evaluated under no lock of the dispatcher's; a
    // thread that changes what it looks at calls wake() afterwards.
    void waitUntil(const std::function<bool()>& ready);
    // The same, giving up at deadline; returns whether ready() held.
    bool waitUntil(const std::function<bool()>& ready, std::chrono::steady_clock::time_point deadline);

    // Any thread: something a waitUntil() may be looking at has changed.
    void wake();

    // From now on requests complete at once without running; the ones queued
    // complete too, so no requester is left waiting.
    void shutDown();
    bool isShutDown() const;

private:
    bool waitUntil(const std::function<bool()>& ready,
                   const std::chrono::steady_clock::time_point* deadline);

    // A waiting requester's request lives on its stack; a posted one only in the queue.
    struct Request {
        const std::function<void()>* fn = nullptr;
        bool done = false;
    };
    struct Queued {
        Request* waiting;               // null for a posted request
        std::function<void()> posted;
    };

    const std::thread::id owner_;
    std::function<void()> wakeOwner_;
    std::function<void()> beforeRequesterWaits_;
    mutable std::mutex mutex_;
    std::condition_variable ownerCv_;      // window thread: a request or a wake()
    std::condition_variable requesterCv_;  // requesters: a request is done
    std::deque<Queued> queue_;
    bool shutDown_ = false;
    unsigned long wakes_ = 0;
};

} // namespace korv
