#include "jobs/StationScans.h"

#include <algorithm>

namespace korv::jobs {

StationScans::StationScans(const station::Station& station, std::map<std::string, records::EarlierUpdate> updated)
    : station_(station),
      slots_(station.slots.size()),
      updated_(std::move(updated)),
      workOrder_(station.workOrder)
{
}

void StationScans::started(std::size_t slot, Clock::time_point now)
{
    slots_[slot] = Slot{};
    slots_[slot].active = true;
    slots_[slot].since = now;
}

void StationScans::waits(std::size_t slot, Clock::time_point now)
{
    slots_[slot].labelling = true;
    slots_[slot].since = now;
}

void StationScans::ended(std::size_t slot, const records::Record& recorded, bool updated)
{
    Slot& s = slots_[slot];
    s.active = false;
    s.labelling = false;
    s.repeated.clear();
    if (picked_ == slot)
        picked_.reset();
    if (updated && !recorded.label.empty())
        updated_[recorded.label] = {recorded.time, recorded.station, recorded.slot};
}

std::optional<ScanOutcome> StationScans::gone(std::size_t slot)
{
    Slot& s = slots_[slot];
    if (picked_ == slot)
        picked_.reset();
    s.labelling = false;
    if (s.repeated.empty())
        return std::nullopt;
    ScanOutcome outcome;
    outcome.kind = ScanOutcome::Kind::LabelDropped;
    outcome.code = std::move(s.repeated);
    outcome.slot = slot;
    s.repeated.clear();
    return outcome;
}

bool StationScans::takesDevices() const
{
    return station_.operatorRule != station::SignIn::Required || !operator_.empty();
}

bool StationScans::takesLabel(std::size_t slot) const
{
    const Slot& s = slots_[slot];
    if (station_.labels == station::LabelRule::Required)
        return s.labelling;
    return station_.labels == station::LabelRule::Optional && s.active && s.label.empty();
}

std::vector<std::size_t> StationScans::queue() const
{
    std::vector<std::size_t> waiting;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (takesLabel(i))
            waiting.push_back(i);
    }
    std::stable_sort(waiting.begin(), waiting.end(), [this](std::size_t a, std::size_t b) {
        if (picked_ == a || picked_ == b)
            return picked_ == a && picked_ != b;
        return slots_[a].since < slots_[b].since;
    });
    return waiting;
}

StationScans::Answer StationScans::pick(std::size_t slot)
{
    Answer answer;
    answer.outcome.slot = slot;
    if (slot >= slots_.size()) {
        answer.outcome.refusal = ScanRefusal::NoSuchSlot;
    } else if (takesLabel(slot)) {
        picked_ = slot;
        answer.outcome.kind = ScanOutcome::Kind::Picked;
    } else {
        answer.outcome.kind = ScanOutcome::Kind::LabelRefused;
        answer.outcome.refusal = ScanRefusal::SlotNotWaiting;
    }
    return answer;
}

StationScans::Answer StationScans::code(const std::string& code, std::optional<std::size_t> slot)
{
    Answer answer;
    ScanOutcome& outcome = answer.outcome;
    outcome.code = code;
    outcome.slot = slot;
    if (slot && *slot >= slots_.size()) {
        outcome.refusal = ScanRefusal::NoSuchSlot;
        return answer;
    }
    if (const auto problem = station::codeProblem(code)) {
        static constexpr ScanRefusal kRefusals[]
            = {ScanRefusal::Empty, ScanRefusal::TooLong, ScanRefusal::Control, ScanRefusal::NotUtf8};
        outcome.refusal = kRefusals[static_cast<int>(*problem)];
        return answer;
    }
    if (!station_.workOrderPrefix.empty() && code.starts_with(station_.workOrderPrefix)) {
        workOrder_ = code;
        outcome.kind = ScanOutcome::Kind::WorkOrder;
        return answer;
    }
    if (signs(code, outcome))
        return answer;
    return label(code, slot);
}

// A badge, a name while the station waits for one, or the signed-in
// operator's own badge or name again: the operator signs in or out.
bool StationScans::signs(const std::string& code, ScanOutcome& outcome)
{
    if (station_.operatorRule == station::SignIn::Off)
        return false;
    const bool badge = !station_.badgePrefix.empty() && code.starts_with(station_.badgePrefix);
    const bool awaited = operator_.empty() && station_.operatorRule == station::SignIn::Required;
    if (!operator_.empty() && code == operator_) {
        outcome = signOut(false);
        return true;
    }
    if (!badge && !awaited)
        return false;
    operator_ = code;
    outcome.kind = ScanOutcome::Kind::SignedIn;
    return true;
}

ScanOutcome StationScans::signOut(bool idle)
{
    ScanOutcome outcome;
    outcome.kind = ScanOutcome::Kind::SignedOut;
    outcome.code = std::move(operator_);
    outcome.idle = idle;
    operator_.clear();
    return outcome;
}

StationScans::Answer StationScans::label(const std::string& code, std::optional<std::size_t> slot)
{
    Answer answer;
    ScanOutcome& outcome = answer.outcome;
    outcome.code = code;
    outcome.slot = slot;
    if (station_.labels == station::LabelRule::Off) {
        outcome.refusal = ScanRefusal::NoSlotWaits;
        return answer;
    }
    outcome.kind = ScanOutcome::Kind::LabelRefused;
    if (slot && !takesLabel(*slot)) {
        outcome.refusal = ScanRefusal::SlotNotWaiting;
        return answer;
    }
    if (!slot) {
        const std::vector<std::size_t> waiting = queue();
        if (waiting.empty()) {
            outcome.kind = ScanOutcome::Kind::Refused;
            outcome.refusal = ScanRefusal::NoSlotWaits;
            return answer;
        }
        slot = waiting.front();
        outcome.slot = slot;
    }
    Slot& target = slots_[*slot];
    if (station_.labelPattern && !station_.labelPattern->matches(code)) {
        outcome.refusal = ScanRefusal::NoMatch;
        return answer;
    }
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Slot& other = slots_[i];
        if (i != *slot && other.active && (other.label == code || other.repeated == code)) {
            outcome.refusal = ScanRefusal::LabelInOtherSlot;
            return answer;
        }
    }
    // A label updated before is written again only when scanned twice.
    if (const auto earlier = updated_.find(code); earlier != updated_.end() && target.repeated != code) {
        target.repeated = code;
        outcome.kind = ScanOutcome::Kind::LabelRepeated;
        outcome.earlier = earlier->second;
        return answer;
    }
    target.repeated.clear();
    target.label = code;
    target.labelling = false;
    if (picked_ == slot)
        picked_.reset();
    outcome.kind = ScanOutcome::Kind::LabelTaken;
    answer.write = slot;
    return answer;
}

}  // namespace korv::jobs
