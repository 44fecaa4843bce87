#include "line/TileLines.h"

#include <cstdio>
#include <initializer_list>

#include "console/Reasons.h"
#include "console/ScanWords.h"
#include "console/StationNotices.h"
#include "lang/Translate.h"
#include "records/LocalTimeParts.h"
#include "text/Printable.h"

namespace korv::line {
namespace {

// The first digits of the image's SHA-256 tell one image from another at a
// glance; the records keep the whole.
constexpr std::size_t kShaDigits = 8;

using lang::fill;
using lang::tr;
using lang::trc;

std::string joined(std::initializer_list<const std::string*> lines)
{
    std::string all;
    for (const std::string* line : lines) {
        if (line->empty())
            continue;
        if (!all.empty())
            all += '\n';
        all += *line;
    }
    return all;
}

std::string number(int n)
{
    return std::to_string(n);
}

std::string stateWords(TileState state)
{
    switch (state) {
    case TileState::Waiting:
        return trc("slot state", "Waiting for a device");
    case TileState::Identifying:
        return trc("slot state", "Identifying the device");
    case TileState::Labelling:
        return {};  // the label wanted, in its queue's words
    case TileState::Writing:
        return trc("slot state", "Writing");
    case TileState::Updated:
        return trc("slot state", "Updated");
    case TileState::Failed:
        return trc("slot state", "Failed");
    case TileState::Stopped:
        return trc("slot state", "Slot stopped");
    }
    return {};
}

// "14:05": the local time an attempt ended.
std::string clockText(std::chrono::system_clock::time_point when)
{
    const std::tm t = records::localTimeOf(std::chrono::system_clock::to_time_t(when));
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", t.tm_hour, t.tm_min);  // NOLINT(cert-err33-c): fits
    return text;
}

// The device's model and version, "KV-12 8.6", as it named them.
std::string deviceText(const Tile& tile)
{
    return tile.device ? printable(tile.device->name, true) + " " + printable(tile.device->version, true)
                       : std::string();
}

std::string endedText(const Tile& tile)
{
    return tile.endedAt ? clockText(*tile.endedAt) : std::string();
}

std::string deviceAt(const Tile& tile)
{
    std::string device = deviceText(tile);
    std::string endedAt = endedText(tile);
    if (endedAt.empty())
        return device;
    if (device.empty())
        return endedAt;
    return fill(trc("device at a time", "%1 at %2"), {device, endedAt});
}

// Each of the station's problems on a line of its own.
std::string problemText(const StationView& view)
{
    const StationProblem& problem = view.problem;
    std::string text;
    const auto add = [&text](const std::string& line) { text += (text.empty() ? "" : "\n") + line; };
    for (const RecordNotice& notice : problem.records)
        add(console::recordFailedNotice(notice.slot, notice.failure));
    if (problem.shareAway)
        add(console::shareNotice(records::ShareState::Away, view.sharedFolder, view.recordsFolder, *problem.shareAway));
    if (problem.noSlotWorks)
        add(console::noSlotWorksNotice());
    if (problem.standInId)
        add(console::standInIdNotice(*problem.standInId));
    return text;
}

// A code not taken for the slot, and why: the notice's own words, the
// tile naming the slot.
std::string refusedText(const TileLabel& label)
{
    jobs::ScanOutcome outcome;
    outcome.kind = jobs::ScanOutcome::Kind::LabelRefused;
    outcome.code = label.code;
    outcome.refusal = label.refusal.value_or(jobs::ScanRefusal::NoMatch);
    return console::scanNotice(outcome, station::Station{}, true);
}

// The label's words; Repeated and Wanted tell what to do too.
void addLabel(const Tile& tile, std::size_t key, int waiting, TileLines& words)
{
    const TileLabel& label = tile.label;
    switch (label.state) {
    case TileLabel::State::None:
    case TileLabel::State::Wanted:
        break;
    case TileLabel::State::Taken:
        words.label = console::labelText(label.code, true);
        break;
    case TileLabel::State::Repeated:
        if (label.earlier) {
            const console::JobWords repeated = console::repeatedLabelWords(*label.earlier, true);
            words.label = console::labelText(label.code, true) + " · " + repeated.headline;
            words.advice = repeated.advice;
        }
        break;
    case TileLabel::State::Refused:
        words.label = refusedText(label);
        break;
    case TileLabel::State::Dropped:
        words.label = console::droppedLabelText(label.code, true);
        break;
    }
    if (tile.state == TileState::Labelling && label.state != TileLabel::State::Repeated) {
        // The picked tile takes the next scan, whichever waits longer.
        const int queue = label.picked ? 1 : label.queue;
        const console::JobWords wanted = console::labelWantedWords(queue, waiting, key);
        words.state = wanted.headline;
        words.advice = wanted.advice;
    } else if (tile.state == TileState::Labelling) {
        words.state = console::labelWantedWords(1, 1, key).headline;
    }
}

}  // namespace

std::string TileLines::whole() const
{
    return joined({&name, &port, &state, &detail, &label, &percent, &advice, &counts});
}

int labelsWanted(const std::vector<Tile>& tiles)
{
    int waiting = 0;
    for (const Tile& tile : tiles)
        waiting += tile.state == TileState::Labelling ? 1 : 0;
    return waiting;
}

TileLines wordsFor(const Tile& tile, std::size_t key, int waiting)
{
    TileLines words;
    words.name = tile.name;
    words.port = tile.port.empty() ? tr("adapter not plugged in") : tile.port;
    words.state = stateWords(tile.state);
    switch (tile.state) {
    case TileState::Waiting:
        break;
    case TileState::Identifying:
    case TileState::Labelling:
        words.detail = deviceText(tile);
        break;
    case TileState::Writing:
        words.detail = deviceText(tile);
        words.percent = number(tile.percent) + " %";
        break;
    case TileState::Updated:
        words.detail = deviceAt(tile);
        words.advice = tr("Unplug the device: the next one starts on its own.");
        break;
    case TileState::Failed: {
        // The device is named beside the port: the rows below tell what to do.
        if (tile.device)
            words.port += " · " + deviceText(tile);
        const console::JobWords failure = tile.failure ? console::jobWords(*tile.failure, true) : console::JobWords{};
        const std::string endedAt = endedText(tile);
        words.detail = endedAt.empty() ? failure.headline : failure.headline + " · " + endedAt;
        words.advice = failure.advice;
        break;
    }
    case TileState::Stopped: {
        const console::JobWords stopped = console::stoppedSlotWords();
        words.detail = stopped.headline;
        words.advice = stopped.advice;
        break;
    }
    }
    const station::SlotCounts& counts = tile.counts;
    words.counts = fill(tr("today %1 updated, %2 failed; since the start %3 and %4"),
                        {number(counts.today.updated), number(counts.today.failed), number(counts.sinceStart.updated),
                         number(counts.sinceStart.failed)});
    addLabel(tile, key, waiting, words);
    return words;
}

std::string BarLines::whole() const
{
    return joined({&station, &image, &sinceStart, &today, &people, &scan, &problem});
}

BarLines wordsFor(const StationView& view)
{
    BarLines words;
    words.station = view.name;
    const std::string sha = view.imageSha256.substr(0, kShaDigits);
    const std::string image = view.imageFile.empty() ? std::string(tr("the built-in image")) : view.imageFile;
    // A file tells no version of its own: the bar says so rather than leave it out.
    const std::string version = view.imageVersion.empty() ? std::string(tr("version not given"))
                                                          : fill(tr("version %1"), {view.imageVersion});
    words.image = fill(tr("Image: %1, %2, SHA-256 %3"), {image, version, sha});
    if (view.imagePinned)
        words.image = fill(trc("image", "%1, pinned"), {words.image});
    words.sinceStart = fill(tr("Since the start: %1 updated, %2 failed"),
                            {number(view.counts.sinceStart.updated), number(view.counts.sinceStart.failed)});
    words.today = fill(tr("Today: %1 updated, %2 failed"),
                       {number(view.counts.today.updated), number(view.counts.today.failed)});
    const std::string operatorName
        = console::operatorText(view.signInUsed, view.signInRequired, view.operatorName, true);
    const std::string workOrder = console::workOrderText(view.workOrder, true);
    words.people
        = operatorName.empty() || workOrder.empty() ? operatorName + workOrder : operatorName + " · " + workOrder;
    if (view.lastScan) {
        // The notice names the slot as the station file does: the tiles' names.
        station::Station named;
        for (const Tile& tile : view.tiles)
            named.slots.push_back({tile.name, {}, 0});
        words.scan = console::scanNotice(*view.lastScan, named, true);
    }
    words.problem = problemText(view);
    return words;
}

std::string typedText(const std::string& typed, bool tooLong)
{
    if (typed.empty() && !tooLong)
        return {};
    return fill(tr("Typed: %1"), {console::printableCode(typed, true) + (tooLong ? "…" : "")});
}

std::string closeQuestion(const std::vector<std::string>& busySlots)
{
    std::string names;
    for (const std::string& name : busySlots) {
        if (!names.empty())
            names += ", ";
        names += name;
    }
    return fill(tr("A device is being updated on: %1.\n\nClosing the window now interrupts those updates. Each of "
                   "those devices is left without working firmware until it is written again, and the attempt is "
                   "recorded as interrupted.\n\nClose the window?"),
                {names});
}

std::string titleFor(const std::string& station)
{
    // The window's fixed name is Russian for every user; "—" joins it to
    // the station's.
    return station.empty() ? std::string("Линия прошивки") : "Линия прошивки — " + station;
}

}  // namespace korv::line
