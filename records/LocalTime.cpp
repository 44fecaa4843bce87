#include "records/LocalTime.h"

#include <cstdio>
#include <ctime>

#include "records/LocalTimeParts.h"

namespace korv::records {

std::string logTimestamp(std::chrono::system_clock::time_point when)
{
    const std::tm t = localTimeOf(std::chrono::system_clock::to_time_t(when));
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d",  // NOLINT(cert-err33-c): fits
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string isoTimestamp(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    const std::tm t = localTimeOf(seconds);
    const long offset = utcOffsetMinutes(seconds);
    const long size = offset < 0 ? -offset : offset;
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",  // NOLINT(cert-err33-c): fits
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, offset < 0 ? '-' : '+',
                  size / 60, size % 60);
    return text;
}

std::string localDate(std::chrono::system_clock::time_point when)
{
    return isoTimestamp(when).substr(0, 10);
}

}  // namespace korv::records
