#pragma once

// What the line window shows: the station at the top and a tile per slot.
// The engine keeps it up to date on its own thread; a face takes a copy
// (LineEngine::view()) and draws it. It holds facts, not words: states,
// the device's own bytes, a job's findings, times as times; the words are
// made from them in one place (line/TileLines) for every face. Names from
// the station file are UTF-8.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "jobs/Summary.h"
#include "records/RecordBook.h"
#include "station/Counts.h"

namespace korv::line {

// A slot's state, each shown in words and a colour of its own.
enum class TileState {
    Waiting,      // no device in the slot, or its adapter is not plugged in
    Identifying,  // a device is being asked who it is
    Writing,      // the image is being written: percent
    Updated,      // the device was updated: device, endedAt
    Failed,       // the device was not updated: failure, endedAt, device when it identified
    Stopped,      // the slot's record could not be written: it takes no more devices
};

struct Tile {
    std::string name;  // the slot's name, "Стенд 1"
    std::string port;  // "COM7", "/dev/ttyUSB0"; empty while its adapter is not plugged in
    TileState state = TileState::Waiting;
    int percent = 0;                                               // Writing: 0 to 100
    std::optional<jobs::Identity> device;                          // once identified, as the device sent it
    std::optional<jobs::Summary> failure;                          // Failed: what the job found
    std::optional<std::chrono::system_clock::time_point> endedAt;  // Updated and Failed
    station::SlotCounts counts;
};

// A slot whose record could not be written.
struct RecordNotice {
    std::string slot;
    records::RecordFailure failure;
};

// What is wrong with the whole station, shown at the top.
struct StationProblem {
    std::vector<RecordNotice> records;
    std::optional<records::RecordFailure> shareAway;  // the shared folder cannot be written, and why
    bool noSlotWorks = false;                         // every slot has stopped

    bool empty() const { return records.empty() && !shareAway && !noSlotWorks; }
};

struct StationView {
    std::string name;            // the station file's "station"
    std::string imageFile;       // the image file's name; empty for the built-in image
    std::string imageVersion;    // the built-in image's; a file tells none
    std::string imageSha256;     // in hex; a face shows its start
    std::string recordsFolder;   // where the records are kept
    std::string sharedFolder;    // where they are copied to; empty for none
    station::SlotCounts counts;  // every slot's together
    StationProblem problem;
    std::vector<Tile> tiles;
};

}  // namespace korv::line
