#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>

#include "records/LocalTime.h"

namespace korv::records {
namespace {

using namespace std::chrono;

struct DayCase {
    const char* name;
    std::string text;
    std::optional<Day> day;
};

void PrintTo(const DayCase& c, std::ostream* out)
{
    *out << c.name;
}

class DayOfTime : public testing::TestWithParam<DayCase> {};

TEST_P(DayOfTime, IsTheDateItBeginsWith)
{
    EXPECT_EQ(dayOf(GetParam().text), GetParam().day);
    if (GetParam().day) {
        EXPECT_EQ(dayText(*GetParam().day), GetParam().text.substr(0, 10));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DayOfTime,
    testing::Values(DayCase{"Timestamp", "2026-12-14T09:03:05+03:00", Day{year{2026}, December, day{14}}},
                    DayCase{"DateAlone", "2026-01-02", Day{year{2026}, January, day{2}}},
                    DayCase{"LeapDay", "2028-02-29T00:00:00+00:00", Day{year{2028}, February, day{29}}},
                    DayCase{"NoSuchDay", "2026-02-29T00:00:00+00:00", std::nullopt},
                    DayCase{"MonthThirteen", "2026-13-01", std::nullopt},
                    DayCase{"CutShort", "2026-12-1", std::nullopt}, DayCase{"SignedYear", "+026-12-14", std::nullopt},
                    DayCase{"SignedDay", "2026-12--1", std::nullopt}, DayCase{"Slashes", "2026/12/14", std::nullopt},
                    DayCase{"Empty", "", std::nullopt}),
    [](const testing::TestParamInfo<DayCase>& info) { return std::string(info.param.name); });

#ifndef _WIN32
// In a zone of its own, a moment's parts and its texts agree to the second.
struct ZoneCase {
    const char* name;
    const char* zone;  // as TZ names it
    sys_seconds moment;
    LocalTime parts;
    std::string iso;
};

void PrintTo(const ZoneCase& c, std::ostream* out)
{
    *out << c.name;
}

class LocalTimeOfAMoment : public testing::TestWithParam<ZoneCase> {};

TEST_P(LocalTimeOfAMoment, GivesItsPartsAndTextsInTheLocalZone)
{
    const ZoneCase& c = GetParam();
    const char* before = std::getenv("TZ");
    const std::string saved = before != nullptr ? before : "";
    ASSERT_EQ(setenv("TZ", c.zone, 1), 0);
    tzset();
    const LocalTime t = localTime(c.moment);
    const std::string iso = isoTimestamp(c.moment);
    const std::string log = logTimestamp(c.moment);
    if (before != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();

    EXPECT_EQ(t.date, c.parts.date);
    EXPECT_EQ(t.time.to_duration(), c.parts.time.to_duration());
    EXPECT_EQ(t.utcOffset, c.parts.utcOffset);
    EXPECT_EQ(iso, c.iso);
    EXPECT_EQ(log, c.iso.substr(0, 10) + " " + c.iso.substr(11, 8));
}

INSTANTIATE_TEST_SUITE_P(
    Zones, LocalTimeOfAMoment,
    testing::Values(ZoneCase{"EastOfUtcPastMidnight",
                             "<+03>-3",
                             sys_days{Day{year{2026}, December, day{13}}} + hours{22} + minutes{3} + seconds{5},
                             {Day{year{2026}, December, day{14}}, hh_mm_ss<seconds>{hours{1} + minutes{3} + seconds{5}},
                              minutes{180}},
                             "2026-12-14T01:03:05+03:00"},
                    ZoneCase{"WestOfUtcBeforeMidnight",
                             "<-0330>3:30",
                             sys_days{Day{year{2026}, December, day{14}}} + hours{2} + minutes{3} + seconds{5},
                             {Day{year{2026}, December, day{13}},
                              hh_mm_ss<seconds>{hours{22} + minutes{33} + seconds{5}}, minutes{-210}},
                             "2026-12-13T22:33:05-03:30"}),
    [](const testing::TestParamInfo<ZoneCase>& info) { return std::string(info.param.name); });
#endif

}  // namespace
}  // namespace korv::records
