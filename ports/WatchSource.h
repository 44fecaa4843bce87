#pragma once

#include <chrono>
#include <memory>
#include <optional>

namespace korv {

// One system's notifications of changes to its port table. The port watcher
// builds on it the parts every system shares: polling where notifications
// fail, and gathering a burst of changes into one wake.
class WatchSource {
public:
    enum class Ready {
        Nothing,  // the wait ran out, or what came cannot change the port map
        Change,   // something that may change the port map
        Lost,     // the notifications stopped working: the port map may have changed
        Stop,     // stop() was called, now or before
        Woken,    // wake() was called: nothing to do with the ports
    };

    virtual ~WatchSource() = default;
    // Sets up the notifications afresh; false, with none left set up, when
    // the system gives none now.
    virtual bool watch() = 0;
    // Drops the notifications: the watcher polls until it watches again.
    virtual void unwatch() = 0;
    // Waits for a notification, when watching, or for stop(), for at most
    // timeout (none: no limit).
    virtual Ready wait(std::optional<std::chrono::milliseconds> timeout) = 0;
    // Any thread, and on Linux a signal handler: ends this wait and every later one.
    virtual void stop() = 0;
    // Any thread: ends this wait, or the next one, with Woken. A source
    // that cannot be woken leaves the caller to its next timeout.
    virtual void wake() {}
};

// The notifications this system gives for the port map of PortMap::fromSystem().
std::unique_ptr<WatchSource> systemWatchSource();

}  // namespace korv
