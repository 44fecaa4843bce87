#include "station/Counts.h"

namespace korv::station {
namespace {

void count(Count& count, bool updated)
{
    ++(updated ? count.updated : count.failed);
}

}  // namespace

Counts::Counts(std::size_t slots) : sinceStart_(slots), today_(slots)
{
}

void Counts::moveTo(const std::string& day)
{
    if (day > day_) {
        day_ = day;
        today_.assign(today_.size(), Count{});
    }
}

void Counts::add(std::size_t slot, bool updated, const std::string& day)
{
    if (slot >= sinceStart_.size())
        return;
    count(sinceStart_[slot], updated);
    addEarlier(slot, updated, day);
}

void Counts::addEarlier(std::size_t slot, bool updated, const std::string& day)
{
    if (slot >= today_.size())
        return;
    moveTo(day);
    // A clock set back keeps its attempts out of a day that is already gone.
    if (day == day_)
        count(today_[slot], updated);
}

SlotCounts Counts::slot(std::size_t slot, const std::string& today) const
{
    if (slot >= sinceStart_.size())
        return {};
    return {sinceStart_[slot], today == day_ ? today_[slot] : Count{}};
}

SlotCounts Counts::station(const std::string& today) const
{
    SlotCounts all;
    for (std::size_t i = 0; i < sinceStart_.size(); ++i) {
        const SlotCounts one = slot(i, today);
        all.sinceStart.updated += one.sinceStart.updated;
        all.sinceStart.failed += one.sinceStart.failed;
        all.today.updated += one.today.updated;
        all.today.failed += one.today.failed;
    }
    return all;
}

}  // namespace korv::station
