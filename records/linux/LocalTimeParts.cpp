/*
 * Local calendar parts of a time, and its UTC offset in minutes, both from localtime_r.
 */
#include "records/LocalTimeParts.h"

namespace korv::records {

std::tm localTimeOf(std::time_t seconds)
{
    std::tm t{};
    localtime_r(&seconds, &t);
    return t;
}

long utcOffsetMinutes(std::time_t seconds)
{
    const std::tm t = localTimeOf(seconds);
    // tm_gmtoff is in seconds east of UTC, so dividing by 60 gives minutes.
    return t.tm_gmtoff / 60;
}

}  // namespace korv::records
