/*
 * Runs a StationRunner on a thread of its own and shows its work as a StationView. The runner
 * calls the observer methods on that thread, and each one edits the view through change(), which
 * holds mutex_ during the edit and calls the face's callback after releasing it. Faces take copies
 * through view() and busySlots(), while scan() and pick() go straight to the runner. stop() pulls
 * the StopSwitch and joins the thread. JobWatch reports one job's stages onto its slot's tile.
 */
#include "line/StationLine.h"

#include <algorithm>
#include <chrono>

#include "console/Reasons.h"
#include "records/LocalTime.h"
#include "serial/PortChoice.h"

namespace korv::line {
namespace {

std::string portName(const jobs::Place& place)
{
    // A port known by number is named as PortChoice names it; any other port is named by its path.
    return place.number ? PortChoice::ofNumber(*place.number).name() : place.path;
}

bool busy(TileState state)
{
    // These are the states in which a device in the slot is being worked on.
    return state == TileState::Identifying || state == TileState::Labelling || state == TileState::Writing;
}

}  // namespace

void StopSwitch::watch(std::function<void()> onInterrupt)
{
    std::lock_guard lock(mutex_);
    onInterrupt_ = std::move(onInterrupt);
}

bool StopSwitch::interrupted() const
{
    std::lock_guard lock(mutex_);
    return pulled_;
}

void StopSwitch::pull()
{
    std::lock_guard lock(mutex_);
    pulled_ = true;
    // The callback runs while mutex_ is held, so it must not call back into this switch.
    if (onInterrupt_)
        onInterrupt_();
}

// A job's stages on its slot's tile, told on the job's thread.
class StationLine::JobWatch : public jobs::PortJobObserver {
public:
    // quiet: the port is tried again after it did not open, and the tile
    // keeps saying so until the job comes to something.
    JobWatch(StationLine& line, std::size_t slot, bool quiet) : line_(line), slot_(slot), quiet_(quiet) {}

    void opening() override
    {
        // On a reopen the tile keeps showing that the port did not open, instead of going to
        // Identifying.
        if (quiet_)
            return;
        line_.change([this](StationView& view) { view.tiles[slot_].state = TileState::Identifying; });
    }
    void identified(const jobs::Identity& identity) override
    {
        // The reference capture is sound because change() runs the edit before it returns.
        line_.change([&](StationView& view) { view.tiles[slot_].device = identity; });
    }
    void writing() override
    {
        line_.change([this](StationView& view) {
            view.tiles[slot_].state = TileState::Writing;
            view.tiles[slot_].percent = 0;
        });
    }
    void progressed(const jobs::Progress& progress) override
    {
        const std::size_t size = line_.image_.image.size();
        // For example, 1,000,000 of 2,000,000 bytes gives 50; the value is capped at 100, and an
        // empty image gives 0.
        const int percent = size == 0 ? 0 : static_cast<int>(std::min<std::size_t>(progress.bytes * 100 / size, 100));
        // A block is well under a percent: only a new percent is news.
        if (percent == shown_)
            return;
        shown_ = percent;
        line_.change([&](StationView& view) { view.tiles[slot_].percent = percent; });
    }

private:
    StationLine& line_;
    std::size_t slot_;
    bool quiet_;
    // This starts at 0, matching the 0 that writing() sets, so the first block below one percent
    // changes nothing.
    int shown_ = 0;
};

StationLine::StationLine(jobs::ReadyStation ready)
    : station_(std::move(ready.station)),
      image_(std::move(ready.image)),
      book_(std::move(ready.book)),
      today_(records::today)
{
    jobs::PortJobSettings settings;
    settings.acceptedModels = station_.models;
    runner_ = std::make_unique<jobs::StationRunner>(
        jobs::JobsSetup{image_.image, image_.sha256, settings, stopSwitch_, {}},
        jobs::StationRunSetup{station_, *book_, image_.recordName,
                              [](const jobs::Summary& summary) { return console::reasonText(summary, true); }});
    view_.name = station_.name;
    // An empty path means the built-in image, which has no file name to show.
    view_.imageFile = image_.path.empty() ? std::string() : image_.recordName;
    view_.imageVersion = image_.version;
    view_.imageSha256 = image_.sha256;
    view_.recordsFolder = station_.records;
    view_.sharedFolder = station_.shared;
    view_.imagePinned = !station_.imageSha256.empty();
    view_.signInUsed = station_.operatorRule != station::SignIn::Off;
    view_.signInRequired = station_.operatorRule == station::SignIn::Required;
    view_.labelsUsed = station_.labels != station::LabelRule::Off;
    view_.workOrder = station_.workOrder;
    view_.problem.standInId = std::move(ready.standInId);
    for (const station::Slot& slot : station_.slots) {
        Tile tile;
        tile.name = slot.name;
        view_.tiles.push_back(tile);
    }
    // This runs after runner_ and today_ are set, since countsInto() reads both of them.
    countsInto(view_);
}

StationLine::~StationLine()
{
    // The run's thread is joined here, before the members it uses are destroyed.
    stop();
}

void StationLine::countDaysBy(std::function<records::Day()> today)
{
    today_ = std::move(today);
}

void StationLine::start(std::function<void()> changed)
{
    std::lock_guard stopLock(stopMutex_);
    // A second start() is ignored, and the first callback stays.
    if (thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        // changed_ is set before the thread exists, so the run's thread always sees it.
        changed_ = std::move(changed);
    }
    thread_ = std::thread([this] { runner_->run(*this); });
}

void StationLine::stop()
{
    std::lock_guard stopLock(stopMutex_);
    // Pulling before the join lets run() return; stopMutex_ makes a second caller wait rather than
    // join the same thread twice.
    stopSwitch_.pull();
    if (thread_.joinable())
        thread_.join();
}

StationView StationLine::view() const
{
    std::lock_guard lock(mutex_);
    return view_;
}

std::vector<std::string> StationLine::busySlots() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const Tile& tile : view_.tiles) {
        if (busy(tile.state))
            names.push_back(tile.name);
    }
    return names;
}

