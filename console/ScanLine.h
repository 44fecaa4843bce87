#pragma once

// What a line of the flasher's standard input means at a station: a code
// scanned or typed for a slot named by its name or number, or for whichever
// slot the station's rules send it to.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korv::console {

struct ScanLine {
    std::string code;
    std::optional<std::size_t> slot;  // from 0; none: the station's rules choose
    // The line began with a number and a code, but the station has no slot
    // of that number: the code must not go to another slot.
    bool noSuchSlot = false;
};

// "<slot name> <code>" (the longest name the line begins with, then blanks),
// "<slot number> <code>" (1 for the first slot) or "<code>" alone; blanks at
// both ends are no part of it. A name is looked for before a number, so a
// slot named "2" is that slot whatever its place. A number naming no slot
// keeps its code from every slot; anything else that names no slot is part
// of the code.
ScanLine scanLine(std::string_view line, const std::vector<std::string>& slotNames);

}  // namespace korv::console
