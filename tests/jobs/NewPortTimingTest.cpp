#include <gtest/gtest.h>

#include "jobs/NewPortTiming.h"

namespace korv::jobs {
namespace {

using namespace std::chrono_literals;

// A port that keeps failing to open is tried again after 1, 2, 4 s, then
// every 5 s for as long as it stays.
TEST(ReopenPause, GrowsFromTheFirstToTheLongest)
{
    const struct {
        int failedOpens;
        std::chrono::milliseconds pause;
    } cases[] = {{1, 1s}, {2, 2s}, {3, 4s}, {4, 5s}, {5, 5s}, {1000, 5s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failedOpens);
        EXPECT_EQ(reopenPause(c.failedOpens), c.pause);
    }
}

}  // namespace
}  // namespace korv::jobs
