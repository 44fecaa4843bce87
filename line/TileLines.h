#pragma once

// What the line window says about the station and each slot, in the user's
// language: the lines a tile and the top bar show, and, joined, the whole
// text a screen reader reads from each.

#include <string>
#include <vector>

#include "line/StationView.h"

namespace korv::line {

// Both window systems' faces show these words, so that a line reads the
// same on Windows and Linux.
struct TileLines {
    std::string name;
    std::string port;     // or that the slot's adapter is not plugged in; a failed device beside it
    std::string state;    // the state in words
    std::string detail;   // the device (and time), or what happened (and when)
    std::string label;    // the device's label, or what became of the code scanned for it
    std::string percent;  // while writing: "42 %", shown on the bar
    std::string advice;   // what to do
    std::string counts;

    // The lines that are not empty, each ending in '\n' but the last.
    std::string whole() const;
};

// key: the tile's number key (1 for the first); waiting: how many tiles wait
// for a label (labelsWanted), for the queue's words.
TileLines wordsFor(const Tile& tile, std::size_t key = 1, int waiting = 0);
int labelsWanted(const std::vector<Tile>& tiles);

struct BarLines {
    std::string station;
    std::string image;
    std::string sinceStart;
    std::string today;
    std::string people;  // the operator and the work order, where the station uses them
    std::string scan;    // the last scan that no tile shows
    std::string problem;

    std::string whole() const;
};

BarLines wordsFor(const StationView& view);

// What has been typed at the keyboard (the scanner) so far, for the bar;
// empty when nothing is. tooLong: more than a code may hold.
std::string typedText(const std::string& typed, bool tooLong);

// The question asked before closing interrupts the updates of those slots:
// which they are and what becomes of their devices.
std::string closeQuestion(const std::vector<std::string>& busySlots);

// The window's title, fixed but for the station's name.
std::string titleFor(const std::string& station);

}  // namespace korv::line
