#include "console/ExitCode.h"

namespace korv::console {

ExitCode exitCodeOf(jobs::Outcome outcome)
{
    using jobs::Outcome;
    switch (outcome) {
    case Outcome::Identified:
    case Outcome::Updated:
    case Outcome::Unlabelled:
        return ExitCode::Updated;
    case Outcome::FinishedEarly:
        return ExitCode::FinishedEarly;
    case Outcome::OpenFailed:
        return ExitCode::OpenFailed;
    case Outcome::NotIdentified:
        return ExitCode::NotIdentified;
    case Outcome::WrongDevice:
        return ExitCode::WrongDevice;
    case Outcome::StartUnconfirmed:
    case Outcome::TransferFailed:
        return ExitCode::TransferFailed;
    case Outcome::Interrupted:
        return ExitCode::Interrupted;
    }
    return ExitCode::TransferFailed;
}

}  // namespace korv::console
