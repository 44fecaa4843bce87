#pragma once

// What an update finds out, as the engine tells it and every face reads it:
// the device's identity, the progress, why a transfer failed, and how the
// run ended. Faces compile against these alone, not against the engine.

#include <cstddef>
#include <string>

#include "serial/SerialDevice.h"

namespace korv::jobs {

// The accepted identity reply, as the device sent it, and its words.
struct Identity {
    std::string reply;
    std::string name;     // the second word
    std::string version;  // the third word
};

struct Progress {
    int blocks = 0;         // acknowledged by the device
    std::size_t bytes = 0;  // in those blocks
    double seconds = 0;     // since the first block was sent
};

// Why a transfer failed: a reply that did not match, the device's silence,
// or the port going away.
struct TransferFailure {
    bool silent = false;
    bool portGone = false;
    SerialFailure goneCause;   // what the system said when the port went
    bool beforeStart = false;  // the reply came before the first block went out
    int block = 0;             // 1-based: the block whose reply failed; past the
                               // last when a reply after it was taken for an acknowledgement
    std::string replyHex;      // the reply's bytes in hex
    std::string expectedHex;   // the check value the reply should have carried
};

enum class Outcome {
    Identified,
    Updated,
    // The device sent its finished reply before the last block: the image
    // is incomplete, and the device was not told to start it.
    FinishedEarly,
    // Every block was acknowledged, but the start command may not have
    // reached the device: its write or the wait for it to leave failed.
    StartUnconfirmed,
    OpenFailed,
    NotIdentified,
    // The device identified as a model that is not accepted: nothing was
    // written to it.
    WrongDevice,
    TransferFailed,
    Interrupted,
    // The device left its slot while it waited for its label: nothing was
    // written to it.
    Unlabelled,
};

}  // namespace korv::jobs
