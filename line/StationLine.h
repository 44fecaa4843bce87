#pragma once

// The line window's engine over a station's run (jobs/StationRunner), on a
// thread of its own, its view kept under a lock.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "jobs/InterruptSource.h"
#include "jobs/StationRunner.h"
#include "jobs/StationStart.h"
#include "line/LineEngine.h"
#include "records/LocalTime.h"
#include "records/RecordBook.h"
#include "station/Station.h"

namespace korv::line {

// Passes stop() on to the jobs' runner as an interrupt.
class StopSwitch : public jobs::InterruptSource {
public:
    void watch(std::function<void()> onInterrupt) override;
    bool interrupted() const override;
    void pull();

private:
    mutable std::mutex mutex_;  // held through a call, so that watch({}) waits for it
    std::function<void()> onInterrupt_;
    bool pulled_ = false;
};

class StationLine : public LineEngine, private jobs::StationObserver {
public:
    explicit StationLine(jobs::ReadyStation ready);
    ~StationLine() override;
    StationLine(const StationLine&) = delete;
    StationLine& operator=(const StationLine&) = delete;

    // The local day the day's counts are counted for; the clock's by
    // default. Before start().
    void countDaysBy(std::function<records::Day()> today);

    void start(std::function<void()> changed) override;
    StationView view() const override;
    std::vector<std::string> busySlots() const override;
    void scan(std::string code, std::optional<std::size_t> slot) override;
    void pick(std::size_t slot) override;
    void stop() override;

private:
    class JobWatch;

    // The observer's calls, on the run's thread.
    void placeChanged(std::size_t slot, const std::optional<jobs::Place>& place) override;
    std::unique_ptr<jobs::PortJobObserver> starting(std::size_t slot, const jobs::PortTarget& target,
                                                    const PortDetails& details) override;
    void ended(std::size_t slot, jobs::AttemptEnd attempt) override;
    void cleared(std::size_t slot) override;
    void shareChanged(records::ShareState state, const records::RecordFailure& failure) override;
    void noSlotWorks() override;
    void looked() override;
    void labelling(std::size_t slot) override;
    void scanned(const jobs::ScanOutcome& outcome) override;

    // Changes the view under the lock and tells the face when it changed.
    void change(const std::function<void(StationView&)>& edit);
    void countsInto(StationView& view) const;
    void waitAgain(Tile& tile, std::size_t slot) const;
    // Who is signed in, the work order and the slots' places in the queue
    // for labels, as the run has them now; on the run's thread.
    void labelsInto(StationView& view) const;

    station::Station station_;
    jobs::ReadyImage image_;
    std::unique_ptr<records::RecordBook> book_;
    StopSwitch stopSwitch_;
    std::unique_ptr<jobs::StationRunner> runner_;

    mutable std::mutex mutex_;  // the view and what it is made of
    StationView view_;
    std::function<void()> changed_;        // set before the run's thread starts
    std::function<records::Day()> today_;  // likewise

    std::mutex stopMutex_;  // stop() from two threads at once joins once
    std::thread thread_;
};

}  // namespace korv::line
