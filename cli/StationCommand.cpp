#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "cli/NewPortTiming.h"
#include "cli/RunContext.h"
#include "cli/StationPlaces.h"
#include "console/Console.h"
#include "console/ExitCode.h"
#include "console/LatencyWarning.h"
#include "console/LocalTime.h"
#include "console/PortBoard.h"
#include "console/PortBoardObserver.h"
#include "console/Reasons.h"
#include "console/ResultJson.h"
#include "console/ResultWriter.h"
#include "console/StationCounts.h"
#include "jobs/JobRunner.h"
#include "lang/Translate.h"
#include "ports/PortWatcher.h"
#include "records/RecordBook.h"
#include "station/Counts.h"

namespace korv::cli {
namespace {

using namespace std::chrono_literals;
using namespace console;
using jobs::JobRunner;
using jobs::PortTarget;
using jobs::Summary;
using lang::fill;
using lang::tr;
using Clock = std::chrono::steady_clock;

constexpr auto kSettle = kNewPortSettle;
constexpr auto kOpenRetries = kNewPortOpenRetries;
// A slot bound to a by-path link or a device path may change where no
// notification reaches (udev makes its links after the port's node): the
// slots are looked at this often as well.
constexpr auto kLookPeriod = 1s;

class StationRun {
public:
    StationRun(RunContext& context, const StationSetup& setup)
        : context_(context),
          setup_(setup),
          board_(stderr, errorRedraw() == Redraw::ControlSequences, terminalColumns(), context.jobs.image.size()),
          results_({context.out, context.log}, board_, context.options.json, true, context.utf8,
                   context.jobs.settings.identifyOnly),
          counts_(setup.station.slots.size())
    {
        countEarlier();
        setup_.book.onShareChange([this](records::ShareState state, const records::RecordFailure& failure) {
            std::lock_guard lock(notesMutex_);
            notes_.push_back(shareNote(state, failure));
        });
    }

    // The book outlives the run: its copy's thread must not reach a run that is gone.
    ~StationRun() { setup_.book.onShareChange({}); }
    StationRun(const StationRun&) = delete;
    StationRun& operator=(const StationRun&) = delete;

    int run();

private:
    struct SlotState {
        int row = 0;
        std::optional<Place> present;
        std::optional<Clock::time_point> due;
        std::optional<int> job;
        PortDetails details;       // the adapter's, when its job started
        bool showsResult = false;  // until the device is unplugged
        bool stopped = false;      // a record could not be written
    };

    void countEarlier();
    void look();
    void startDue(JobRunner& runner, Clock::time_point now);
    void start(JobRunner& runner, std::size_t index);
    void collect(JobRunner& runner, Clock::time_point until);
    void ended(std::size_t index, Summary summary);
    void tellNotes();
    std::string waitingText(std::size_t index) const;
    // The result that counts as updated: "identified" when only identifying.
    const char* successCode() const
    {
        return jobs::resultName(context_.jobs.settings.identifyOnly ? jobs::Outcome::Identified
                                                                    : jobs::Outcome::Updated);
    }
    std::string shareNote(records::ShareState state, const records::RecordFailure& failure) const;
    records::Record recordOf(std::size_t index, const Summary& summary) const;
    bool anySlotWorks() const;

    RunContext& context_;
    const StationSetup& setup_;
    PortBoard board_;
    ResultWriter results_;
    PortWatcher watcher_;
    station::Counts counts_;
    std::vector<SlotState> slots_;
    std::map<int, std::size_t> jobSlots_;  // job id → slot
    bool recordFailed_ = false;

