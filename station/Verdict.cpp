/*
 * Maps a result code to its verdict by exact, case-sensitive comparison.
 */
#include "station/Verdict.h"

namespace korv::station {

Verdict verdictOf(std::string_view resultCode)
{
    if (resultCode == "updated")
        return Verdict::Updated;
    if (resultCode == "identified" || resultCode == "no-label")
        return Verdict::Neither;
    // Every other code, "wrong-device" among them, counts as a failure.
    return Verdict::Failed;
}

}  // namespace korv::station
