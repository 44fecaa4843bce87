#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devsim/Wire.h"
#include "dispatch/RequestQueue.h"
#include "dispatch/UnhurriedRequests.h"
#include "support/Watchdog.h"
#include "update/Protocol.h"

namespace korv {
namespace {

using namespace std::chrono_literals;

void fromAnotherThread(const std::function<void()>& requests)
{
    std::thread worker(requests);
    worker.join();
}

// Unhurried requests wake the window thread for the first of a stream and
// then once a rest; within the rest they wait for the next request or the
// rest's end, and keep their place among the other requests.
TEST(UnhurriedRequests, WakeOnceARestAndKeepTheirOrder)
{
    std::atomic<int> wakes{0};
    RequestQueue requests([&] { ++wakes; });
    int rests = 0;
    UnhurriedRequests unhurried(requests, [&](std::chrono::milliseconds lag) {
        EXPECT_EQ(lag, UnhurriedRequests::kRest);
        ++rests;
    });
    std::vector<std::string> order;  // the window thread's alone

    fromAnotherThread([&] { unhurried.post([&] { order.push_back("bar 1"); }); });
    EXPECT_EQ(wakes.load(), 1) << "the first wakes at once";
    requests.runPending();
    EXPECT_EQ(rests, 1);

    fromAnotherThread([&] {
        unhurried.post([&] { order.push_back("bar 2"); });
        unhurried.post([&] { order.push_back("bar 3"); });
    });
    EXPECT_EQ(wakes.load(), 1) << "resting: no wake";
    fromAnotherThread([&] { requests.post([&] { order.push_back("field"); }); });
    fromAnotherThread([&] { unhurried.post([&] { order.push_back("bar 4"); }); });
    EXPECT_EQ(wakes.load(), 2);
    requests.runPending();
    EXPECT_EQ(order, (std::vector<std::string>{"bar 1", "bar 2", "bar 3", "field", "bar 4"}));
    EXPECT_EQ(rests, 1) << "one rest at a time";

    // A rest that ends with unhurried requests waiting runs them and rests again.
    fromAnotherThread([&] { unhurried.post([&] { order.push_back("bar 5"); }); });
    unhurried.restEnded();
    EXPECT_EQ(order.back(), "bar 5");
    EXPECT_EQ(rests, 2);
    // A pause shorter than the quiet rests that end a stream keeps it going:
    // its next request wakes nothing and runs at a rest's end.
    for (int quiet = 1; quiet < UnhurriedRequests::kQuietRestsEndingAStream; ++quiet)
        unhurried.restEnded();
    fromAnotherThread([&] { unhurried.post([&] { order.push_back("bar 6"); }); });
    EXPECT_EQ(wakes.load(), 2);
    unhurried.restEnded();
    EXPECT_EQ(order.back(), "bar 6");
    // Quiet rests enough end the stream: the next request wakes at once.
    for (int quiet = 0; quiet < UnhurriedRequests::kQuietRestsEndingAStream; ++quiet)
        unhurried.restEnded();
    const int restsOfTheStream = rests;
    unhurried.restEnded();
    EXPECT_EQ(rests, restsOfTheStream) << "an ended stream takes no more rests";
    fromAnotherThread([&] { unhurried.post([&] { order.push_back("bar 7"); }); });
    EXPECT_EQ(wakes.load(), 3);
    requests.runPending();
    EXPECT_EQ(order.back(), "bar 7");
    EXPECT_EQ(rests, restsOfTheStream + 1);

    // Shut down, the window is going: a rest's end begins no other.
    requests.shutDown();
    unhurried.restEnded();
    EXPECT_EQ(rests, restsOfTheStream + 1);
}

// A transfer's bar moves, one a block as the line carries them, played on a
// clock of the test's own, the window thread ending each rest when it is
// due: the whole transfer is one stream that wakes the window thread once,
// and each move shows by the end of the rest it came in, a few tens of
// milliseconds at most.
TEST(UnhurriedRequests, BarMovesOneBlockApartAreOneStreamAndShowWithinARest)
{
    using Time = std::chrono::microseconds;
    std::atomic<int> wakes{0};
    RequestQueue requests([&] { ++wakes; });
    Time now{0};
    std::optional<Time> restEnds;  // the window thread's alone
    UnhurriedRequests unhurried(requests, [&](std::chrono::milliseconds lag) {
        EXPECT_FALSE(restEnds) << "one rest at a time";
        restEnds = now + lag;
    });
    // The window thread's time passes: due rests end, one after another.
    const auto passTo = [&](Time then) {
        while (restEnds && *restEnds <= then) {
            now = *restEnds;
            restEnds.reset();
            unhurried.restEnded();
        }
        now = then;
    };

    // A block and its two-byte reply on the line, the pace of a transfer.
    const auto blockApart = std::chrono::duration_cast<Time>(devsim::Wire::time(protocol::kBlockBytes + 2));
    Time longestLag{0};
    int shown = 0;
    for (int block = 0; block < protocol::kBlocks; ++block) {
        const Time movedAt = blockApart * block;
        passTo(movedAt);
        const int wakesBefore = wakes.load();
        fromAnotherThread([&] {
            unhurried.post([&, movedAt] {
                ++shown;
                longestLag = std::max(longestLag, now - movedAt);
            });
        });
        // Woken, the window thread runs what is queued at once.
        if (wakes.load() != wakesBefore)
            requests.runPending();
    }
    passTo(blockApart * protocol::kBlocks + std::chrono::seconds(1));

    EXPECT_EQ(shown, protocol::kBlocks);
    EXPECT_EQ(wakes.load(), 1) << "a block apart, the moves are one stream";
    EXPECT_LE(longestLag, Time(UnhurriedRequests::kRest));
    EXPECT_LE(longestLag, Time(std::chrono::milliseconds(50))) << "a bar this late is seen to lag";
    EXPECT_FALSE(restEnds) << "the stream ends once the moves stop";
}

// Two threads post bursts of unhurried requests, each waiting for its burst
// to run before the next, while the window thread runs as its event loop
// would: woken, it runs what is queued; a rest it has begun ends as soon as
// nothing else is due. So streams end and begin again all the time, racing
// with the posts. A request left in the queue with no wake and no rest to
// come would leave its thread waiting for good.
TEST(UnhurriedRequestsStress, NoRequestIsLeftBehindWhenAStreamEnds)
{
    constexpr int kThreads = 2;
    constexpr int kBursts = 20000;
    std::mutex mutex;
    std::condition_variable woken;
    bool wakeDue = false;
    RequestQueue requests([&] {
        std::lock_guard lock(mutex);
        wakeDue = true;
        woken.notify_all();
    });
    bool resting = false;  // the window thread's alone
    UnhurriedRequests unhurried(requests, [&](std::chrono::milliseconds) { resting = true; });

    std::atomic<int> ran[kThreads] = {};  // each thread's requests run so far, in order
    std::atomic<bool> inOrder{true};
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            int posted = 0;
            for (int burst = 0; burst < kBursts; ++burst) {
                for (int i = 0; i <= burst % 4; ++i, ++posted) {
                    unhurried.post([&, t, posted] {
                        if (ran[t].load() != posted)
                            inOrder = false;
                        ran[t].store(posted + 1);
                        ran[t].notify_all();
                    });
                }
                for (int seen = ran[t].load(); seen < posted; seen = ran[t].load())
                    ran[t].wait(seen);
            }
            ++finished;
            requests.wakeOwner();
        });
    }
    test::Watchdog watchdog(120s);
    while (finished.load() < kThreads) {
        if (resting) {
            resting = false;
            unhurried.restEnded();
            continue;
        }
        {
            std::unique_lock lock(mutex);
            woken.wait(lock, [&] { return wakeDue; });
            wakeDue = false;
        }
        requests.runPending();
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_TRUE(inOrder.load());
}

}  // namespace
}  // namespace korv
