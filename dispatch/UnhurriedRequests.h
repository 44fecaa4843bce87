#pragma once

#include <chrono>
#include <functional>
#include <mutex>

#include "dispatch/RequestQueue.h"

namespace korv {

// Requests to the window thread for changes that may show a little late (a
// bar's move), paced so that a stream of them does not wake the window
// thread each time. The first of a stream wakes it at once; when it runs, the
// window thread begins to rest, and the ones that come within a rest run with
// the next request or at the rest's end. Rests follow one another for as long
// as the stream goes on, and end after kQuietRestsEndingAStream of them
// without one, so the requests of a stream (one each block of a transfer)
// never wake the window thread from the requesting thread: it takes them at
// its own pace, whenever the device's side may be answering. They keep their
// order with every other request of the queue's.
class UnhurriedRequests {
public:
    // How long the window thread rests: a bar that moves this late is not
    // seen to lag.
    static constexpr std::chrono::milliseconds kRest{25};
    // Rests in a row without a request that end a stream: longer than a
    // block takes on the line, so a transfer is one stream.
    static constexpr int kQuietRestsEndingAStream = 4;

    // Constructed on the window thread, before other threads make requests;
    // startRest(lag), called on the window thread, makes it call restEnded()
    // once lag has passed (for Qt: a single-shot timer).
    UnhurriedRequests(RequestQueue& requests, std::function<void(std::chrono::milliseconds)> startRest);
    UnhurriedRequests(const UnhurriedRequests&) = delete;
    UnhurriedRequests& operator=(const UnhurriedRequests&) = delete;

    // Any thread: queues fn to run on the window thread without waiting for it.
    void post(std::function<void()> fn);

    // Window thread only, from the rest that startRest began.
    void restEnded();

private:
    void beginStream();  // window thread

    RequestQueue& requests_;
    const std::function<void(std::chrono::milliseconds)> startRest_;
    // Taken before the queue's own lock, never inside it.
    std::mutex mutex_;
    // Under mutex_: a stream is under way, so its next request need not wake
    // the window thread; whether one came during the current rest; and how
    // many rests in a row have passed without one.
    bool resting_ = false;
    bool cameInRest_ = false;
    int quietRests_ = 0;
};

}  // namespace korv
