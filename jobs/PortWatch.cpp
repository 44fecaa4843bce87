#include "jobs/PortWatch.h"

namespace korv::jobs {

PortWatch::PortWatch(Rules rules, std::function<Places()> placesNow) : rules_(rules), placesNow_(std::move(placesNow))
{
}

std::vector<PortWatch::Change> PortWatch::look(Clock::time_point now)
{
    const Places seen = placesNow_();
    const bool arrivalsAreDue = looked_ || rules_.presentAtStartIsDue;
    looked_ = true;
    if (rules_.lookPeriod)
        nextLook_ = now + *rules_.lookPeriod;

    std::vector<Change> changes;
    auto before = present_.begin();
    auto after = seen.begin();
    // Both in key order: one pass tells each key that went, came or changed.
    while (before != present_.end() || after != seen.end()) {
        if (after == seen.end() || (before != present_.end() && before->first < after->first)) {
            changes.push_back({before->first, std::nullopt});
            due_.erase(before->first);
            ++before;
        } else if (before == present_.end() || after->first < before->first) {
            changes.push_back({after->first, after->second});
            if (arrivalsAreDue)
                due_[after->first] = now + rules_.settle;
            ++after;
        } else {
            if (before->second != after->second) {
                changes.push_back({after->first, after->second});
                due_[after->first] = now + rules_.settle;
            }
            ++before;
            ++after;
        }
    }
    present_ = seen;
    return changes;
}

std::vector<int> PortWatch::takeDue(Clock::time_point now, const MayStart& mayStart)
{
    std::vector<int> keys;
    for (auto due = due_.begin(); due != due_.end();) {
        if (due->second > now || !mayStart(due->first)) {
            ++due;
            continue;
        }
        keys.push_back(due->first);
        due = due_.erase(due);
    }
    return keys;
}

void PortWatch::dueAgain(int key, Clock::time_point when)
{
    if (present_.contains(key))
        due_[key] = when;
}

std::optional<std::vector<PortWatch::Change>> PortWatch::wait(NextWake wake, const MayStart& mayStart)
{
    for (const auto& [key, at] : due_) {
        if (mayStart(key))
            wake.at(at);
    }
    if (rules_.lookPeriod)
        wake.at(nextLook_);
    switch (watcher_.waitForChange(wake.when())) {
    case PortWatcher::Wake::Stopped:
        return std::nullopt;
    case PortWatcher::Wake::Changed:
        return look(Clock::now());
    case PortWatcher::Wake::TimedOut:
    case PortWatcher::Wake::Woken:
        break;
    }
    const Clock::time_point now = Clock::now();
    if (rules_.lookPeriod && now >= nextLook_)
        return look(now);
    return std::vector<Change>{};
}

const Place* PortWatch::placeOf(int key) const
{
    const auto place = present_.find(key);
    return place == present_.end() ? nullptr : &place->second;
}

}  // namespace korv::jobs
