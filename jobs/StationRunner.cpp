#include "jobs/StationRunner.h"

#include <algorithm>

#include "jobs/NewPortTiming.h"
#include "records/LocalTime.h"

namespace korv::jobs {
namespace {

using namespace std::chrono_literals;

// A slot bound to a by-path link or a device path may change where no
// notification reaches (udev makes its links after the port's node): the
// slots are looked at this often as well.
constexpr auto kLookPeriod = 1s;

}  // namespace

StationRunner::StationRunner(JobsSetup jobs, StationRunSetup setup)
    : jobs_(std::move(jobs)),
      setup_(std::move(setup)),
      counts_(setup_.station.slots.size()),
      slots_(setup_.station.slots.size())
{
    countEarlier();
    setup_.book.onShareChange([this](records::ShareState state, const records::RecordFailure& failure) {
        std::lock_guard lock(notesMutex_);
        notes_.push_back({state, failure});
    });
}

StationRunner::~StationRunner()
{
    setup_.book.onShareChange({});
}

// The day's counts begin with what earlier runs of the day recorded.
void StationRunner::countEarlier()
{
    const records::Day day = records::today();
    const auto& slots = setup_.station.slots;
    for (const records::RecordOutline& earlier : setup_.book.recordsOfDay(day)) {
        const auto slot = std::find_if(slots.begin(), slots.end(),
                                       [&earlier](const station::Slot& s) { return s.name == earlier.slot; });
        if (slot != slots.end())
            counts_.addEarlier(static_cast<std::size_t>(slot - slots.begin()), station::verdictOf(earlier.result), day);
    }
}

void StationRunner::look(StationObserver& observer)
{
    const std::vector<std::optional<Place>> now = findPlaces(setup_.station.slots);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        SlotState& slot = slots_[i];
        if (slot.present == now[i])
            continue;
        slot.present = now[i];
        slot.due.reset();
        if (slot.present)
            slot.due = Clock::now() + kNewPortSettle;
        observer.placeChanged(i, slot.present);
        // A result stays until its device is taken away.
        if (!slot.present && !slot.job && slot.showsResult) {
            slot.showsResult = false;
            observer.cleared(i);
        }
    }
}

void StationRunner::startDue(JobRunner& runner, StationObserver& observer, Clock::time_point now)
{
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        SlotState& slot = slots_[i];
        // A device still being handled in the slot is seen out first.
        if (!slot.due || *slot.due > now || slot.job || slot.stopped)
            continue;
        slot.due.reset();
        start(runner, observer, i);
    }
}

void StationRunner::start(JobRunner& runner, StationObserver& observer, std::size_t index)
{
    SlotState& slot = slots_[index];
    const Place& place = *slot.present;
    const PortChoice choice = place.number ? PortChoice::ofNumber(*place.number) : PortChoice::ofDevice(place.path);
    const PortTarget target{choice, place.path, setup_.station.slots[index].name};
    slot.details = describePort(place.path);
    slot.showsResult = false;
    std::unique_ptr<PortJobObserver> jobObserver = observer.starting(index, target, slot.details);
    const int id = runner.start(target, std::move(jobObserver), kNewPortOpenRetries);
    slot.job = id;
    jobSlots_[id] = index;
}

records::Record StationRunner::recordOf(std::size_t index, const Summary& s) const
{
    const SlotState& slot = slots_[index];
    records::Record record;
    record.time = records::isoTimestamp(std::chrono::system_clock::now());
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
    record.imageSha256 = jobs_.imageSha256;
    record.result = resultName(s.outcome);
    if (setup_.reason)
        record.reason = setup_.reason(s);
    record.blocks = s.progress.blocks;
    record.seconds = std::chrono::duration<double>(s.elapsed).count();
    return record;
}

void StationRunner::ended(StationObserver& observer, std::size_t index, Summary summary)
{
    SlotState& slot = slots_[index];
    slot.job.reset();
    AttemptEnd attempt;
    attempt.attempted = summary.stage != Stage::BeforeOpen;
    attempt.verdict = verdictOf(summary.outcome);
    if (attempt.attempted) {
        attempt.recordFailure = setup_.book.write(recordOf(index, summary));
        counts_.add(index, attempt.verdict, records::today());
    }
    if (attempt.recordFailure) {
        // The slot's next device would go unrecorded: it takes none.
        slot.stopped = true;
        recordFailed_ = true;
    }
    slot.showsResult = slot.present.has_value();
    attempt.deviceThere = slot.showsResult;
    attempt.summary = std::move(summary);
    observer.ended(index, std::move(attempt));
}

void StationRunner::collect(JobRunner& runner, StationObserver& observer, Clock::time_point until)
{
    for (JobRunner::Ended& done : runner.collect(until)) {
        const std::size_t index = jobSlots_.at(done.id);
        jobSlots_.erase(done.id);
        ended(observer, index, std::move(done.summary));
    }
}

void StationRunner::tellShare(StationObserver& observer)
{
    std::deque<ShareNote> notes;
    {
        std::lock_guard lock(notesMutex_);
        notes.swap(notes_);
    }
    for (const ShareNote& note : notes)
        observer.shareChanged(note.state, note.failure);
}

bool StationRunner::anySlotWorks() const
{
    return std::any_of(slots_.begin(), slots_.end(), [](const SlotState& slot) { return !slot.stopped || slot.job; });
}

void StationRunner::run(StationObserver& observer)
{
    JobRunner runner(jobs_, [this] { watcher_.stop(); });
    look(observer);

    Clock::time_point nextLook = Clock::now() + kLookPeriod;
    while (anySlotWorks()) {
        const Clock::time_point now = Clock::now();
        if (now >= nextLook) {
            look(observer);
            nextLook = now + kLookPeriod;
        }
        startDue(runner, observer, now);
        collect(runner, observer, now);
        tellShare(observer);
        observer.looked();
        Clock::time_point until = nextLook;
        if (runner.running() > 0)
            until = std::min(until, now + setup_.collectPeriod);
        for (const SlotState& slot : slots_) {
            if (slot.due)
                until = std::min(until, std::max(*slot.due, now + 10ms));
        }
        const PortWatcher::Wake wake = watcher_.waitForChange(until);
        if (wake == PortWatcher::Wake::Stopped)
            break;
        if (wake == PortWatcher::Wake::Changed)
            look(observer);
    }
    if (!anySlotWorks())
        observer.noSlotWorks();
    // Stopped: every job has been interrupted; each ends, is recorded and told.
    while (runner.running() > 0)
        collect(runner, observer, Clock::now() + setup_.collectPeriod);
    tellShare(observer);
}

}  // namespace korv::jobs
