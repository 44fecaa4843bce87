#include <chrono>
#include <gtest/gtest.h>
#include <string>

#include "serial/WireTrace.h"

namespace korv {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// The heading's time is the second the moment falls in, date and time of day
// alike: never 24:00:00, never a second rounded up into the next day.
TEST(WireTrace, HeadingTimeIsTheSecondItFallsIn)
{
    const sys_days lastDay = 2026y / December / 31;
    const struct {
        system_clock::time_point when;
        const char* text;
    } cases[] = {
        {sys_days{2026y / December / 12} + 23h + 59min + 59s + 999900us, "2026-12-12 23:59:59 UTC"},
        {sys_days{2026y / December / 13}, "2026-12-13 00:00:00 UTC"},
        {sys_days{2026y / December / 13} + 1ns, "2026-12-13 00:00:00 UTC"},
        {lastDay + 23h + 59min + 59s + 999999999ns, "2026-12-31 23:59:59 UTC"},
        {lastDay + 24h, "2027-01-01 00:00:00 UTC"},
        {sys_days{2028y / February / 29} + 12h + 5min + 9s + 500ms, "2028-02-29 12:05:09 UTC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utcTimeText(c.when), c.text);
}

} // namespace
} // namespace korv
