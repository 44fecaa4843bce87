#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "dispatch/OwnerSafeLock.h"
#include "dispatch/RequestQueue.h"
#include "support/Watchdog.h"

namespace korv {
namespace {

using namespace std::chrono_literals;

// A worker floods the window with requests while the window thread waits for
// that worker: the wait serves the requests, so it ends.
TEST(OwnerSafeLockStress, WindowWaitingOnAFloodingWorkerIsServed)
{
    RequestQueue requests;
    test::Watchdog watchdog(120s);
    long applied = 0;  // touched only on the window thread
    std::mutex turn;
    for (int round = 0; round < 200; ++round) {
        std::atomic<bool> finished{false};
        std::thread worker([&] {
            // Held while waiting on the window, like a transfer's turn; its
            // release wakes the window thread if that waits for it.
            OwnerSafeLock hold(requests, turn);
            for (int i = 0; i < 50; ++i)
                requests.call([&] { ++applied; });
            finished = true;
            requests.wake();
        });
        if (round % 2 == 0) {
            OwnerSafeLock lock(requests, turn);  // must not deadlock with the worker
        }
        requests.waitUntil([&] { return finished.load(); });
        worker.join();
    }
    EXPECT_EQ(applied, 200L * 50L);
}

}  // namespace
}  // namespace korv
