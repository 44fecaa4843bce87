#include "line/TileLines.h"

#include <initializer_list>

#include "lang/Translate.h"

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

std::string deviceAt(const Tile& tile)
{
    if (tile.endedAt.empty())
        return tile.device;
    if (tile.device.empty())
        return tile.endedAt;
    return fill(trc("device at a time", "%1 at %2"), {tile.device, tile.endedAt});
}

}  // namespace

std::string TileLines::whole() const
{
    return joined({&name, &port, &state, &detail, &percent, &advice, &counts});
}

TileLines wordsFor(const Tile& tile)
{
    TileLines words;
    words.name = tile.name;
    words.port = tile.port.empty() ? tr("adapter not plugged in") : tile.port;
    words.state = stateWords(tile.state);
    switch (tile.state) {
    case TileState::Waiting:
        break;
    case TileState::Identifying:
        words.detail = tile.device;
        break;
    case TileState::Writing:
        words.detail = tile.device;
        words.percent = number(tile.percent) + " %";
        break;
    case TileState::Updated:
        words.detail = deviceAt(tile);
        words.advice = tr("Unplug the device: the next one starts on its own.");
        break;
    case TileState::Failed:
        // The device is named beside the port: the rows below tell what to do.
        if (!tile.device.empty())
            words.port += " · " + tile.device;
        words.detail = tile.endedAt.empty() ? tile.headline : tile.headline + " · " + tile.endedAt;
        words.advice = tile.advice;
        break;
    case TileState::Stopped:
        // The engine's advice says the slot takes no more devices.
        words.detail = tile.headline;
        words.advice = tile.advice;
        break;
    }
    const station::SlotCounts& counts = tile.counts;
    words.counts = fill(tr("today %1 updated, %2 failed; since the start %3 and %4"),
                        {number(counts.today.updated), number(counts.today.failed), number(counts.sinceStart.updated),
                         number(counts.sinceStart.failed)});
    return words;
}

std::string BarLines::whole() const
{
    return joined({&station, &image, &sinceStart, &today, &problem});
}

BarLines wordsFor(const StationView& view)
{
    BarLines words;
    words.station = view.name;
    const std::string sha = view.imageSha256.substr(0, kShaDigits);
    // An image without a version of its own is named without one.
    words.image = view.imageVersion.empty()
        ? fill(tr("Image: %1, SHA-256 %2"), {view.imageName, sha})
        : fill(tr("Image: %1, version %2, SHA-256 %3"), {view.imageName, view.imageVersion, sha});
    words.sinceStart = fill(tr("Since the start: %1 updated, %2 failed"),
                            {number(view.counts.sinceStart.updated), number(view.counts.sinceStart.failed)});
    words.today = fill(tr("Today: %1 updated, %2 failed"),
                       {number(view.counts.today.updated), number(view.counts.today.failed)});
    words.problem = view.problem;
    return words;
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
