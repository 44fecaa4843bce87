#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

#include "support/Pty.h"
#include "support/WaitFor.h"
#include "trace/WireTrace.h"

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

std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A note (an open, a failure, a result) reaches the file at once, with the
// bytes noted before it, and does not wait for the writer's period: a
// program killed right after a failure leaves its cause. The period here is
// far longer than any wait of the test.
TEST(WireTrace, ANoteGoesToTheFileAtOnceWithTheBytesBeforeIt)
{
    test::TempDir dir;
    const std::string path = dir.path() + "/wire.trace";
    std::string error;
    const auto trace = WireTrace::open(path, "test", error, std::chrono::hours(1));
    ASSERT_TRUE(trace) << error;
    ASSERT_TRUE(test::waitFor([&] { return fileText(path).find("wire trace begun") != std::string::npos; }));

    trace->written("COM3", "VERS");
    trace->note("COM3", "failure: the port went away");
    ASSERT_TRUE(test::waitFor([&] { return fileText(path).find("failure: the port went away") != std::string::npos; }))
        << fileText(path);
    const std::string text = fileText(path);
    const auto bytes = text.find(" COM3 write 0000  56 45 52 53 ");
    ASSERT_NE(bytes, std::string::npos) << text;
    EXPECT_LT(bytes, text.find("failure: the port went away"));
}

}  // namespace
}  // namespace korv
