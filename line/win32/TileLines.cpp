#include "line/win32/TileLines.h"

#include <initializer_list>

#include "lang/Translate.h"

namespace korv::line {
namespace {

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
        return trc("line tile", "Waiting for a device");
    case TileState::Identifying:
        return trc("line tile", "Identifying the device");
    case TileState::Writing:
        return trc("line tile", "Writing the image");
    case TileState::Updated:
        return trc("line tile", "Updated");
    case TileState::Failed:
        return trc("line tile", "Not updated");
    case TileState::Stopped:
        return trc("line tile", "Stopped");
    }
    return {};
}

}  // namespace

std::string TileLines::whole() const
{
    return joined({&name, &port, &state, &detail, &advice, &ended, &counts});
}

TileLines wordsFor(const Tile& tile)
{
    TileLines words;
    words.name = tile.name;
    words.port = tile.port.empty() ? tr("adapter not plugged in") : tile.port;
    words.state = stateWords(tile.state);
    switch (tile.state) {
    case TileState::Waiting:
    case TileState::Identifying:
        break;
    case TileState::Writing:
        words.detail = number(tile.percent) + " %";
        break;
    case TileState::Updated:
        words.detail = tile.device.empty() ? tile.endedAt : fill(tr("%1 at %2"), {tile.device, tile.endedAt});
        break;
    case TileState::Failed:
        words.detail = tile.headline;
        words.advice = tile.advice;
        words.ended = tile.device.empty() ? tile.endedAt : fill(tr("%1 at %2"), {tile.device, tile.endedAt});
        break;
    case TileState::Stopped:
        // The engine's advice says the slot takes no more devices.
        words.detail = tile.headline;
        words.advice = tile.advice;
        break;
    }
    const station::SlotCounts& counts = tile.counts;
    words.counts = fill(tr("Updated %1, failed %2; today %3 and %4"),
                        {number(counts.sinceStart.updated), number(counts.sinceStart.failed),
                         number(counts.today.updated), number(counts.today.failed)});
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
    words.image = fill(tr("Image %1, version %2, SHA-256 %3"),
                       {view.imageName, view.imageVersion, view.imageSha256.substr(0, 8)});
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
