#include "serial/PortWatcher.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace korv {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often a watcher without notifications wakes.
constexpr auto kPollPeriod = 2s;
// A burst (a device node made, then its permissions set; a port map written
// entry by entry) ends in one wake: events closer than this are gathered,
// for at most kLongestBurst. The quiet time also lets the kernel finish
// taking a device away: its /dev node goes just before its entry in /sys,
// which is what the port map reads.
constexpr auto kQuiet = 20ms;
constexpr auto kLongestBurst = 200ms;

constexpr std::uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;
constexpr std::uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF;

// Milliseconds for poll() until `until`, rounded up so that a wait does not
// end just short of it and spin.
int millisecondsUntil(Clock::time_point until)
{
    const auto now = Clock::now();
    if (until <= now)
        return 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    return static_cast<int>(std::min<long long>(left, INT_MAX));
}

} // namespace

struct PortWatcher::State {
    // What is watched: with KORVANTEMIS_PORT_MAP, that directory, and its
    // name in its parent; else /dev, for tty nodes only.
    bool portMap = false;
    std::string dir;
    std::string parent;
    std::string name;

    int stopFd = -1;
    int inotifyFd = -1;
    int dirWatch = -1;
    int parentWatch = -1;
    std::atomic<bool> stopped{false};
    std::atomic<bool> notifying{false};
    Clock::time_point nextPoll;

    ~State()
    {
        closeWatches();
        if (stopFd >= 0)
            close(stopFd);
    }

    // Sets up the watches afresh; false, with none left open, when the
    // watched directory cannot be watched.
    bool watch()
    {
        closeWatches();
        inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotifyFd < 0)
            return false;
        if (portMap)
            parentWatch = inotify_add_watch(inotifyFd, parent.c_str(), kEntryEvents | IN_ONLYDIR);
        dirWatch = inotify_add_watch(inotifyFd, dir.c_str(), kEntryEvents | kSelfEvents | IN_ONLYDIR);
        if (dirWatch < 0) {
            closeWatches();
            return false;
        }
        return true;
    }

    void closeWatches()
    {
        if (inotifyFd >= 0)
            close(inotifyFd);
        inotifyFd = -1;
        dirWatch = -1;
        parentWatch = -1;
    }

    void pollFromNow()
    {
        closeWatches();
        notifying = false;
        nextPoll = Clock::now() + kPollPeriod;
    }

    // The directory's name in its parent came, went or was replaced: the
    // watch follows whatever directory has that name now.
    void rewatchDirectory()
    {
        const int watch = inotify_add_watch(inotifyFd, dir.c_str(), kEntryEvents | kSelfEvents | IN_ONLYDIR);
        if (dirWatch >= 0 && watch != dirWatch)
            inotify_rm_watch(inotifyFd, dirWatch);
        dirWatch = watch;
    }

    // Whether the event may change the port map.
    bool matters(const inotify_event& event)
    {
        if (event.mask & IN_Q_OVERFLOW)
            return true;
        const std::string entry = event.len > 0 ? std::string(event.name) : std::string();
        if (event.wd == dirWatch) {
            if (event.mask & (IN_IGNORED | IN_MOVE_SELF)) {
                // Gone or moved away: a directory under the name again is
                // seen in the parent.
                if (event.mask & IN_MOVE_SELF)
                    inotify_rm_watch(inotifyFd, dirWatch);
                dirWatch = -1;
                return true;
            }
            return portMap || entry.rfind("tty", 0) == 0;
        }
        if (event.wd == parentWatch) {
            if (event.mask & IN_IGNORED) {
                parentWatch = -1;
                return false;
            }
            if (entry != name)
                return false;
            rewatchDirectory();
            return true;
        }
        return false;
    }

    // Reads every queued event; whether one of them matters. A watch that
    // can no longer see anything turns into polling.
    bool drain()
    {
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        bool changed = false;
        for (;;) {
            const ssize_t got = read(inotifyFd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno == EAGAIN)
                break;
            if (got <= 0) {
                pollFromNow();
                return true;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                changed = matters(*event) || changed;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (dirWatch < 0 && parentWatch < 0) {
            pollFromNow();
            return true;
        }
        return changed;
    }

    // Ready descriptors of the stop event and, while notifying, the watch:
    // {stop, events}. Waits at most timeoutMs.
    std::pair<bool, bool> waitReady(int timeoutMs)
    {
        pollfd fds[2];
        nfds_t count = 0;
        if (stopFd >= 0)
            fds[count++] = {stopFd, POLLIN, 0};
        const nfds_t events = count;
        if (inotifyFd >= 0)
            fds[count++] = {inotifyFd, POLLIN, 0};
        // Without a stop event, stop() is seen within a short wait.
        if (stopFd < 0 && (timeoutMs < 0 || timeoutMs > 250))
            timeoutMs = 250;
        if (poll(fds, count, timeoutMs) <= 0)
            return {stopped.load(), false};
        const bool stop = stopped.load() || (stopFd >= 0 && fds[0].revents != 0);
        return {stop, inotifyFd >= 0 && fds[events].revents != 0};
    }
};

PortWatcher::PortWatcher() : state_(std::make_unique<State>())
{
    State& s = *state_;
    if (const char* map = std::getenv("KORVANTEMIS_PORT_MAP")) {
        s.portMap = true;
        std::filesystem::path dir = std::filesystem::path(map).lexically_normal();
        if (!dir.has_filename() && dir.has_parent_path())
            dir = dir.parent_path();
        s.dir = dir.string();
        s.name = dir.filename().string();
        s.parent = dir.has_parent_path() ? dir.parent_path().string() : std::string(".");
    } else {
        s.dir = "/dev";
    }
    s.stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (s.watch())
        s.notifying = true;
    else
        s.pollFromNow();
}

PortWatcher::~PortWatcher() = default;

PortWatcher::Wake PortWatcher::waitForChange(Clock::time_point deadline)
{
    State& s = *state_;
    for (;;) {
        if (s.stopped)
            return Wake::Stopped;
        if (!s.notifying) {
            if (Clock::now() >= s.nextPoll) {
                if (s.watch())
                    s.notifying = true;
                else
                    s.pollFromNow();
                return Wake::Changed;
            }
        }
        const Clock::time_point wakeAt = s.notifying ? deadline : std::min(deadline, s.nextPoll);
        const auto [stop, events] = s.waitReady(wakeAt == Clock::time_point::max() ? -1 : millisecondsUntil(wakeAt));
        if (stop)
            return Wake::Stopped;
        if (events && s.drain()) {
            // Gathering never keeps the caller past its deadline.
            const auto burstEnd = std::min(Clock::now() + kLongestBurst, deadline);
            while (s.notifying && Clock::now() < burstEnd) {
                const auto [stopNow, more] = s.waitReady(millisecondsUntil(std::min(burstEnd, Clock::now() + kQuiet)));
                if (stopNow)
                    return Wake::Stopped;
                if (!more)
                    break;
                s.drain();
            }
            return Wake::Changed;
        }
        if (Clock::now() >= deadline)
            return Wake::TimedOut;
    }
}

void PortWatcher::stop()
{
    // Only an atomic store and a write: safe in a signal handler.
    state_->stopped = true;
    if (state_->stopFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(state_->stopFd, &one, sizeof one);
    }
}

bool PortWatcher::notifies() const
{
    return state_->notifying;
}

} // namespace korv
