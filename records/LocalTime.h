#pragma once

#include <chrono>
#include <string>

namespace korv::records {

// Times for the result lines a production line keeps as its log, in the
// machine's own time zone.
// "2026-12-11 17:40:02"
std::string logTimestamp(std::chrono::system_clock::time_point when);
// "2026-12-11T17:40:02+01:00"
std::string isoTimestamp(std::chrono::system_clock::time_point when);
// "2026-12-11": the local date, as an isoTimestamp() begins.
std::string localDate(std::chrono::system_clock::time_point when);

}  // namespace korv::records
