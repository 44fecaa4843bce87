#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "jobs/NextWake.h"

namespace korv::jobs {
namespace {

using namespace std::chrono_literals;
using Clock = NextWake::Clock;

// The earliest time given wins; one already past, or closer than the
// shortest wait, still waits that long; none given waits for ever.
TEST(NextWake, IsTheEarliestTimeGiven)
{
    const Clock::time_point now = Clock::now();
    const struct {
        const char* what;
        std::function<void(NextWake&)> give;
        Clock::time_point expected;
    } cases[] = {
        {"nothing", [](NextWake&) {}, Clock::time_point::max()},
        {"a period", [](NextWake& w) { w.after(100ms); }, now + 100ms},
        {"a time", [&](NextWake& w) { w.at(now + 2s); }, now + 2s},
        {"the earlier of two",
         [&](NextWake& w) {
             w.at(now + 2s);
             w.after(100ms);
         },
         now + 100ms},
        {"the earlier, given last",
         [&](NextWake& w) {
             w.after(100ms);
             w.at(now + 50ms);
         },
         now + 50ms},
        {"a time past", [&](NextWake& w) { w.at(now - 1s); }, now + NextWake::kShortestWait},
        {"a time sooner than the shortest wait", [&](NextWake& w) { w.at(now + 1ms); }, now + NextWake::kShortestWait},
        {"never", [&](NextWake& w) { w.at(Clock::time_point::max()); }, Clock::time_point::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NextWake wake(now);
        c.give(wake);
        EXPECT_EQ(wake.when(), c.expected);
    }
}

}  // namespace
}  // namespace korv::jobs
