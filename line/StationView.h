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

#include "jobs/ScanFacts.h"
#include "jobs/StandInStationId.h"
#include "jobs/Summary.h"
#include "records/RecordBook.h"
#include "station/Counts.h"

namespace korv::line {

// A slot's state, each shown in words and a colour of its own.
enum class TileState {
    Waiting,      // no device in the slot, or its adapter is not plugged in
    Identifying,  // a device is being asked who it is
    Labelling,    // the device is identified and waits for its label before it is written
    Writing,      // the image is being written: percent
    Updated,      // the device was updated: device, endedAt
    Failed,       // the device was not updated: failure, endedAt, device when it identified
    Stopped,      // the slot's record could not be written: it takes no more devices
};

// A slot's device's label, and what the last scan for the slot came to.
struct TileLabel {
    enum class State {
        None,      // no label asked for or scanned
        Wanted,    // Labelling: the device waits for its label
        Taken,     // code is the device's label, and goes into its record
        Repeated,  // code was updated before (earlier): a second scan of it writes
        Refused,   // code was not taken (refusal); the device still waits
        Dropped,   // code's device left before it was written
    };
    State state = State::None;
    std::string code;  // as scanned (UTF-8, untrusted)
    std::optional<records::EarlierUpdate> earlier;
    std::optional<jobs::ScanRefusal> refusal;
    // Wanted: the slot's place among those waiting, the oldest first; 1 is
    // the one the next scan goes to.
    int queue = 0;
    bool picked = false;  // the next label goes here, whatever waits longer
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
    TileLabel label;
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
    // The station file has no station_id and took none: the records carry a stand-in.
    std::optional<jobs::StandInStationId> standInId;

    bool empty() const { return records.empty() && !shareAway && !noSlotWorks && !standInId; }
};

struct StationView {
    std::string name;            // the station file's "station"
    std::string imageFile;       // the image file's name; empty for the built-in image
    std::string imageVersion;    // the built-in image's; a file tells none
    std::string imageSha256;     // in hex; a face shows its start
    std::string recordsFolder;   // where the records are kept
    std::string sharedFolder;    // where they are copied to; empty for none
    station::SlotCounts counts;  // every slot's together
    bool imagePinned = false;    // the station file names the image's checksum
    StationProblem problem;
    // Who works at the station, and on what.
    bool signInUsed = false;      // operators sign in here
    bool signInRequired = false;  // no device is taken while nobody is signed in
    std::string operatorName;     // signed in now (UTF-8, as scanned or typed); empty for nobody
    std::string workOrder;        // empty for none
    bool labelsUsed = false;      // labels are scanned here
    // The last scan that no tile shows: a refused code, a sign-in or out, a
    // work order. Replaced by the next one.
    std::optional<jobs::ScanOutcome> lastScan;
    std::vector<Tile> tiles;
};

}  // namespace korv::line
