#pragma once

// What becomes of a code that a station is given: a device's label scanned
// into its slot, an operator's badge or name, a work order. The engine
// decides and tells these facts; the faces word them (console/ScanWords).
// Codes are UTF-8, as scanned or typed, and untrusted.

#include <cstddef>
#include <optional>
#include <string>

#include "records/RecordBook.h"

namespace korv::jobs {

// Why a code was not taken.
enum class ScanRefusal {
    Empty,             // nothing before the Enter
    TooLong,           // over 128 bytes
    Control,           // it holds a control character
    NotUtf8,           // bytes that are no text
    NoMatch,           // a label that does not look like the station's labels
    NoSlotWaits,       // no slot waits for a label
    NoSuchSlot,        // the slot named is none of the station's
    SlotNotWaiting,    // the slot named holds no device that could take a label
    LabelInOtherSlot,  // the same label is on another slot's device now
    SignInFirst,       // the station takes no label before an operator signs in
};

// One scan's outcome.
struct ScanOutcome {
    enum class Kind {
        LabelTaken,     // slot's device carries code; its writing goes on
        LabelRepeated,  // code was updated before (earlier): a second scan of it writes
        LabelRefused,   // refusal, for slot (when one was meant)
        LabelDropped,   // code's device left slot before it was written
        Picked,         // slot takes the next label
        SignedIn,       // code: the operator, now signed in
        SignedOut,      // code: the operator who was signed in; idle: by time, else by a scan
        WorkOrder,      // code: the work order from now on
        Refused,        // refusal: the code went nowhere
    };
    Kind kind = Kind::Refused;
    std::string code;
    std::optional<std::size_t> slot;  // from 0, in the station file's order
    std::optional<ScanRefusal> refusal;
    std::optional<records::EarlierUpdate> earlier;  // LabelRepeated
    bool idle = false;                              // SignedOut
};

}  // namespace korv::jobs
