#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace korv::records {

// A local day, as a station counts its day and names its records' months.
using Day = std::chrono::year_month_day;

// A moment as the machine's clock shows it, in its own time zone.
struct LocalTime {
    Day date;
    std::chrono::hh_mm_ss<std::chrono::seconds> time;  // since the local midnight
    std::chrono::minutes utcOffset{};                  // local time minus UTC
};

LocalTime localTime(std::chrono::system_clock::time_point when);
// The local day now.
Day today();

// Times for the result lines a production line keeps as its log.
// "2026-12-11 17:40:02"
std::string logTimestamp(std::chrono::system_clock::time_point when);
// "2026-12-11T17:40:02+01:00"
std::string isoTimestamp(std::chrono::system_clock::time_point when);
// "2026-12-11": a day as an isoTimestamp() begins.
std::string dayText(Day day);
// The day an isoTimestamp() (or any text beginning as one) was written on;
// none when it does not begin with a valid date.
std::optional<Day> dayOf(std::string_view isoTime);

}  // namespace korv::records
