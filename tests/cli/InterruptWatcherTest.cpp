// The flasher's interrupt watcher, in a process of its own: it must be made
// before any other thread, and the signals sent here are the process's.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cli/InterruptWatcher.h"
#include "jobs/JobRunner.h"
#include "support/Pty.h"
#include "support/WaitFor.h"
#include "update/Protocol.h"

namespace korv::cli {

using namespace korv::jobs;
namespace {

// A signal that comes before anyone watches (Ctrl-C while the program
// starts) is told at once, before the watcher's thread has taken it, and is
// then handed to the watching as any other.
TEST(InterruptWatcher, TellsAtOnceOfASignalThatCameBeforeTheWatching)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        InterruptWatcher watcher;
        EXPECT_FALSE(watcher.interrupted());
        ASSERT_EQ(::kill(::getpid(), signal), 0);  // held back for the watcher
        EXPECT_TRUE(watcher.interrupted());
        std::atomic<int> calls{0};
        watcher.watch([&] { ++calls; });
        EXPECT_TRUE(watcher.interrupted());
        EXPECT_TRUE(test::waitFor([&] { return calls == 1; }));
        watcher.watch({});
    }
}

// A Ctrl-C already there when the jobs start ends each as interrupted before
// its port is opened. The order is made certain: the watcher's own call is
// held until the job has ended, so only what the runner learns as it begins
// can stop the job; were that missed, the job would open the port and ask
// the device who it is.
TEST(JobRunner, ACtrlCPendingWhenTheJobsStartOpensNoPort)
{
    InterruptWatcher watcher;
    test::Pty device;
    ASSERT_TRUE(device.isOpen());
    ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
    ASSERT_TRUE(watcher.interrupted());

    const ImageStore image(std::vector<std::uint8_t>(protocol::kImageBytes, 0xA5));
    PortJobSettings settings;
    settings.identifyTimeout = std::chrono::milliseconds(300);

    const std::thread::id runThread = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable released;
    bool mayGo = false;
    std::atomic<int> watcherCalls{0};
    JobRunner runner({image, {}, settings, watcher, {}}, [&] {
        if (std::this_thread::get_id() == runThread)
            return;
        ++watcherCalls;
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return mayGo; });
    });
    // Lets the watcher's call go before the runner, whose end waits for it, is destroyed.
    struct Release {
        std::mutex& mutex;
        std::condition_variable& released;
        bool& mayGo;
        ~Release()
        {
            std::lock_guard lock(mutex);
            mayGo = true;
            released.notify_all();
        }
    } release{mutex, released, mayGo};

    runner.start(PortTarget{PortChoice::ofNumber(1), device.slavePath()}, std::make_unique<PortJobObserver>());
    const std::vector<JobRunner::Ended> ended = runner.collect(JobRunner::Clock::now() + std::chrono::seconds(60));
    ASSERT_EQ(ended.size(), 1U);
    EXPECT_EQ(ended[0].summary.outcome, Outcome::Interrupted);
    EXPECT_EQ(ended[0].summary.stage, Stage::BeforeOpen);
    EXPECT_EQ(device.receiveAny(std::chrono::milliseconds(0)), "");
    // The watcher took the signal too, and was held: the order was as meant.
    EXPECT_TRUE(test::waitFor([&] { return watcherCalls == 1; }));
}

}  // namespace
}  // namespace korv::cli
