#include "records/LocalTimeParts.h"

namespace korv::records {

std::tm localTimeOf(std::time_t seconds)
{
    std::tm t{};
    localtime_s(&t, &seconds);
    return t;
}

long utcOffsetMinutes(std::time_t seconds)
{
    std::tm local{};
    std::tm utc{};
    localtime_s(&local, &seconds);
    gmtime_s(&utc, &seconds);
    // The two broken-down times read as if both were UTC differ by the offset.
    utc.tm_isdst = 0;
    local.tm_isdst = 0;
    return static_cast<long>(_mkgmtime(&local) - _mkgmtime(&utc)) / 60;
}

}  // namespace korv::records
