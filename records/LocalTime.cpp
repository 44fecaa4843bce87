#include "records/LocalTime.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "records/LocalTimeParts.h"

namespace korv::records {

using namespace std::chrono;

LocalTime localTime(system_clock::time_point when)
{
    const std::time_t seconds = system_clock::to_time_t(when);
    const std::tm t = localTimeOf(seconds);
    return {
        Day{year{t.tm_year + 1900}, month{static_cast<unsigned>(t.tm_mon + 1)}, day{static_cast<unsigned>(t.tm_mday)}},
        hh_mm_ss<std::chrono::seconds>(hours{t.tm_hour} + minutes{t.tm_min} + std::chrono::seconds{t.tm_sec}),
        minutes{utcOffsetMinutes(seconds)}};
}

Day today()
{
    return localTime(system_clock::now()).date;
}

std::string dayText(Day day)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),  // NOLINT(cert-err33-c): fits
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

std::string logTimestamp(system_clock::time_point when)
{
    const LocalTime t = localTime(when);
    char text[32];
    std::snprintf(text, sizeof text, " %02ld:%02ld:%02ld",  // NOLINT(cert-err33-c): fits
                  static_cast<long>(t.time.hours().count()), static_cast<long>(t.time.minutes().count()),
                  static_cast<long>(t.time.seconds().count()));
    return dayText(t.date) + text;
}

std::string isoTimestamp(system_clock::time_point when)
{
    const LocalTime t = localTime(when);
    const long offset = t.utcOffset.count();
    const long size = offset < 0 ? -offset : offset;
    char text[48];
    std::snprintf(text, sizeof text, "T%02ld:%02ld:%02ld%c%02ld:%02ld",  // NOLINT(cert-err33-c): fits
                  static_cast<long>(t.time.hours().count()), static_cast<long>(t.time.minutes().count()),
                  static_cast<long>(t.time.seconds().count()), offset < 0 ? '-' : '+', size / 60, size % 60);
    return dayText(t.date) + text;
}

std::optional<Day> dayOf(std::string_view isoTime)
{
    if (isoTime.size() < 10 || isoTime[4] != '-' || isoTime[7] != '-')
        return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t length) -> std::optional<int> {
        int value = 0;
        const char* begin = isoTime.data() + at;
        const auto [end, error] = std::from_chars(begin, begin + length, value);
        if (error != std::errc() || end != begin + length || *begin == '-' || *begin == '+')
            return std::nullopt;
        return value;
    };
    const auto y = number(0, 4);
    const auto m = number(5, 2);
    const auto d = number(8, 2);
    if (!y || !m || !d)
        return std::nullopt;
    const Day day{year{*y}, month{static_cast<unsigned>(*m)}, std::chrono::day{static_cast<unsigned>(*d)}};
    if (!day.ok())
        return std::nullopt;
    return day;
}

}  // namespace korv::records