    std::mutex notesMutex_;  // the share's notes come on its own thread
    std::deque<std::string> notes_;
};

std::string StationRun::shareNote(records::ShareState state, const records::RecordFailure& failure) const
{
    if (state == records::ShareState::Copied)
        return fill(tr("the shared folder %1 is back: every record is copied there"), {setup_.station.shared});
    return fill(tr("the shared folder %1 cannot be written (%2): the records are kept in %3 and copied there when "
                   "it is back"),
                {setup_.station.shared, recordFailureText(failure), setup_.station.records});
}

// The day's counts begin with what earlier runs of the day recorded.
void StationRun::countEarlier()
{
    const std::string today = localDate(std::chrono::system_clock::now());
    for (const records::RecordOutline& earlier : setup_.book.recordsOfDay(today)) {
        const auto& slots = setup_.station.slots;
        const auto slot = std::find_if(slots.begin(), slots.end(),
                                       [&earlier](const station::Slot& s) { return s.name == earlier.slot; });
        if (slot != slots.end())
            counts_.addEarlier(static_cast<std::size_t>(slot - slots.begin()), earlier.result == successCode(), today);
    }
}

std::string StationRun::waitingText(std::size_t index) const
{
    const SlotState& slot = slots_[index];
    const std::string counts = slotCountsText(counts_.slot(index, localDate(std::chrono::system_clock::now())));
    if (slot.stopped)
        return fill(tr("stopped: a record could not be written; %1"), {counts});
    return fill(tr("waiting for a device; %1"), {counts});
}

void StationRun::look()
{
    const std::vector<std::optional<Place>> now = findPlaces(setup_.station.slots);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        SlotState& slot = slots_[i];
        if (slot.present == now[i])
            continue;
        slot.present = now[i];
        slot.due.reset();
        if (slot.present)
            slot.due = Clock::now() + kSettle;
        // A result stays on the row until its device is taken away.
        if (!slot.present && !slot.job && slot.showsResult) {
            slot.showsResult = false;
            board_.relabel(slot.row, setup_.station.slots[i].name);
            board_.setStage(slot.row, waitingText(i));
        }
    }
}

void StationRun::startDue(JobRunner& runner, Clock::time_point now)
{
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        SlotState& slot = slots_[i];
        // A device still being handled in the slot is seen out first.
        if (!slot.due || *slot.due > now || slot.job || slot.stopped)
            continue;
        slot.due.reset();
        start(runner, i);
    }
}

void StationRun::start(JobRunner& runner, std::size_t index)
{
    SlotState& slot = slots_[index];
    const Place& place = *slot.present;
    const station::Slot& named = setup_.station.slots[index];
    const PortChoice choice = place.number ? PortChoice::ofNumber(*place.number) : PortChoice::ofDevice(place.path);
    const PortTarget target{choice, place.path, named.name};
    slot.details = describePort(place.path);
    const std::string where = named.name + ": " + portWhere(choice.name(), place.path);
    if (!context_.jobs.settings.identifyOnly) {
        if (const auto warning = latencyWarning(choice.name(), slot.details))
            results_.note(fill(tr("%1: warning: %2"), {where, *warning}));
    }
    board_.relabel(slot.row, where);
    slot.showsResult = false;
    const int id
        = runner.start(target, std::make_unique<PortBoardObserver>(board_, slot.row, context_.utf8), kOpenRetries);
    slot.job = id;
    jobSlots_[id] = index;
}

records::Record StationRun::recordOf(std::size_t index, const Summary& s) const
{
    const SlotState& slot = slots_[index];
    records::Record record;
    record.time = isoTimestamp(std::chrono::system_clock::now());
    record.station = setup_.station.name;
    record.slot = setup_.station.slots[index].name;
    record.port = s.port;
    record.path = s.path;
    record.usbId = slot.details.usbId;
    record.serialNumber = slot.details.serialNumber;
    record.socket = slot.details.socket;
    if (s.identity) {
        record.identity = s.identity->reply;
        record.model = s.identity->name;
        record.version = s.identity->version;
    }
    record.image = setup_.imageName;
    record.imageSha256 = context_.jobs.imageSha256;
    record.result = jobs::resultName(s.outcome);
    record.reason = reasonText(s, true);
    record.blocks = s.progress.blocks;
    record.seconds = std::chrono::duration<double>(s.elapsed).count();
    return record;
}

