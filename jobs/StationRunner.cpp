#include "jobs/StationRunner.h"

#include <algorithm>

#include "host/Uuid.h"
#include "jobs/NewPortTiming.h"
#include "jobs/StationPlaces.h"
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
      watch_({kNewPortSettle, kLookPeriod}, [this] { return findPlaces(setup_.station.slots); }),
      counts_(setup_.station.slots.size()),
      slots_(setup_.station.slots.size()),
      desk_(setup_.station,
            setup_.station.labels == station::LabelRule::Off ? std::map<std::string, records::EarlierUpdate>{}
                                                             : setup_.book.updatedLabels()),
      idleSince_(Clock::now())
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

void StationRunner::tell(StationObserver& observer, const std::vector<PortWatch::Change>& changes)
{
    for (const PortWatch::Change& change : changes) {
        const auto index = static_cast<std::size_t>(change.key);
        SlotState& slot = slots_[index];
        slot.failedOpens = 0;
        observer.placeChanged(index, change.place);
        if (!change.place)
            dropLabel(observer, index);
        // A result stays until its device is taken away.
        if (!change.place && !slot.job && slot.showsResult) {
            slot.showsResult = false;
            observer.cleared(index);
        }
    }
}

// A device still being handled in the slot is seen out first; none is
// taken while the operator the station requires is not signed in.
bool StationRunner::mayStart(int index) const
{
    const SlotState& slot = slots_[static_cast<std::size_t>(index)];
    return !slot.job && !slot.stopped && desk_.takesDevices();
}

void StationRunner::start(JobRunner& runner, StationObserver& observer, std::size_t index)
{
    SlotState& slot = slots_[index];
    const Place& place = *watch_.placeOf(static_cast<int>(index));
    const PortChoice choice = place.number ? PortChoice::ofNumber(*place.number) : PortChoice::ofDevice(place.path);
    PortTarget target{choice, place.path, setup_.station.slots[index].name};
    slot.details = describePort(place.path);
    slot.device = place.device;
    // Made as the attempt begins, so that it names the attempt wherever a
    // record of it ends up.
    slot.attemptId = randomUuid();
    slot.showsResult = false;
    slot.labelling = false;
    slot.gate.reset();
    desk_.started(index, Clock::now());
    if (setup_.station.labels == station::LabelRule::Required) {
        // The job's thread wakes the run, which tells that the device waits.
        slot.gate = std::make_shared<LabelGate>([this] { watch_.wake(); });
        target.gate = slot.gate;
    }
    std::unique_ptr<PortJobObserver> jobObserver = observer.starting(index, target, slot.details);
    // A new port is given time to become usable; one opened again after a
    // pause is tried once.
    const auto retryOpenFor = slot.failedOpens == 0 ? kNewPortOpenRetries : std::chrono::milliseconds{};
    const int id = runner.start(target, std::move(jobObserver), retryOpenFor);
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
    // The device itself, as the system names it, not the link it was opened by.
    record.path = slot.device;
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
    record.label = desk_.label(index);
    record.operator_ = desk_.operatorName();
    record.workOrder = desk_.workOrder();
    record.attemptId = slot.attemptId;
    record.stationId = setup_.station.stationId;
    return record;
}

