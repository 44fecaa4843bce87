#pragma once

#include <string_view>

namespace korv::station {

// What an attempt's result counts as, decided here alone: in the run, in
// its face's figures and when the records are counted again after a restart.
enum class Verdict {
    Updated,  // the device took the image
    Failed,   // an attempt at an update that did not end with the image taken
    // A device only identified, or taken away before its label was
    // scanned: nothing was written, nothing failed.
    Neither,
};

// By the result's stable code, as results and records give it ("updated",
// "identified", "no-label", "wrong-device", ...). A code not known is a failure.
Verdict verdictOf(std::string_view resultCode);

}  // namespace korv::station
