#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "jobs/NextWake.h"
#include "jobs/Place.h"
#include "ports/PortWatcher.h"

namespace korv::jobs {

// Watches where adapters are, for every mode that waits for them: a station
// (each slot's adapter), a watch and the learning of a station (ports by
// number). Each watched thing has a key. What is there now is read again
// whenever the system tells of a change to the ports, and every look period
// when there is one (udev makes its by-path links after the port's node,
// where no notification reaches). A key whose place appears or changes is
// due once it has settled; one whose place goes is forgotten, so that its
// return is a new device.
//
// Used from one thread; stop() from any, a signal watcher's too.
class PortWatch {
public:
    using Clock = std::chrono::steady_clock;
    using Places = std::map<int, Place>;  // what is there now, by key
    // Whether a due key may be handed out now: its earlier job has ended.
    // One that may not stays due, and wakes no wait.
    using MayStart = std::function<bool(int key)>;

    struct Rules {
        std::chrono::milliseconds settle{};                     // from a place's arrival until it is due
        std::optional<std::chrono::milliseconds> lookPeriod{};  // none: only when the system tells
        bool presentAtStartIsDue = true;                        // else left alone, as devices already handled
    };

    struct Change {
        int key = 0;
        std::optional<Place> place;  // none: gone

        friend bool operator==(const Change&, const Change&) = default;
    };

    // Starts watching at once, so that a change after construction is not
    // missed; placesNow reads what is there.
    PortWatch(Rules rules, std::function<Places()> placesNow);

    // Reads what is there now: the changes since the last look, in key
    // order. The first look takes what is there at the start.
    std::vector<Change> look(Clock::time_point now);
    // The keys due by now that may start, in key order; each is handed out once.
    std::vector<int> takeDue(Clock::time_point now, const MayStart& mayStart);
    // The key is due again at when, while its place stays as it is.
    void dueAgain(int key, Clock::time_point when);
    // Waits until the system tells of a change, a key that may start is
    // due, the next look, or until wake; the changes then seen. None once stopped.
    std::optional<std::vector<Change>> wait(NextWake wake, const MayStart& mayStart);

    // Where the key is now, as the last look saw it; none when it is not there.
    const Place* placeOf(int key) const;
    const Places& places() const { return present_; }
    // Any thread: ends a wait, and every later one.
    void stop() { watcher_.stop(); }
    // Any thread: ends a wait (or the next one) with no changes, so that
    // its caller looks at what it was woken for.
    void wake() { watcher_.wake(); }
    // Whether the system tells of new ports (otherwise they are looked for now and then).
    bool notifies() const { return watcher_.notifies(); }

private:
    Rules rules_;
    std::function<Places()> placesNow_;
    PortWatcher watcher_;
    Places present_;
    std::map<int, Clock::time_point> due_;
    Clock::time_point nextLook_;
    bool looked_ = false;
};

}  // namespace korv::jobs
