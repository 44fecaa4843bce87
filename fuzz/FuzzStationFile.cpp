// The station file's reader over any bytes. What it gives must hold to the
// file's rules: a station exactly when there is no problem, problems in line
// order and capped, a named station with slots of good names on places no
// two share; and the station written back as a new file with its slots must
// read as the same station.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "Require.h"
#include "station/Station.h"

using korv::fuzz::require;
using namespace korv::station;

namespace {

bool hasControl(std::string_view text)
{
    // Only bytes below 0x20 count as control characters; the cast to unsigned char stops bytes
    // from 0x80 up from reading as negative numbers.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// Checks a parsed station against the file's rules; lines is the number of lines in the text, so
// every line number a field records must lie in 1..lines.
void checkStation(const Station& station, bool allowNoSlots, int lines)
{
    require(!station.name.empty() && !hasControl(station.name), "a station has a name without control characters");
    require(station.slots.size() <= kMaxSlots, "no more slots than the limit");
    require(allowNoSlots || !station.slots.empty(), "slots, unless learning");
    // An image line of 0 means there is no image; any other line must come with a non-empty image
    // and lie inside the file.
    require(station.imageLine == 0 ? station.image.empty() : !station.image.empty() && station.imageLine <= lines,
            "an image with its line");
    require(!station.records.empty(), "records go somewhere");
    require(station.imageSha256.empty()
                || (station.imageSha256.size() == 64
                    && station.imageSha256.find_first_not_of("0123456789abcdef") == std::string::npos),
            "a pinned checksum is 64 lower-case hex digits");
    const auto timeout = station.operatorTimeout;
    // duration_cast truncates, so converting back catches a part minute: 90 seconds gives 1
    // minute, which is not 90 seconds, and the check fails. 0 is accepted as no time out.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(timeout).count();
    require(timeout == std::chrono::minutes(minutes) && (minutes == 0 || (minutes >= 1 && minutes <= 1440)),
            "an operator's time out is 1 to 1440 whole minutes");
    // A label pattern is present exactly when its line is a real line of the file.
    require(station.labelPattern.has_value() == (station.labelPatternLine > 0 && station.labelPatternLine <= lines),
            "a label pattern with its line");
    for (const std::string* text : {&station.badgePrefix, &station.workOrder, &station.workOrderPrefix})
        require(!hasControl(*text), "scanned prefixes and the work order hold no control character");
    for (const std::string& model : station.models)
        require(!model.empty() && model.front() != ' ' && model.back() != ' ', "models are trimmed names");
    // Each slot's line must be above the previous slot's, so two slots on one line, or slots out
    // of order, fail.
    int lastLine = 0;
    for (std::size_t i = 0; i < station.slots.size(); ++i) {
        const Slot& slot = station.slots[i];
        // The name must hold up when slotText writes it into the round-trip file, hence no control
        // characters and no ']'.
        require(slotNameProblem(slot.name).empty() && !hasControl(slot.name)
                    && slot.name.find(']') == std::string::npos,
                "a slot's name is one that can be written back");
        require(slot.line > lastLine && slot.line <= lines, "slots in the file's order, each at its line");
        lastLine = slot.line;
        const std::string value = placeValue(slot.place);
        require(!value.empty() && !hasControl(value), "a place is named");
        if (const auto* port = std::get_if<PortPlace>(&slot.place))
            require(port->number >= 1 && port->number <= 255, "a port is COM1 to COM255");
        // Compares each slot with every earlier one, so each pair is checked once.
        for (std::size_t k = 0; k < i; ++k) {
            require(station.slots[k].name != slot.name, "no slot named twice");
            require(!(station.slots[k].place == slot.place), "no two slots at one place");
        }
    }
}

void checkRoundTrip(const Station& station)
{
    // A station without an id is written with this fixed id, and the id read back is compared with
    // it.
    const std::string id = station.stationId.empty() ? "0f8e3a52-6c1d-4b7e-9a20-5d4c3b2a1f09" : station.stationId;
    std::string text = newStationText(station.name, id);
    for (const Slot& slot : station.slots)
        text += slotText(slot);
    // True allows no slots, since a station taken while learning may have none.
    const ParsedStation again = parseStation(text, "/f", true);
    require(again.station.has_value() && again.problems.empty(), "a written station reads back");
    require(again.station->name == station.name, "the name reads back");
    require(again.station->stationId == id, "the id reads back");
    require(again.station->slots.size() == station.slots.size(), "every slot reads back");
    for (std::size_t i = 0; i < station.slots.size(); ++i) {
        require(again.station->slots[i].name == station.slots[i].name, "a slot's name reads back");
        require(again.station->slots[i].place == station.slots[i].place, "a slot's place reads back");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte carries the flag, so an empty input has nothing to parse.
    if (size == 0)
        return 0;
    // The low bit of the first byte decides whether a station may have no slots; the remaining
    // bytes are the file.
    const bool allowNoSlots = (data[0] & 1U) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const ParsedStation parsed = parseStation(text, "/f", allowNoSlots);
    // Newlines plus one: text with no newline is one line, and a final newline adds an empty last
    // line.
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;

    require(parsed.station.has_value() == parsed.problems.empty(), "a station exactly when nothing is wrong");
    // At most kMaxProblems problems and one more, which may count the rest.
    require(parsed.problems.size() <= kMaxProblems + 1, "the problems are capped");
    int lastLine = 0;
    for (std::size_t i = 0; i < parsed.problems.size(); ++i) {
        const StationProblem& p = parsed.problems[i];
        require(!p.text.empty(), "a problem says what is wrong");
        require(p.line >= 0 && p.line <= lines, "a problem's line is in the file");
        const bool countOfTheRest = i == kMaxProblems && p.line == 0;
        require(countOfTheRest || p.line >= lastLine, "problems in line order");
        // max keeps that line-0 entry from lowering the bar for any problem after it.
        lastLine = std::max(lastLine, p.line);
    }
    if (parsed.station) {
        checkStation(*parsed.station, allowNoSlots, lines);
        // The round trip runs only when the parser gave a station.
        checkRoundTrip(*parsed.station);
    }
    return 0;
}
