#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/RequestQueue.h"
#include "dispatch/UnhurriedRequests.h"
#include "dispatch/WakesHeld.h"
#include "support/Watchdog.h"

namespace korv {
namespace {

using namespace std::chrono_literals;

// A thread that holds its wake-ups queues its requests at once but wakes the
// window thread only when the hold ends, once for all of them; a call() in
// the hold wakes it at once and serves what was posted before; a thread
// without a hold is not held back.
TEST(WakesHeld, WakesComeWhenTheHoldEnds)
{
    std::atomic<int> wakes{0};
    RequestQueue requests([&] { ++wakes; });
    UnhurriedRequests unhurried(requests, [](std::chrono::milliseconds) {});
    std::vector<std::string> order;  // the window thread's alone
    const auto from = [&](const std::function<void()>& requests) {
        std::thread worker(requests);
        worker.join();
    };

    from([&] {
        WakesHeld held(requests);
        unhurried.post([&] { order.push_back("bar"); });
        requests.post([&] { order.push_back("field"); });
        std::thread([&] { requests.post([&] { order.push_back("other thread"); }); }).join();
        EXPECT_EQ(wakes.load(), 1) << "only the thread without a hold woke it";
        {
            WakesHeld inner(requests);
            requests.post([&] { order.push_back("inner"); });
        }
        EXPECT_EQ(wakes.load(), 1) << "an inner hold hands its wake to the outer one";
    });
    EXPECT_EQ(wakes.load(), 2) << "the hold's end wakes once";
    requests.runPending();
    EXPECT_EQ(order, (std::vector<std::string>{"bar", "field", "other thread", "inner"}));

    std::atomic<bool> called{false};
    std::thread worker([&] {
        WakesHeld held(requests);
        requests.post([&] { order.push_back("posted"); });
        requests.call([&] { order.push_back("called"); });
        called = true;
        requests.wake();
    });
    test::Watchdog watchdog(60s);
    requests.waitUntil([&] { return called.load(); });
    worker.join();
    EXPECT_EQ(wakes.load(), 3) << "the call woke it, and the hold's end owed nothing more";
    EXPECT_EQ(order.back(), "called");
    EXPECT_EQ(order[order.size() - 2], "posted");
}

// A hold keeps back only the wake-ups of its own the queue's.
TEST(WakesHeld, HoldsOnlyItsOwnDispatcher)
{
    std::atomic<int> heldWakes{0};
    std::atomic<int> otherWakes{0};
    RequestQueue held([&] { ++heldWakes; });
    RequestQueue other([&] { ++otherWakes; });
    std::thread([&] {
        WakesHeld hold(held);
        held.post([] {});
        other.post([] {});
        EXPECT_EQ(heldWakes.load(), 0);
        EXPECT_EQ(otherWakes.load(), 1);
    }).join();
    EXPECT_EQ(heldWakes.load(), 1);
    held.runPending();
    other.runPending();
}

}  // namespace
}  // namespace korv
