#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include "station/Verdict.h"

namespace korv::station {

struct Count {
    int updated = 0;
    int failed = 0;

    friend bool operator==(const Count&, const Count&) = default;
};

struct SlotCounts {
    Count sinceStart;
    Count today;  // since the last local midnight, earlier runs of the day included

    friend bool operator==(const SlotCounts&, const SlotCounts&) = default;
};

// A local day.
using Day = std::chrono::year_month_day;

// How many devices each slot of a station updated and failed, since the
// program started and since midnight; a device only identified counts as
// neither. The day's counts start afresh when the day moves on, and only
// then: a clock set back keeps counting the later day, whose attempts are
// already counted.
class Counts {
public:
    explicit Counts(std::size_t slots);

    // An attempt in this run.
    void add(std::size_t slot, Verdict verdict, Day day);
    // An attempt of an earlier run, read back from the records: it counts
    // for its day only.
    void addEarlier(std::size_t slot, Verdict verdict, Day day);

    SlotCounts slot(std::size_t slot, Day today) const;
    // Every slot's together.
    SlotCounts station(Day today) const;

private:
    void moveTo(Day day);

    std::vector<Count> sinceStart_;
    std::vector<Count> today_;
    std::optional<Day> day_;  // the day today_ counts
};

}  // namespace korv::station
