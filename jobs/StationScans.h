#pragma once

// What a station does with the codes it is given: a work order, an
// operator's badge or name, a device's label for the slot it is meant for.
// It keeps who is signed in, the work order, and each slot's label and
// place in the queue for labels; the station's run tells it what happens
// to the slots and carries out its answers. Used on the run's thread.

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "jobs/ScanFacts.h"
#include "records/RecordBook.h"
#include "station/Station.h"

namespace korv::jobs {

class StationScans {
public:
    using Clock = std::chrono::steady_clock;

    // updated: the labels recorded as updated before the run.
    StationScans(const station::Station& station, std::map<std::string, records::EarlierUpdate> updated);

    // What the run tells of a slot's device: a job starts on it; it is
    // identified and waits for its label; its job has ended, recorded.
    void started(std::size_t slot, Clock::time_point now);
    void waits(std::size_t slot, Clock::time_point now);
    void ended(std::size_t slot, const records::Record& recorded, bool updated);
    // The slot's device went away: a label it was given once, waiting for
    // its second scan, is dropped.
    std::optional<ScanOutcome> gone(std::size_t slot);

    // A code, or a pick of a slot. write: the slot whose device may now be
    // written, its label taken.
    struct Answer {
        ScanOutcome outcome;
        std::optional<std::size_t> write;
    };
    Answer code(const std::string& code, std::optional<std::size_t> slot);
    Answer pick(std::size_t slot);
    // The operator signs out: idle, when the time without any device has
    // run out, else by a scan.
    ScanOutcome signOut(bool idle);

    // Whether the slots take new devices: someone is signed in, when the
    // station requires it.
    bool takesDevices() const;
    bool signedIn() const { return !operator_.empty(); }
    // The slots whose devices take a label now, the one the next scan goes
    // to first: a picked one, else the longest waiting.
    std::vector<std::size_t> queue() const;
    std::optional<std::size_t> picked() const { return picked_; }
    const std::string& label(std::size_t slot) const { return slots_.at(slot).label; }
    const std::string& operatorName() const { return operator_; }
    const std::string& workOrder() const { return workOrder_; }

private:
    struct Slot {
        bool active = false;     // a job runs on its device
        bool labelling = false;  // its device waits for its label
        Clock::time_point since;
        std::string label;     // taken
        std::string repeated;  // updated before: taken at its second scan
    };

    bool takesLabel(std::size_t slot) const;
    bool signs(const std::string& code, ScanOutcome& outcome);
    Answer label(const std::string& code, std::optional<std::size_t> slot);

    const station::Station& station_;
    std::vector<Slot> slots_;
    std::map<std::string, records::EarlierUpdate> updated_;
    std::optional<std::size_t> picked_;
    std::string operator_;
    std::string workOrder_;
};

}  // namespace korv::jobs
