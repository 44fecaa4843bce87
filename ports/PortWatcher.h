#pragma once

#include <chrono>
#include <memory>

namespace korv {

class WatchSource;

// Tells when the set of serial ports that PortMap::fromSystem() reads may
// have changed, without polling where the system can notify.
//
// On Linux it watches the directory named by KORVANTEMIS_PORT_MAP (and that
// name in its parent, so a directory replaced or made again is followed),
// else /dev for tty nodes; on Windows the SERIALCOMM key of the registry.
// Where neither can be watched it wakes every 2 s instead, and tries again to
// watch at each of those wakes.
//
// One thread waits; stop() may come from any thread, and on Linux from a
// signal handler too.
class PortWatcher {
public:
    enum class Wake { Changed, Stopped, TimedOut, Woken };
    PortWatcher();  // starts watching at once: a change after construction is not missed
    // Over another source of notifications than the system's, for tests.
    explicit PortWatcher(std::unique_ptr<WatchSource> source);
    ~PortWatcher();
    PortWatcher(const PortWatcher&) = delete;
    PortWatcher& operator=(const PortWatcher&) = delete;
    // Blocks until something may have changed since construction or since the
    // last wait returned Changed, until stop(), or until deadline. A change
    // that happened before the call returns Changed at once. Changed may be
    // spurious: the caller rereads PortMap::fromSystem() and compares.
    Wake waitForChange(std::chrono::steady_clock::time_point deadline);
    // Any thread, also a signal watcher's: ends a wait with Stopped, and every later wait too.
    void stop();
    // Any thread: ends a wait with Woken (or the next wait, when none is
    // under way), so that its caller looks at what it was woken for.
    void wake();
    // False when the system gave no notifications and the watcher polls slowly instead.
    bool notifies() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace korv
