#include "station/Verdict.h"

namespace korv::station {

Verdict verdictOf(std::string_view resultCode)
{
    if (resultCode == "updated")
        return Verdict::Updated;
    if (resultCode == "identified")
        return Verdict::Neither;
    return Verdict::Failed;
}

}  // namespace korv::station
