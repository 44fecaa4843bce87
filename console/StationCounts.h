#pragma once

#include <string>
#include <vector>

#include "records/RecordBook.h"
#include "station/Counts.h"
#include "station/Station.h"

namespace korv::console {

// The words for a station's run: its slots, its counts, its records.

// "today 40 updated, 2 failed; since the start 12 updated, 1 failed"
std::string slotCountsText(const station::SlotCounts& counts);

// What the station watches, said once at its start: its name, its slots
// and where the records go.
std::string stationText(const station::Station& station, bool notified);

// Why a record could not be kept: "D:\records\Линия 2 2026-12.csv: No space left on device".
std::string recordFailureText(const records::RecordFailure& failure);

// The counts at the end: a line per slot and one for the station; with
// json, one JSON line with them all.
std::vector<std::string> countLines(const station::Station& station, const station::Counts& counts, station::Day today,
                                    bool json);

}  // namespace korv::console
