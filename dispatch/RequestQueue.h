#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace korv {

// A queue of requests served by one owner thread: the thread that
// constructs it. In the window programs that is the window thread, and the
// queue is the one path by which other threads change the window; in the
// flasher it is each job's own thread, which stands in no window's place
// but drives the same elements. A request from another thread is queued,
// the owner is woken, and the requester waits until its request has run:
// requests run in the order they were made.
//
// The owner never blocks on a thread that may be waiting for it: whenever
// it must wait for another thread it does so through waitUntil(), which
// keeps running the queued requests, so a requester that holds what the
// owner waits for is served and can let go of it.
//
// Others pace the wake-ups for posted requests: UnhurriedRequests lets a
// stream of them wait for the owner's rests, WakesHeld lets a thread put off
// its wake-ups until it has answered the device.
class RequestQueue {
public:
    // Constructed on the owner thread; wakeOwner is called from any thread
    // when a request has been queued and must make the owner call
    // runPending() soon (for Qt: a queued call into the event loop; none
    // where the owner only ever waits through waitUntil()).
    explicit RequestQueue(std::function<void()> wakeOwner = {});
    ~RequestQueue();
    RequestQueue(const RequestQueue&) = delete;
    RequestQueue& operator=(const RequestQueue&) = delete;

    bool onOwnerThread() const { return std::this_thread::get_id() == owner_; }

    // Runs fn on the owner thread and returns when it has run. Once shut
    // down, returns at once without running fn.
    void call(const std::function<void()>& fn);

    // Set before other threads make requests: runs on a requesting thread
    // right before it waits for the owner thread, so that what the thread
    // has put off doing (writes it gathers) is done before the window shows
    // anything that follows from it.
    void setBeforeRequesterWaits(std::function<void()> hook) { beforeRequesterWaits_ = std::move(hook); }

    // Any thread: queues fn to run on the owner thread without waiting for
    // it, and wakes the owner thread (see wakeOwner()).
    void post(std::function<void()> fn);

    // Any thread: queues fn like post() but leaves waking the owner thread
    // to the caller; a owner thread inside waitUntil() still runs it at once.
    void postWithoutWake(std::function<void()> fn);

    // Any thread: makes the owner thread run what is queued soon, or, in a
    // thread that holds its wake-ups (WakesHeld), when the hold ends.
    void wakeOwner();

    // Which queue's wake-ups a thread holds, and whether its hold owes one.
    struct HeldWakes {
        const RequestQueue* queue = nullptr;
        bool owed = false;
    };
    // For WakesHeld, on the holding thread: holds this queue's wake-ups from
    // now on, and gives the hold the thread was in before.
    HeldWakes holdWakes();
    // Ends the hold, back to outer; a wake-up the hold owes goes out now,
    // or to outer when that holds this queue too.
    void releaseWakes(HeldWakes outer);

    // Window thread only: runs every request queued so far.
    void runPending();

    // Window thread only: waits until ready() holds, running queued requests
    // meanwhile. ready() is evaluated under no lock of the queue's; a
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
    bool waitUntil(const std::function<bool()>& ready, const std::chrono::steady_clock::time_point* deadline);

    // A waiting requester's request lives on its stack; a posted one only in the queue.
    struct Request {
        const std::function<void()>* fn = nullptr;
        bool done = false;
    };
    struct Queued {
        Request* waiting;  // null for a posted request
        std::function<void()> posted;
    };

    static thread_local HeldWakes t_held;

    const std::thread::id owner_;
    std::function<void()> wakeOwner_;
    std::function<void()> beforeRequesterWaits_;
    mutable std::mutex mutex_;
    std::condition_variable ownerCv_;      // owner thread: a request or a wake()
    std::condition_variable requesterCv_;  // requesters: a request is done
    std::deque<Queued> queue_;
    bool shutDown_ = false;
    unsigned long wakes_ = 0;
};

}  // namespace korv
