#include "console/LocalTimeParts.h"

namespace korv::console {

std::tm localTimeOf(std::time_t seconds)
{
    std::tm t{};
    localtime_r(&seconds, &t);
    return t;
}

long utcOffsetMinutes(std::time_t seconds)
{
    const std::tm t = localTimeOf(seconds);
    return t.tm_gmtoff / 60;
}

}  // namespace korv::console
