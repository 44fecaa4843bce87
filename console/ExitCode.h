#pragma once

#include "jobs/Facts.h"

namespace korv::console {

// The flasher's exit status, as its help text and the README list them.
enum class ExitCode : int {
    Updated = 0,         // also: identified (--identify), listed (--list), help shown
    TransferFailed = 1,  // a reply did not match, the device fell silent, the port went
                         // away, or the start command may not have left
    UsageError = 2,
    OpenFailed = 3,
    NotIdentified = 4,
    FinishedEarly = 5,  // the device declared the update finished before the last block
    OutputFailed = 6,   // standard output could not be written, in a run that otherwise succeeded
    WrongDevice = 7,    // a station: the device is a model the station does not take
    RecordFailed = 8,   // a station: a record could not be written, and its slot stopped
    Interrupted = 130,  // Ctrl-C or a termination signal, as shells count it
};

// The number the process exits with.
constexpr int statusOf(ExitCode code)
{
    return static_cast<int>(code);
}

// The exit status of a run that ended so.
ExitCode exitCodeOf(jobs::Outcome outcome);

}  // namespace korv::console