void StationRunner::ended(StationObserver& observer, std::size_t index, Summary summary)
{
    SlotState& slot = slots_[index];
    slot.job.reset();
    slot.gate.reset();
    slot.labelling = false;
    AttemptEnd attempt;
    attempt.attempted = summary.stage != Stage::BeforeOpen;
    attempt.verdict = verdictOf(summary.outcome);
    if (attempt.attempted) {
        const records::Record record = recordOf(index, summary);
        attempt.recordFailure = setup_.book.write(record);
        counts_.add(index, attempt.verdict, records::today());
        desk_.ended(index, record, !attempt.recordFailure && attempt.verdict == station::Verdict::Updated);
    } else {
        desk_.ended(index, {}, false);
    }
    if (attempt.recordFailure) {
        // The slot's next device would go unrecorded: it takes none.
        slot.stopped = true;
        recordFailed_ = true;
    }
    slot.showsResult = watch_.placeOf(static_cast<int>(index)) != nullptr;
    const bool openFailed = summary.outcome == Outcome::OpenFailed;
    attempt.repeated = openFailed && slot.failedOpens > 0;
    // A port still there that did not open is tried again, while it stays.
    if (openFailed && slot.showsResult) {
        ++slot.failedOpens;
        watch_.dueAgain(static_cast<int>(index), Clock::now() + reopenPause(slot.failedOpens));
    } else if (!openFailed) {
        slot.failedOpens = 0;
    }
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
    JobRunner runner(jobs_, [this] { watch_.stop(); });
    const auto mayStart = [this](int index) { return this->mayStart(index); };
    tell(observer, watch_.look(Clock::now()));

    while (anySlotWorks()) {
        const Clock::time_point now = Clock::now();
        takeScans(observer);
        for (const int index : watch_.takeDue(now, mayStart))
            start(runner, observer, static_cast<std::size_t>(index));
        collect(runner, observer, now);
        noticeLabelling(observer, now);
        tellShare(observer);
        observer.looked();
        NextWake wake(now);
        if (runner.running() > 0)
            wake.after(setup_.collectPeriod);
        if (const auto due = signOutDue(now); due && *due <= now)
            observer.scanned(desk_.signOut(true));
        else if (due)
            wake.at(*due);
        const std::optional<std::vector<PortWatch::Change>> changes = watch_.wait(wake, mayStart);
        if (!changes)
            break;
        tell(observer, *changes);
    }
    if (!anySlotWorks())
        observer.noSlotWorks();
    // Stopped: every job has been interrupted; each ends, is recorded and told.
    while (runner.running() > 0)
        collect(runner, observer, Clock::now() + setup_.collectPeriod);
    tellShare(observer);
}

void StationRunner::scan(std::string code, std::optional<std::size_t> slot)
{
    {
        std::lock_guard lock(scansMutex_);
        scans_.push_back({std::move(code), slot, false});
    }
    watch_.wake();
}

void StationRunner::pick(std::size_t slot)
{
    {
        std::lock_guard lock(scansMutex_);
        scans_.push_back({{}, slot, true});
    }
    watch_.wake();
}

// Told once, when the job's thread has begun to wait at the gate.
void StationRunner::noticeLabelling(StationObserver& observer, Clock::time_point now)
{
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        SlotState& slot = slots_[i];
        if (slot.gate && !slot.labelling && slot.gate->waiting()) {
            slot.labelling = true;
            desk_.waits(i, now);
            observer.labelling(i);
        }
    }
}

void StationRunner::takeScans(StationObserver& observer)
{
    std::deque<Scan> scans;
    {
        std::lock_guard lock(scansMutex_);
        scans.swap(scans_);
    }
    for (const Scan& scan : scans) {
        const StationScans::Answer answer = scan.pick ? desk_.pick(*scan.slot) : desk_.code(scan.code, scan.slot);
        if (answer.write && slots_[*answer.write].gate)
            slots_[*answer.write].gate->letWrite();
        observer.scanned(answer.outcome);
    }
}

// Once no device has been in any slot for the station's time, the
// operator is signed out: when that is, while someone is signed in.
std::optional<StationRunner::Clock::time_point> StationRunner::signOutDue(Clock::time_point now)
{
    const auto timeout = setup_.station.operatorTimeout;
    if (!desk_.signedIn() || timeout.count() <= 0)
        return std::nullopt;
    const bool anyDevice
        = std::any_of(slots_.begin(), slots_.end(), [](const SlotState& s) { return s.job || s.showsResult; });
    if (anyDevice)
        idleSince_ = now;
    return idleSince_ + timeout;
}

// The slot's device went away: one waiting for its label is let go.
void StationRunner::dropLabel(StationObserver& observer, std::size_t index)
{
    SlotState& slot = slots_[index];
    if (slot.gate)
        slot.gate->drop();
    slot.labelling = false;
    if (const std::optional<ScanOutcome> dropped = desk_.gone(index))
        observer.scanned(*dropped);
}

}  // namespace korv::jobs
