#include "jobs/LabelGate.h"

namespace korv::jobs {

LabelGate::LabelGate(std::function<void()> whenWaiting) : whenWaiting_(std::move(whenWaiting))
{
}

LabelGate::Passage LabelGate::wait()
{
    {
        std::lock_guard lock(mutex_);
        waiting_ = !hasAnswer_;
    }
    if (whenWaiting_)
        whenWaiting_();
    std::unique_lock lock(mutex_);
    answered_.wait(lock, [this] { return hasAnswer_; });
    waiting_ = false;
    return passage_;
}

bool LabelGate::waiting() const
{
    // Answered, it is on its way even before the job's thread wakes.
    std::lock_guard lock(mutex_);
    return waiting_ && !hasAnswer_;
}

void LabelGate::letWrite()
{
    answer(Passage::Write);
}

void LabelGate::drop()
{
    answer(Passage::Drop);
}

void LabelGate::interrupt()
{
    answer(Passage::Interrupted);
}

void LabelGate::answer(Passage passage)
{
    {
        std::lock_guard lock(mutex_);
        if (hasAnswer_)
            return;
        hasAnswer_ = true;
        passage_ = passage;
    }
    answered_.notify_all();
}

}  // namespace korv::jobs