void StationLine::scan(std::string code, std::optional<std::size_t> slot)
{
    runner_->scan(std::move(code), slot);
}

void StationLine::pick(std::size_t slot)
{
    runner_->pick(slot);
}

void StationLine::change(const std::function<void(StationView&)>& edit)
{
    std::function<void()> changed;
    {
        std::lock_guard lock(mutex_);
        // The edit happens under the lock, and only a copy of the callback is taken out.
        edit(view_);
        changed = changed_;
    }
    // Outside the lock: a face that takes a view at once must find it free.
    if (changed)
        changed();
}

void StationLine::countsInto(StationView& view) const
{
    // The day is read once, so every slot and the station are counted for the same day.
    const records::Day day = today_();
    for (std::size_t i = 0; i < view.tiles.size(); ++i)
        view.tiles[i].counts = runner_->counts().slot(i, day);
    view.counts = runner_->counts().station(day);
}

void StationLine::waitAgain(Tile& tile, std::size_t slot) const
{
    // The port and counts are saved first, because the reset below clears them.
    const std::string port = tile.port;
    const station::SlotCounts counts = tile.counts;
    tile = Tile{};
    tile.name = station_.slots[slot].name;
    tile.port = port;
    tile.counts = counts;
    // A slot the runner has stopped shows Stopped rather than Waiting.
    if (runner_->stopped(slot))
        tile.state = TileState::Stopped;
}

void StationLine::placeChanged(std::size_t slot, const std::optional<jobs::Place>& place)
{
    change([&](StationView& view) {
        Tile& tile = view.tiles[slot];
        // No place means the adapter is unplugged, which an empty port shows.
        tile.port = place ? portName(*place) : std::string();
        // A result whose device had gone when it ended stays until the next one comes.
        if (place && (tile.state == TileState::Updated || tile.state == TileState::Failed))
            waitAgain(tile, slot);
    });
}

std::unique_ptr<jobs::PortJobObserver> StationLine::starting(std::size_t slot, const jobs::PortTarget& target,
                                                             const PortDetails& /*details*/)
{
    const bool quiet = runner_->reopening(slot);
    if (!quiet) {
        change([&](StationView& view) {
            Tile& tile = view.tiles[slot];
            // The previous result is cleared before the new job's port and state are shown.
            waitAgain(tile, slot);
            tile.port = target.choice.name();
            tile.state = TileState::Identifying;
        });
    }
    return std::make_unique<JobWatch>(*this, slot, quiet);
}

void StationLine::ended(std::size_t slot, jobs::AttemptEnd attempt)
{
    // A repeated attempt leaves the tile as it was.
    if (attempt.repeated)
        return;
    const jobs::Summary& summary = attempt.summary;
    change([&](StationView& view) {
        Tile& tile = view.tiles[slot];
        tile.percent = 0;
        if (summary.identity)
            tile.device = summary.identity;
        tile.endedAt = std::chrono::system_clock::now();
        // A record failure outweighs the job's outcome: the slot is stopped and the station's top
        // lists it.
        if (attempt.recordFailure) {
            view.problem.records.push_back({station_.slots[slot].name, *attempt.recordFailure});
            tile.state = TileState::Stopped;
        } else if (!attempt.attempted && summary.outcome == jobs::Outcome::Interrupted) {
            // Stopped before its port was opened: no device was touched.
            waitAgain(tile, slot);
        } else if (summary.outcome == jobs::Outcome::Unlabelled) {
            // Taken away before its label came: the slot waits, saying what
            // became of a label scanned for it.
            const TileLabel label = tile.label;
            waitAgain(tile, slot);
            if (label.state == TileLabel::State::Dropped)
                tile.label = label;
        } else if (attempt.verdict != station::Verdict::Failed) {
            tile.state = TileState::Updated;
            tile.percent = 100;
        } else {
            tile.state = TileState::Failed;
            tile.failure = summary;
        }
        // An ended job can change the day's counts and the label queue, so both are read again.
        countsInto(view);
        labelsInto(view);
    });
}

