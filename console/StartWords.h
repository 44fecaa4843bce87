#pragma once

// Why a run or a station cannot start, worded once for the flasher and the
// line window.

#include <string>
#include <vector>

#include "console/ExitCode.h"
#include "jobs/StationStart.h"

namespace korv::console {

// A line each, in the user's language: every mistake of a station file
// with its line, or the one thing that stops the start.
std::vector<std::string> refusalLines(const jobs::StartRefusal& refusal);

// The flasher's exit status for it.
ExitCode refusalExit(const jobs::StartRefusal& refusal);

}  // namespace korv::console
