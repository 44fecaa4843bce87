#pragma once

// What the line window shows: the station at the top and a tile per slot.
// The engine keeps it up to date on its own thread; a face takes a copy
// (LineEngine::view()) and draws it. Every text here is UTF-8, in the
// user's language where it is worded for a person.

#include <string>
#include <vector>

#include "station/Counts.h"

namespace korv::line {

// A slot's state, each shown in words and a colour of its own.
enum class TileState {
    Waiting,      // no device in the slot, or its adapter is not plugged in
    Identifying,  // a device is being asked who it is
    Writing,      // the image is being written: percent
    Updated,      // the device was updated: device, endedAt
    Failed,       // the device was not updated: headline, advice, device when it identified
    Stopped,      // the slot's record could not be written: it takes no more devices
};

struct Tile {
    std::string name;  // the slot's name, "Стенд 1"
    std::string port;  // "COM7", "/dev/ttyUSB0"; empty while its adapter is not plugged in
    TileState state = TileState::Waiting;
    int percent = 0;       // Writing: 0 to 100
    std::string device;    // the device's model and version, "KV-12 8.6", once identified
    std::string endedAt;   // Updated and Failed: the local time the attempt ended, "14:05"
    std::string headline;  // Failed and Stopped: what happened, in a few words
    std::string advice;    // Failed and Stopped: what to do
    station::SlotCounts counts;
};

struct StationView {
    std::string name;       // the station file's "station"
    std::string imageName;  // the image's file name, or the built-in image's
    std::string imageVersion;
    std::string imageSha256;     // in hex; a face shows its start
    station::SlotCounts counts;  // every slot's together
    // A problem of the whole station, shown at the top: a record that
    // could not be written, the shared folder away. Empty when all is well.
    std::string problem;
    std::vector<Tile> tiles;
};

}  // namespace korv::line
