#pragma once

// A production line's station run, for every face that shows one (the
// flasher's console, the line window): its slots watched, each new device
// handled by a job, each attempt recorded and counted. It holds no words:
// what happens is told to a StationObserver, which words it.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "jobs/JobRunner.h"
#include "jobs/LabelGate.h"
#include "jobs/PortJob.h"
#include "jobs/PortWatch.h"
#include "jobs/ScanFacts.h"
#include "jobs/StationScans.h"
#include "jobs/Summary.h"
#include "ports/PortDetails.h"
#include "records/RecordBook.h"
#include "station/Counts.h"
#include "station/Station.h"

namespace korv::jobs {

// An attempt at a slot's device that has ended.
struct AttemptEnd {
    Summary summary;
    // It reached a device, so it was recorded and counted; one that never
    // opened its port leaves no record.
    bool attempted = false;
    // What it counts as; an identified device, when only identifying, is
    // no failure.
    station::Verdict verdict = station::Verdict::Failed;
    // Its record could not be written: the slot now takes no more devices.
    std::optional<records::RecordFailure> recordFailure;
    // The device is still in the slot: its result stays until it is taken away.
    bool deviceThere = false;
    // A port that did not open failed to open again: its first failure was
    // told, so a face has nothing new to show or count.
    bool repeated = false;
};

// What a station run tells, on the run's own thread (the one in run())
// unless said otherwise. Slots are counted from 0 in the file's order.
class StationObserver {
public:
    virtual ~StationObserver() = default;
    // The slot's adapter was found at place, or is gone (none).
    virtual void placeChanged(std::size_t /*slot*/, const std::optional<Place>& /*place*/) {}
    // A job starts on the slot's device: returns what hears of it, on the job's thread.
    virtual std::unique_ptr<PortJobObserver> starting(std::size_t slot, const PortTarget& target,
                                                      const PortDetails& details)
        = 0;
    // The attempt has ended, and was recorded and counted when it reached a
    // device. A port that did not open is opened again while it stays (after
    // a pause that grows to 5 s): each such try starts and ends here too.
    virtual void ended(std::size_t slot, AttemptEnd attempt) = 0;
    // The slot's device is identified and waits for its label before it is
    // written (labelQueue() has changed).
    virtual void labelling(std::size_t /*slot*/) {}
    // A code given by scan() came to this.
    virtual void scanned(const ScanOutcome& /*outcome*/) {}
    // The device whose result the slot showed was taken away: the slot waits.
    virtual void cleared(std::size_t /*slot*/) {}
    // The shared folder went away or came back.
    virtual void shareChanged(records::ShareState /*state*/, const records::RecordFailure& /*failure*/) {}
    // No slot can take a device any more: the run ends.
    virtual void noSlotWorks() {}
    // Once each time the run has looked at its slots and jobs: a face may redraw.
    virtual void looked() {}
};

struct StationRunSetup {
    const station::Station& station;
    records::RecordBook& book;  // checked usable already
    std::string imageName;      // as the records give it
    // The record's reason for a failure, in words: the face's.
    std::function<std::string(const Summary&)> reason;
    // While jobs run, their ends are collected at least this often.
    std::chrono::milliseconds collectPeriod{100};
};

class StationRunner {
public:
    // Reads the day's earlier records into the counts and starts watching
    // for ports at once. The jobs' setup's interrupts end the run.
    StationRunner(JobsSetup jobs, StationRunSetup setup);
    // The book outlives the run: its copy's thread must not reach a run that is gone.
    ~StationRunner();
    StationRunner(const StationRunner&) = delete;
    StationRunner& operator=(const StationRunner&) = delete;

    // Runs until interrupted or until no slot can take devices; every job
    // has then ended and been recorded.
    void run(StationObserver& observer);
    // Any thread: a code scanned or typed (UTF-8, up to its Enter), for the
    // slot given (from 0) or for the one the station's rules send it to.
    // What it comes to is told to the observer.
    void scan(std::string code, std::optional<std::size_t> slot = {});
    // Any thread: the next label goes to this slot, when it waits for one.
    void pick(std::size_t slot);

    // The share's notes that came since the last look, told to observer.
    void tellShare(StationObserver& observer);

    // On the run's thread, or once run() has returned.
    const station::Counts& counts() const { return counts_; }
    bool stopped(std::size_t slot) const { return slots_[slot].stopped; }
    // The slot's port did not open last time: its next job tries it again,
    // which a face need not show until it comes to something.
    bool reopening(std::size_t slot) const { return slots_[slot].failedOpens > 0; }
    bool recordFailed() const { return recordFailed_; }
    // The slots whose devices wait for their labels, the one the next scan
    // goes to first (a picked one, else the longest waiting).
    std::vector<std::size_t> labelQueue() const { return desk_.queue(); }
    // The slot picked for the next label, while it waits for one.
    std::optional<std::size_t> picked() const { return desk_.picked(); }
    // The label scanned for the slot's present device; empty for none.
    const std::string& label(std::size_t slot) const { return desk_.label(slot); }
    // The operator signed in now (empty for nobody), and the work order.
    const std::string& operatorName() const { return desk_.operatorName(); }
    const std::string& workOrder() const { return desk_.workOrder(); }
    // Whether the system tells of new ports (otherwise they are looked for now and then).
    bool notifies() const { return watch_.notifies(); }

private:
    using Clock = std::chrono::steady_clock;
    struct SlotState {
        std::optional<int> job;
        PortDetails details;              // the adapter's, when its job started
        std::string device;               // what the job's port led to, when it started
        std::string attemptId;            // the UUID of the attempt its job makes
        int failedOpens = 0;              // in a row, at the present place
        bool showsResult = false;         // until the device is unplugged
        bool stopped = false;             // a record could not be written
        std::shared_ptr<LabelGate> gate;  // where its device waits for its label, when labels are required
        bool labelling = false;           // it waits there, and that was told
    };
    struct Scan {
        std::string code;
        std::optional<std::size_t> slot;
        bool pick = false;
    };

    void countEarlier();
    void tell(StationObserver& observer, const std::vector<PortWatch::Change>& changes);
    bool mayStart(int index) const;
    void start(JobRunner& runner, StationObserver& observer, std::size_t index);
    void collect(JobRunner& runner, StationObserver& observer, Clock::time_point until);
    void ended(StationObserver& observer, std::size_t index, Summary summary);
    records::Record recordOf(std::size_t index, const Summary& summary) const;
    bool anySlotWorks() const;
    // Labels, operators and work orders, on the run's thread.
    void noticeLabelling(StationObserver& observer, Clock::time_point now);
    void takeScans(StationObserver& observer);
    void dropLabel(StationObserver& observer, std::size_t index);
    std::optional<Clock::time_point> signOutDue(Clock::time_point now);

    JobsSetup jobs_;
    StationRunSetup setup_;
    PortWatch watch_;
    station::Counts counts_;
    std::vector<SlotState> slots_;
    std::map<int, std::size_t> jobSlots_;  // job id → slot
    bool recordFailed_ = false;

    struct ShareNote {
        records::ShareState state;
        records::RecordFailure failure;
    };
    std::mutex notesMutex_;  // the share's notes come on its own thread
    std::deque<ShareNote> notes_;

    StationScans desk_;
    Clock::time_point idleSince_;  // no device in any slot since; the time of the last look while one was
    std::mutex scansMutex_;        // scans come on any thread
    std::deque<Scan> scans_;
};

}  // namespace korv::jobs
