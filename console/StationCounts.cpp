#include "console/StationCounts.h"

#include "console/ResultJson.h"
#include "lang/Translate.h"

namespace korv::console {

using lang::fill;
using lang::tr;
using lang::trn;

namespace {

std::string countText(const station::Count& count)
{
    return fill(tr("%1 updated, %2 failed"), {std::to_string(count.updated), std::to_string(count.failed)});
}

std::string countJson(const station::SlotCounts& counts)
{
    return "\"updated\":" + std::to_string(counts.sinceStart.updated) + ",\"failed\":"
        + std::to_string(counts.sinceStart.failed) + ",\"updated_today\":" + std::to_string(counts.today.updated)
        + ",\"failed_today\":" + std::to_string(counts.today.failed);
}

}  // namespace

std::string slotCountsText(const station::SlotCounts& counts)
{
    return fill(tr("today %1; since the start %2"), {countText(counts.today), countText(counts.sinceStart)});
}

std::string stationText(const station::Station& station, bool notified)
{
    std::string text = fill(trn("station %1: watching %2 slot", "station %1: watching %2 slots",
                                static_cast<unsigned long>(station.slots.size())),
                            {station.name, std::to_string(station.slots.size())});
    text += fill(tr("; records in %1"), {station.records});
    if (!station.shared.empty())
        text += fill(tr(", copied to %1"), {station.shared});
    if (!notified)
        text += tr("; the system gives no notice of new ports, so they are looked for every few seconds");
    return text + tr("; Ctrl-C ends");
}

std::string recordFailureText(const records::RecordFailure& failure)
{
    const std::string cause = failure.code != 0 ? lang::systemErrorText(failure.code) : failure.text;
    return cause.empty() ? failure.file : failure.file + ": " + cause;
}

std::vector<std::string> countLines(const station::Station& station, const station::Counts& counts, station::Day today,
                                    bool json)
{
    std::vector<std::string> lines;
    if (json) {
        std::string line
            = "{\"station\":" + jsonString(station.name) + "," + countJson(counts.station(today)) + ",\"slots\":[";
        for (std::size_t i = 0; i < station.slots.size(); ++i) {
            line += (i == 0 ? "{\"slot\":" : ",{\"slot\":") + jsonString(station.slots[i].name) + ","
                + countJson(counts.slot(i, today)) + "}";
        }
        lines.push_back(line + "]}");
        return lines;
    }
    for (std::size_t i = 0; i < station.slots.size(); ++i)
        lines.push_back(station.slots[i].name + ": " + slotCountsText(counts.slot(i, today)));
    lines.push_back(fill(tr("station %1: %2"), {station.name, slotCountsText(counts.station(today))}));
    return lines;
}

}  // namespace korv::console
