#pragma once

#include <cstddef>
#include <string>
#include <vector>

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

// How many devices each slot of a station updated and failed, since the
// program started and since midnight. Days are local dates, "2026-12-14",
// as the records' times begin; the day's counts start afresh when it changes.
class Counts {
public:
    explicit Counts(std::size_t slots);

    // An attempt in this run.
    void add(std::size_t slot, bool updated, const std::string& day);
    // An attempt of an earlier run, read back from the records: it counts
    // for its day only.
    void addEarlier(std::size_t slot, bool updated, const std::string& day);

    SlotCounts slot(std::size_t slot, const std::string& today) const;
    // Every slot's together.
    SlotCounts station(const std::string& today) const;

private:
    void moveTo(const std::string& day);

    std::vector<Count> sinceStart_;
    std::vector<Count> today_;
    std::string day_;  // the day today_ counts
};

}  // namespace korv::station
