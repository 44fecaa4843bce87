#include "station/Counts.h"

namespace korv::station {
namespace {

void count(Count& count, Verdict verdict)
{
    if (verdict == Verdict::Updated)
        ++count.updated;
    else if (verdict == Verdict::Failed)
        ++count.failed;
}

}  // namespace

Counts::Counts(std::size_t slots) : sinceStart_(slots), today_(slots)
{
}

void Counts::moveTo(Day day)
{
    if (!day_ || day > *day_) {
        day_ = day;
        today_.assign(today_.size(), Count{});
    }
}

void Counts::add(std::size_t slot, Verdict verdict, Day day)
{
    if (slot >= sinceStart_.size())
        return;
    count(sinceStart_[slot], verdict);
    addEarlier(slot, verdict, day);
}

void Counts::addEarlier(std::size_t slot, Verdict verdict, Day day)
{
    if (slot >= today_.size())
        return;
    moveTo(day);
    // A clock set back keeps its attempts out of a day that is already gone.
    if (day == day_)
        count(today_[slot], verdict);
}

SlotCounts Counts::slot(std::size_t slot, Day today) const
{
    if (slot >= sinceStart_.size())
        return {};
    return {sinceStart_[slot], today == day_ ? today_[slot] : Count{}};
}

SlotCounts Counts::station(Day today) const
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
