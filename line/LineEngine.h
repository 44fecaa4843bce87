#pragma once

// The line window's engine: a station run with its slots, records and
// counts, as korvantemis-flash --station runs it, told as a StationView
// instead of lines on a terminal.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "line/StationView.h"

namespace korv::line {

class LineEngine {
public:
    virtual ~LineEngine() = default;

    // Starts watching the slots, on threads of the engine's own. changed is
    // called on those threads whenever the view has changed; it must not
    // block or wait for the window (a face posts itself a message there).
    // Calls that come faster than a face redraws may be coalesced by it.
    virtual void start(std::function<void()> changed) = 0;

    // A copy of what there is to show now; any thread.
    virtual StationView view() const = 0;

    // The slots in the middle of an update now (their names): what closing
    // the window would interrupt.
    virtual std::vector<std::string> busySlots() const = 0;

    // A code scanned or typed up to its Enter (UTF-8, as it came), for the
    // slot given (from 0) or for the one the station's rules send it to: a
    // device's label, an operator's badge or name, a work order. Any thread;
    // what it came to shows in the view.
    virtual void scan(std::string code, std::optional<std::size_t> slot) = 0;
    // The next label goes to this slot (from 0), when it waits for one. Any thread.
    virtual void pick(std::size_t slot) = 0;

    // Interrupts every update, waits until each has ended and is recorded,
    // and stops watching. Never waits for the window thread: it may be
    // called there.
    virtual void stop() = 0;
};

}  // namespace korv::line