void StationLine::cleared(std::size_t slot)
{
    change([&](StationView& view) { waitAgain(view.tiles[slot], slot); });
}

void StationLine::shareChanged(records::ShareState state, const records::RecordFailure& failure)
{
    change([&](StationView& view) {
        if (state == records::ShareState::Away)
            view.problem.shareAway = failure;
        else
            view.problem.shareAway.reset();
    });
}

void StationLine::noSlotWorks()
{
    // This flag is set here and cleared nowhere in this class.
    change([](StationView& view) { view.problem.noSlotWorks = true; });
}

void StationLine::looked()
{
    // The day's counts start afresh at midnight: every slot's is zero when
    // the station's is.
    const station::SlotCounts now = runner_->counts().station(today_());
    // Only the station's total is compared; the lock is held just for the comparison, so an
    // unchanged day costs no edit and no callback.
    bool same = true;
    {
        std::lock_guard lock(mutex_);
        same = now == view_.counts;
    }
    if (!same)
        change([&](StationView& view) { countsInto(view); });
}

void StationLine::labelsInto(StationView& view) const
{
    // Positions count from 1: with the queue {2, 0}, slot 2 gets 1, slot 0 gets 2 and slot 1 gets
    // 0.
    const std::vector<std::size_t> queue = runner_->labelQueue();
    for (std::size_t i = 0; i < view.tiles.size(); ++i) {
        TileLabel& label = view.tiles[i].label;
        const auto place = std::find(queue.begin(), queue.end(), i);
        label.queue = place == queue.end() ? 0 : static_cast<int>(place - queue.begin()) + 1;
        label.picked = runner_->picked() == i;
    }
    view.operatorName = runner_->operatorName();
    view.workOrder = runner_->workOrder();
}

void StationLine::labelling(std::size_t slot)
{
    change([&](StationView& view) {
        Tile& tile = view.tiles[slot];
        tile.state = TileState::Labelling;
        // Whatever the slot's previous label showed is cleared before the new device asks for one.
        tile.label = TileLabel{};
        tile.label.state = TileLabel::State::Wanted;
        labelsInto(view);
    });
}

void StationLine::scanned(const jobs::ScanOutcome& outcome)
{
    using Kind = jobs::ScanOutcome::Kind;
    change([&](StationView& view) {
        // A slot named that is none, or holds no device that could take a
        // label, is told at the top: its tile has nothing to do with it.
        const bool onTile = outcome.slot && *outcome.slot < view.tiles.size()
            && outcome.refusal != jobs::ScanRefusal::SlotNotWaiting && outcome.refusal != jobs::ScanRefusal::NoSuchSlot;
        // A nullptr here sends a label outcome that has no tile on to lastScan below.
        TileLabel* label = onTile ? &view.tiles[*outcome.slot].label : nullptr;
        switch (outcome.kind) {
        case Kind::LabelTaken:
        case Kind::LabelRepeated:
        case Kind::LabelRefused:
        case Kind::LabelDropped:
            if (label == nullptr)
                break;
            label->code = outcome.code;
            label->earlier = outcome.earlier;
            label->refusal = outcome.refusal;
            label->state = outcome.kind == Kind::LabelTaken ? TileLabel::State::Taken
                : outcome.kind == Kind::LabelRepeated       ? TileLabel::State::Repeated
                : outcome.kind == Kind::LabelRefused        ? TileLabel::State::Refused
                                                            : TileLabel::State::Dropped;
            labelsInto(view);
            return;
        // A pick shows only as the picked mark on the tiles, so lastScan is left as it was.
        case Kind::Picked:
            labelsInto(view);
            return;
        case Kind::SignedIn:
        case Kind::SignedOut:
        case Kind::WorkOrder:
        case Kind::Refused:
            break;
        }
        // Sign-ins, work orders, refusals and label outcomes without a tile replace the last scan
        // shown at the top.
        view.lastScan = outcome;
        labelsInto(view);
    });
}

}  // namespace korv::line
