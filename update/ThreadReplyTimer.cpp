/*
 * Implements the reply timer as one worker thread waiting on a condition variable. start, stop and
 * the destructor change running_, quit_ and next_ under the mutex and then notify. run sleeps
 * until the due time or a change. The tick runs with the mutex released, so start and stop never
 * wait for it.
 */
#include "update/ThreadReplyTimer.h"

#include <system_error>

namespace korv {

ThreadReplyTimer::ThreadReplyTimer(std::chrono::milliseconds period, Tick onTick)
    : period_(period),
      onTick_(std::move(onTick)),
      thread_([this] { run(); })
{
}

ThreadReplyTimer::~ThreadReplyTimer()
{
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        // quit_ makes run leave its loop; join then waits for any tick still being handled to
        // return.
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ThreadReplyTimer::start()
{
    {
        std::lock_guard lock(mutex_);
        if (running_)
            return;
        running_ = true;
        // The first tick comes one period after start; a start while already running returns above
        // and keeps the phase.
        next_ = Clock::now() + period_;
    }
    changed_.notify_all();
}

void ThreadReplyTimer::stop()
{
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    changed_.notify_all();
}

bool ThreadReplyTimer::isRunning() const
{
    std::lock_guard lock(mutex_);
    return running_;
}

void ThreadReplyTimer::run()
{
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (!running_) {
            changed_.wait(lock, [this] { return quit_ || running_; });
            continue;
        }
        const Clock::time_point due = next_;
        // Woken early by a stop, a restart with a new phase, or the end.
        if (changed_.wait_until(lock, due, [&] { return quit_ || !running_ || next_ != due; }))
            continue;
        next_ = due + period_;
        lock.unlock();
        try {
            onTick_();
        } catch (...) {
            // A failing tick must not end the timer thread or the program.
        }
        lock.lock();
        if (running_) {
            const Clock::time_point now = Clock::now();
            // Due times already past are skipped. With a 1000 ms period, a tick due at T that runs
            // for 2500 ms moves next_ from T+1000 through T+2000 to T+3000, dropping two ticks.
            while (next_ <= now)
                next_ += period_;
        }
    }
}

ReplyTimerFactory threadReplyTimers()
{
    return [](std::chrono::milliseconds period, ReplyTimer::Tick onTick) -> std::unique_ptr<ReplyTimer> {
        try {
            return std::make_unique<ThreadReplyTimer>(period, std::move(onTick));
        } catch (const std::system_error&) {
            // A thread the system refuses is reported as std::system_error; the null result leaves
            // the transfer without a timeout.
            return nullptr;
        }
    };
}

}  // namespace korv
