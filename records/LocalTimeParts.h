#pragma once

#include <ctime>

namespace korv::records {

// The system's part of LocalTime: thread-safe conversions, which the C
// library spells differently on each system.
std::tm localTimeOf(std::time_t seconds);
// Local time minus UTC at that moment, in minutes.
long utcOffsetMinutes(std::time_t seconds);

}  // namespace korv::records
