#pragma once

// How the line window starts: from the station file it is given, through
// the station's one start-up (jobs/StationStart), and what it says when it
// cannot.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "line/LineEngine.h"

namespace korv::line {

struct LineStart {
    std::unique_ptr<LineEngine> engine;  // not started yet; none when the station cannot run
    // Why it cannot: the file's mistakes, each with its line, or a records
    // folder that cannot be written; UTF-8, in the user's language, lines
    // separated by '\n'.
    std::string problem;
};

// stationFile: as the command line gives it; none without an argument, and
// then the problem says how to make a station file and start with it.
LineStart openLine(const std::optional<std::filesystem::path>& stationFile);

// Given more than the station file.
std::string oneArgumentText();

}  // namespace korv::line
