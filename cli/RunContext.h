#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/InterruptWatcher.h"
#include "cli/Options.h"
#include "console/StandardOutput.h"
#include "jobs/JobRunner.h"
#include "jobs/StandInStationId.h"
#include "records/RecordBook.h"
#include "station/Station.h"

namespace korv::cli {

// What every way of running the flasher starts from, once the options and
// the image have been found usable.
struct RunContext {
    const Options& options;
    console::StandardOutput& out;
    console::StandardOutput* log;  // none without --log
    std::string imageLine;         // "Image: ..., SHA-256 ...", said first, so a log tells what was written
    bool utf8 = true;              // whether device bytes in the texts may be UTF-8
    jobs::JobsSetup jobs;
};

// A station's run: what its file says, its records, and its image's name
// as the records give it.
struct StationSetup {
    const station::Station& station;
    records::RecordBook& book;
    std::string imageName;
    std::optional<jobs::StandInStationId> standInId;  // told once at the start
};

// A station's slots watched, each device updated and recorded, until
// interrupted: returns the exit status.
int runStation(RunContext& context, const StationSetup& setup);

// Adds a slot to the station file for each new port, until interrupted.
int runLearning(const std::string& stationFile, const std::string& image, console::StandardOutput& out,
                InterruptWatcher& interrupts);

// One port, its lines printed as the device answers: returns the exit status.
int runOnePort(RunContext& context, const jobs::PortTarget& target);

// Several ports at once, each on its own thread: returns the exit status.
int runManyPorts(RunContext& context, const std::vector<jobs::PortTarget>& targets);

// Waits for ports to appear and updates each new device, until interrupted.
int runWatch(RunContext& context);

}  // namespace korv::cli
