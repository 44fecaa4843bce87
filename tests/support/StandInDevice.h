#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serial/SerialDevice.h"

namespace korv::test {

// What the far end makes of bytes written: what the write gives, and the
// replies it hands back, each a piece of input of its own.
struct FarAnswer {
    SerialFailure gives;
    std::vector<std::string> replies;
};

// A serial line in memory: what its stand-in devices do and what was done to
// them. The test keeps it; the devices only refer to it, so the test can look
// after the channel has destroyed its device. Every member is guarded by
// mutex once a device is open.
struct StandInLine {
    // What the steps give; a write or drain that fails hands nothing over.
    SerialFailure configureGives;
    SerialFailure discardGives;  // discardQueues() and discardInput() both
    SerialFailure writeGives;
    SerialFailure drainGives;
    // The rate configure() reads back; 0: the rate asked for. Refused, as
    // by a real driver, when not within 1 % of it.
    unsigned readBackRate = 0;
    // Answers each write that got through, called with mutex held, so it may
    // change the knobs above; none: the written bytes only go to written.
    std::function<FarAnswer(std::string_view bytes)> farSide;
    // Pieces handed in before the read after them finds the device gone with
    // goneCause; none: it stays.
    std::optional<int> piecesBeforeGone;
    SerialFailure goneCause = SerialError::Gone;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> opened;  // the paths asked for
    int alive = 0;                    // devices made and not yet destroyed
    unsigned configured = 0;          // the rate last asked for
    bool cancelled = false;
    int waiting = 0;       // readers blocked in waitForInput() now
    std::string incoming;  // handed in, not yet read
    std::string written;
    // Once set, the read after the bytes waiting finds the device gone, with this cause.
    std::optional<SerialFailure> goneAtRead;

    // The far end hands bytes in; a device already gone takes nothing more.
    void arrive(std::string_view bytes);
    // The read after what is waiting finds the device gone, with cause.
    void goAway(SerialFailure cause);
    // A device on this line, for a channel's device opener.
    SerialDeviceOpener opener();

    template <typename T> T get(const T& what) const
    {
        std::lock_guard lock(mutex);
        return what;
    }

    // arrive() with mutex held.
    void handIn(std::string_view bytes);
};

}  // namespace korv::test
