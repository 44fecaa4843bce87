// The flasher's interrupt watcher, in a process of its own: it must be made
// before any other thread, and the signals sent here are the process's.

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <unistd.h>

#include "cli/InterruptWatcher.h"
#include "support/WaitFor.h"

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

}  // namespace
}  // namespace korv::cli