void StationRun::ended(std::size_t index, Summary summary)
{
    SlotState& slot = slots_[index];
    slot.job.reset();
    // An attempt that never opened its port reached no device: it leaves no record.
    const bool attempted = summary.stage != jobs::Stage::BeforeOpen;
    const bool succeeded
        = summary.outcome == (context_.jobs.settings.identifyOnly ? jobs::Outcome::Identified : jobs::Outcome::Updated);
    std::optional<records::RecordFailure> failure;
    if (attempted) {
        failure = setup_.book.write(recordOf(index, summary));
        counts_.add(index, succeeded, localDate(std::chrono::system_clock::now()));
    }
    const std::string word = resultWord(summary.outcome);
    results_.result(std::move(summary));
    if (failure) {
        // The slot's next device would go unrecorded: it takes none.
        slot.stopped = true;
        recordFailed_ = true;
        results_.note(fill(tr("%1: the record could not be written (%2); this slot takes no more devices until the "
                              "station is started again"),
                           {setup_.station.slots[index].name, recordFailureText(*failure)}));
    }
    slot.showsResult = slot.present.has_value();
    if (slot.showsResult)
        board_.setStage(slot.row,
                        word + "; " + slotCountsText(counts_.slot(index, localDate(std::chrono::system_clock::now()))));
    else {
        board_.relabel(slot.row, setup_.station.slots[index].name);
        board_.setStage(slot.row, waitingText(index));
    }
}

void StationRun::collect(JobRunner& runner, Clock::time_point until)
{
    for (JobRunner::Ended& done : runner.collect(until)) {
        const std::size_t index = jobSlots_.at(done.id);
        jobSlots_.erase(done.id);
        ended(index, std::move(done.summary));
    }
}

void StationRun::tellNotes()
{
    std::deque<std::string> notes;
    {
        std::lock_guard lock(notesMutex_);
        notes.swap(notes_);
    }
    for (const std::string& note : notes)
        results_.note(note);
}

bool StationRun::anySlotWorks() const
{
    return std::any_of(slots_.begin(), slots_.end(), [](const SlotState& slot) { return !slot.stopped || slot.job; });
}

int StationRun::run()
{
    {
        JobRunner runner(context_.jobs, [this] { watcher_.stop(); });

        if (!context_.imageLine.empty())
            results_.note(context_.imageLine);
        results_.note(stationText(setup_.station, watcher_.notifies()));
        slots_.resize(setup_.station.slots.size());
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            slots_[i].row = board_.add(setup_.station.slots[i].name);
            board_.setStage(slots_[i].row, waitingText(i));
        }
        look();

        Clock::time_point nextLook = Clock::now() + kLookPeriod;
        while (anySlotWorks()) {
            const Clock::time_point now = Clock::now();
            if (now >= nextLook) {
                look();
                nextLook = now + kLookPeriod;
            }
            startDue(runner, now);
            collect(runner, now);
            tellNotes();
            board_.redraw();
            Clock::time_point until = nextLook;
            if (runner.running() > 0)
                until = std::min(until, now + kRedrawPeriod);
            for (const SlotState& slot : slots_) {
                if (slot.due)
                    until = std::min(until, std::max(*slot.due, now + 10ms));
            }
            const PortWatcher::Wake wake = watcher_.waitForChange(until);
            if (wake == PortWatcher::Wake::Stopped)
                break;
            if (wake == PortWatcher::Wake::Changed)
                look();
        }
        if (!anySlotWorks())
            results_.note(tr("no slot can take devices: their records cannot be written"));
        // Stopped: every job has been interrupted; each ends, is recorded and reported.
        while (runner.running() > 0)
            collect(runner, Clock::now() + kRedrawPeriod);
        tellNotes();
    }

    board_.clear();
    results_.note(lang::trc("the watch", "stopped"));
    results_.summary(context_.jobs.imageSha256);
    const std::string today = localDate(std::chrono::system_clock::now());
    for (const std::string& line : countLines(setup_.station, counts_, today, context_.options.json))
        results_.line(line);
    tellNotes();
    int status = results_.status();
    if (recordFailed_)
        status = std::max(status, statusOf(ExitCode::RecordFailed));
    return status;
}

}  // namespace

int runStation(RunContext& context, const StationSetup& setup)
{
    StationRun run(context, setup);
    return run.run();
}

}  // namespace korv::cli
