#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/RequestQueue.h"
#include "support/Watchdog.h"

namespace korv {
namespace {

using namespace std::chrono_literals;

// What a requester has put off is done on its own thread before it waits,
// so it comes before the request; the window thread's own calls skip it.
TEST(RequestQueue, ARequesterDoesWhatItPutOffBeforeItWaits)
{
    RequestQueue requests;
    std::vector<std::string> order;  // written in turn: the requester, then the window thread
    std::atomic<int> hooks{0};
    std::thread::id hookThread;
    requests.setBeforeRequesterWaits([&] {
        hookThread = std::this_thread::get_id();
        order.push_back("put off");
        ++hooks;
    });
    requests.call([&] { order.push_back("window"); });
    EXPECT_EQ(hooks.load(), 0);

    std::atomic<bool> done{false};
    std::thread::id requester;
    std::thread worker([&] {
        requester = std::this_thread::get_id();
        requests.call([&] { order.push_back("request"); });
        done = true;
        requests.wake();
    });
    test::Watchdog watchdog(60s);
    requests.waitUntil([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(hookThread, requester);
    EXPECT_EQ(order, (std::vector<std::string>{"window", "put off", "request"}));
}

TEST(RequestQueue, RunsOnTheWindowThreadInlineAndElsewhereInRequestOrder)
{
    RequestQueue requests;
    const auto window = std::this_thread::get_id();
    bool inline_ran = false;
    requests.call([&] { inline_ran = std::this_thread::get_id() == window; });
    EXPECT_TRUE(inline_ran);

    std::vector<int> order;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            const auto record = [&, i] {
                EXPECT_EQ(std::this_thread::get_id(), window);
                order.push_back(i);
            };
            if (i % 3 == 0)
                requests.post(record);  // queued like the others, but not waited for
            else
                requests.call(record);
        }
        requests.call([&] { done = true; });
    });
    test::Watchdog watchdog(60s);
    requests.waitUntil([&] { return done.load(); });
    worker.join();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

// A wait with a deadline serves requests like any other wait, ends as soon as
// its condition holds, and gives up at the deadline when it never does.
TEST(RequestQueue, WaitWithADeadlineServesRequestsAndGivesUp)
{
    RequestQueue requests;
    test::Watchdog watchdog(60s);
    std::atomic<bool> served{false};
    std::thread worker([&] { requests.call([&] { served = true; }); });
    EXPECT_TRUE(requests.waitUntil([&] { return served.load(); }, std::chrono::steady_clock::now() + 30s));
    worker.join();

    const auto deadline = std::chrono::steady_clock::now() + 50ms;
    EXPECT_FALSE(requests.waitUntil([] { return false; }, deadline));
    EXPECT_GE(std::chrono::steady_clock::now(), deadline);
}

// A posted request wakes the window thread; one posted without a wake waits
// for the next wake, or for a waitUntil(), which runs it at once. Both keep
// their place in the queue.
TEST(RequestQueue, PostWithoutWakeLeavesTheWakeToTheCaller)
{
    std::atomic<int> wakes{0};
    RequestQueue requests([&] { ++wakes; });
    std::vector<std::string> order;  // the window thread's alone
    std::thread([&] {
        requests.post([&] { order.push_back("posted"); });
        EXPECT_EQ(wakes.load(), 1);
        requests.postWithoutWake([&] { order.push_back("without a wake"); });
        EXPECT_EQ(wakes.load(), 1);
        requests.post([&] { order.push_back("posted after"); });
        EXPECT_EQ(wakes.load(), 2);
    }).join();
    requests.runPending();
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "without a wake", "posted after"}));

    std::atomic<bool> ran{false};
    std::thread worker([&] { requests.postWithoutWake([&] { ran = true; }); });
    test::Watchdog watchdog(60s);
    requests.waitUntil([&] { return ran.load(); });
    worker.join();
    EXPECT_EQ(wakes.load(), 2);
}

TEST(RequestQueue, ShutDownLetsWaitingRequestersGoWithoutRunning)
{
    // A requester wakes the window thread once its request is queued.
    std::atomic<bool> queued{false};
    RequestQueue requests([&] {
        queued = true;
        queued.notify_all();
    });
    std::atomic<bool> ran{false};
    auto requester = std::async(std::launch::async, [&] { requests.call([&] { ran = true; }); });
    test::Watchdog watchdog(60s);
    queued.wait(false);  // nobody on the window thread serves it
    requests.shutDown();
    EXPECT_EQ(requester.wait_for(30s), std::future_status::ready);
    requests.call([&] { ran = true; });
    std::thread([&] { requests.call([&] { ran = true; }); }).join();
    EXPECT_FALSE(ran.load());
}

}  // namespace
}  // namespace korv
