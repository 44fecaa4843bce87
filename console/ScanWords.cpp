#include "console/ScanWords.h"

#include "lang/Translate.h"
#include "station/ScanCode.h"
#include "text/Encodings.h"

namespace korv::console {
namespace {

using jobs::ScanOutcome;
using jobs::ScanRefusal;
using lang::fill;
using lang::tr;

void appendEscaped(std::string& out, unsigned char c)
{
    constexpr const char* kDigits = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[c >> 4];
    out += kDigits[c & 0x0F];
}

// "2026-12-14T09:03:05+03:00" as a person reads it where it was written:
// "14.12.2026 09:03". Anything else is shown as it is, made printable.
std::string whenText(const std::string& time, bool utf8)
{
    const bool recordTime = time.size() >= 16 && time[4] == '-' && time[7] == '-' && time[10] == 'T' && time[13] == ':';
    if (!recordTime)
        return printableCode(time, utf8);
    return fill(tr("%1.%2.%3 at %4"), {time.substr(8, 2), time.substr(5, 2), time.substr(0, 4), time.substr(11, 5)});
}

std::string slotName(const station::Station& station, const std::optional<std::size_t>& slot)
{
    if (!slot || *slot >= station.slots.size())
        return {};
    return station.slots[*slot].name;
}

}  // namespace

std::string printableCode(std::string_view code, bool utf8)
{
    std::string out;
    out.reserve(code.size());
    for (std::size_t i = 0; i < code.size();) {
        const auto c = static_cast<unsigned char>(code[i]);
        if (c == '\\') {
            out += "\\\\";
            ++i;
            continue;
        }
        const bool control = station::controlLength(code.substr(i)) > 0;
        if (c < 0x80 && !control) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        const std::size_t length = c < 0x80 ? 1 : utf8SequenceLength(code.substr(i));
        if (length == 0 || control || !utf8) {
            const std::size_t n = length == 0 ? 1 : length;
            for (std::size_t k = 0; k < n; ++k)
                appendEscaped(out, static_cast<unsigned char>(code[i + k]));
            i += n;
            continue;
        }
        out.append(code.substr(i, length));
        i += length;
    }
    return out;
}

std::string refusalText(ScanRefusal refusal)
{
    switch (refusal) {
    case ScanRefusal::Empty:
        return tr("nothing was scanned: scan the code again");
    case ScanRefusal::TooLong:
        return tr("the code is longer than 128 bytes: it is not a label, a badge or a work order");
    case ScanRefusal::Control:
        return tr("the code holds control characters: scan it again, or check the scanner's settings");
    case ScanRefusal::NotUtf8:
        return tr("the code holds characters that are not text: check the scanner's keyboard layout");
    case ScanRefusal::NoMatch:
        return tr("this is not a label of this station's devices: check the label");
    case ScanRefusal::NoSlotWaits:
        return tr("no slot waits for a label: scan it once its device is identified");
    case ScanRefusal::NoSuchSlot:
        return tr("the station has no such slot");
    case ScanRefusal::SlotNotWaiting:
        return tr("that slot has no device waiting for a label");
    case ScanRefusal::LabelInOtherSlot:
        return tr("this label is already scanned for a device in another slot");
    case ScanRefusal::SignInFirst:
        return tr("sign in first: scan your badge or type your name and press Enter");
    }
    return {};
}

JobWords labelWantedWords(int queue, int waiting, std::size_t number)
{
    JobWords words;
    words.headline = tr("Scan the label");
    if (waiting > 1 && queue == 1)
        words.advice = tr("The next scan goes to this slot");
    else if (waiting > 1)
        words.advice = fill(tr("Number %1 in the queue; press %2 to scan for this slot now"),
                            {std::to_string(queue), std::to_string(number)});
    words.reason = words.advice.empty() ? words.headline : words.headline + ": " + words.advice;
    return words;
}

JobWords repeatedLabelWords(const records::EarlierUpdate& earlier, bool utf8)
{
    JobWords words;
    words.headline
        = fill(tr("This label was already updated %1: %2, %3"),
               {whenText(earlier.time, utf8), printableCode(earlier.station, utf8), printableCode(earlier.slot, utf8)});
    words.advice = tr("Scan it again to update this device anyway");
    words.reason = words.headline + ". " + words.advice;
    return words;
}

std::string droppedLabelText(std::string_view code, bool utf8)
{
    return fill(tr("Label %1 dropped: its device was taken away before it was written"), {printableCode(code, utf8)});
}

std::string labelText(std::string_view code, bool utf8)
{
    return fill(tr("Label: %1"), {printableCode(code, utf8)});
}

std::string operatorText(bool signInUsed, bool signInRequired, std::string_view name, bool utf8)
{
    if (!name.empty())
        return fill(tr("Operator: %1"), {printableCode(name, utf8)});
    if (signInRequired)
        return tr("Sign in: scan your badge or type your name and press Enter");
    if (signInUsed)
        return tr("Operator: nobody signed in");
    return {};
}

std::string workOrderText(std::string_view workOrder, bool utf8)
{
    if (workOrder.empty())
        return {};
    return fill(tr("Work order: %1"), {printableCode(workOrder, utf8)});
}

std::string scanNotice(const ScanOutcome& outcome, const station::Station& station, bool utf8)
{
    const std::string code = printableCode(outcome.code, utf8);
    const std::string slot = slotName(station, outcome.slot);
    switch (outcome.kind) {
    case ScanOutcome::Kind::LabelTaken:
        return fill(tr("%1: label %2 taken"), {slot, code});
    case ScanOutcome::Kind::LabelRepeated:
        return outcome.earlier
            ? fill(tr("%1: label %2: %3"), {slot, code, repeatedLabelWords(*outcome.earlier, utf8).reason})
            : std::string{};
    case ScanOutcome::Kind::LabelRefused:
        if (!slot.empty())
            return fill(tr("%1: code %2 not taken: %3"),
                        {slot, code, refusalText(outcome.refusal.value_or(ScanRefusal::NoMatch))});
        [[fallthrough]];
    case ScanOutcome::Kind::Refused:
        return fill(tr("code %1 not taken: %2"), {code, refusalText(outcome.refusal.value_or(ScanRefusal::Empty))});
    case ScanOutcome::Kind::LabelDropped:
        return slot + ": " + droppedLabelText(outcome.code, utf8);
    case ScanOutcome::Kind::Picked:
        return fill(tr("%1: the next label goes to this slot"), {slot});
    case ScanOutcome::Kind::SignedIn:
        return fill(tr("operator %1 signed in"), {code});
    case ScanOutcome::Kind::SignedOut:
        return outcome.idle ? fill(tr("operator %1 signed out: no device for a while; sign in to go on"), {code})
                            : fill(tr("operator %1 signed out"), {code});
    case ScanOutcome::Kind::WorkOrder:
        return fill(tr("work order %1"), {code});
    }
    return {};
}

}  // namespace korv::console
