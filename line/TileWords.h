#pragma once

// The line window's own words: what a tile says when a device failed or its
// slot stopped, in a few words readable from a distance, and what the
// window says when it has no station to run. Longer reasons (the records',
// the console's) are console/Reasons'.

#include <string>

#include "jobs/Summary.h"

namespace korv::line {

struct TileWords {
    std::string headline;  // what happened
    std::string advice;    // what to do
};

// A failed attempt's words; empty for a success.
TileWords failureWords(const jobs::Summary& summary);

// A slot whose record could not be written.
TileWords stoppedWords();

// Without a station file: how to make one and start the window with it.
std::string noStationText();
// Given more than the station file.
std::string oneArgumentText();
// The station file named is not there (a Start-menu entry names one before
// it is made): how to make it there.
std::string missingStationText(const std::string& path);

}  // namespace korv::line
