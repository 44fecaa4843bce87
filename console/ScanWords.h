#pragma once

// What a station's scans come to, in words: a label taken, refused, seen
// before or dropped, an operator signing in and out, a work order. Worded
// once for the console's notes and board and the line window's tiles and
// top bar. Codes are shown as printableCode() makes them.

#include <cstddef>
#include <string>
#include <string_view>

#include "console/Reasons.h"
#include "jobs/ScanFacts.h"
#include "station/Station.h"

namespace korv::console {

// A scanned code (UTF-8, untrusted) made safe to show: control characters,
// DEL and bytes that are no UTF-8 become \xNN, a backslash is doubled; with
// utf8 false, every byte beyond ASCII is shown as \xNN too.
std::string printableCode(std::string_view code, bool utf8);

// Why a code was not taken, and what to do.
std::string refusalText(jobs::ScanRefusal refusal);

// A slot's device waits for its label. queue: its place among the slots
// that wait (1: the next scan goes to it); waiting: how many wait; number:
// the slot's key (1 for the first slot), by which it can be picked.
JobWords labelWantedWords(int queue, int waiting, std::size_t number);

// The label was updated before: when, at which station and slot, and that
// a second scan of it writes the device again.
JobWords repeatedLabelWords(const records::EarlierUpdate& earlier, bool utf8);

// The label's device left before it was written: the label is dropped.
std::string droppedLabelText(std::string_view code, bool utf8);

// "Этикетка: KV-0001", for a tile or a board row.
std::string labelText(std::string_view code, bool utf8);

// The top of the line: who is signed in, or that someone must sign in;
// the work order. Empty when the station does not use them.
std::string operatorText(bool signInUsed, bool signInRequired, std::string_view name, bool utf8);
std::string workOrderText(std::string_view workOrder, bool utf8);

// A scan's outcome as one line of the console's notes, the slot named.
std::string scanNotice(const jobs::ScanOutcome& outcome, const station::Station& station, bool utf8);

}  // namespace korv::console
