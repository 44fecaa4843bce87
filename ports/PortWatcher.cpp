#include "ports/PortWatcher.h"

#include <algorithm>
#include <atomic>

#include "ports/WatchSource.h"

namespace korv {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often a watcher without notifications wakes.
constexpr auto kPollPeriod = 2s;
// A burst of changes (a device node made, then its permissions set; a port
// table written value by value) ends in one wake: changes closer than this
// are gathered, for at most kLongestBurst. On Linux the quiet time also lets
// the kernel finish taking a device away: its /dev node goes just before its
// entry in /sys, which is what the port map reads.
constexpr auto kQuiet = 20ms;
constexpr auto kLongestBurst = 200ms;

// Rounded up, so that a wait does not end just short of `until` and spin.
std::optional<std::chrono::milliseconds> timeoutUntil(Clock::time_point until)
{
    if (until == Clock::time_point::max())
        return std::nullopt;
    const auto now = Clock::now();
    if (until <= now)
        return 0ms;
    return std::chrono::ceil<std::chrono::milliseconds>(until - now);
}

}  // namespace

struct PortWatcher::State {
    explicit State(std::unique_ptr<WatchSource> watched) : source(std::move(watched)) {}

    const std::unique_ptr<WatchSource> source;
    std::atomic<bool> stopped{false};
    std::atomic<bool> notifying{false};
    Clock::time_point nextPoll;

    void watchOrPoll()
    {
        if (source->watch())
            notifying = true;
        else
            pollFromNow();
    }

    void pollFromNow()
    {
        source->unwatch();
        notifying = false;
        nextPoll = Clock::now() + kPollPeriod;
    }

    // After a change: the ones that follow it closely belong to the same
    // wake. Gathering never keeps the caller past its deadline.
    Wake gatherBurst(Clock::time_point deadline)
    {
        const auto burstEnd = std::min(Clock::now() + kLongestBurst, deadline);
        while (notifying && Clock::now() < burstEnd) {
            switch (source->wait(timeoutUntil(std::min(burstEnd, Clock::now() + kQuiet)))) {
            case WatchSource::Ready::Stop:
                return Wake::Stopped;
            case WatchSource::Ready::Lost:
                pollFromNow();
                return Wake::Changed;
            case WatchSource::Ready::Change:
                continue;
            case WatchSource::Ready::Nothing:
            case WatchSource::Ready::Woken:
                return Wake::Changed;
            }
        }
        return Wake::Changed;
    }
};

PortWatcher::PortWatcher() : PortWatcher(systemWatchSource())
{
}

PortWatcher::PortWatcher(std::unique_ptr<WatchSource> source) : state_(std::make_unique<State>(std::move(source)))
{
    state_->watchOrPoll();
}

PortWatcher::~PortWatcher() = default;

PortWatcher::Wake PortWatcher::waitForChange(Clock::time_point deadline)
{
    State& s = *state_;
    for (;;) {
        if (s.stopped)
            return Wake::Stopped;
        if (!s.notifying && Clock::now() >= s.nextPoll) {
            s.watchOrPoll();
            return Wake::Changed;
        }
        const Clock::time_point wakeAt = s.notifying ? deadline : std::min(deadline, s.nextPoll);
        switch (s.source->wait(timeoutUntil(wakeAt))) {
        case WatchSource::Ready::Stop:
            return Wake::Stopped;
        case WatchSource::Ready::Lost:
            s.pollFromNow();
            return Wake::Changed;
        case WatchSource::Ready::Change:
            return s.gatherBurst(deadline);
        case WatchSource::Ready::Woken:
            return Wake::Woken;
        case WatchSource::Ready::Nothing:
            break;
        }
        if (Clock::now() >= deadline)
            return Wake::TimedOut;
    }
}

void PortWatcher::stop()
{
    // Only an atomic store and what the source does: safe in a signal handler.
    state_->stopped = true;
    state_->source->stop();
}

void PortWatcher::wake()
{
    state_->source->wake();
}

bool PortWatcher::notifies() const
{
    return state_->notifying;
}

}  // namespace korv
