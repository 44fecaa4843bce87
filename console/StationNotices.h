#pragma once

// What a station tells while it runs, besides each attempt's result: a
// record that could not be written, the shared folder away and back, no
// slot left that can take devices, a station file without its id. Worded once, for the console's notes and
// the line window's top bar and tiles.

#include <string>

#include "console/Reasons.h"
#include "jobs/StandInStationId.h"
#include "records/RecordBook.h"

namespace korv::console {

// The slot's record could not be written, and the slot has stopped.
std::string recordFailedNotice(const std::string& slot, const records::RecordFailure& failure);

// The shared folder cannot be written, or every record is copied there again.
std::string shareNotice(records::ShareState state, const std::string& shared, const std::string& recordsFolder,
                        const records::RecordFailure& failure);

// The station file has no station_id and could not be given one: the id
// its records carry instead, and how to keep it.
std::string standInIdNotice(const jobs::StandInStationId& standIn);

// Every slot has stopped.
std::string noSlotWorksNotice();

// A stopped slot's short words, for its tile.
JobWords stoppedSlotWords();

}  // namespace korv::console
