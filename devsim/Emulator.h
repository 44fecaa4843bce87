#pragma once

#include "devsim/DeviceModel.h"
#include "devsim/Options.h"
#include "devsim/Pty.h"
#include "devsim/Wire.h"

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korv::devsim {

// The device behind the terminal: feeds the model what the program sends and
// hands out its replies when they are due.
class Emulator {
public:
    using Clock = std::chrono::steady_clock;

    Emulator(const Options& config, const Pty& pty);

    // Bytes the program sent, read at `readAt`. The model gets them one at a
    // time, so each reply is timed from the very byte it answers.
    void take(std::string_view bytes, Clock::time_point readAt);

    void writeDue(Clock::time_point now);

    std::optional<Clock::time_point> nextDue() const;

    // No more input is wanted: the line is to be closed, or --once is done.
    bool ending() const { return ending_; }
    bool hangUp() const { return hangUp_; }

    // At exit: reports the update in progress, unless nothing came since the
    // last report.
    void reportUnreported();

private:
    struct Update {
        bool identified = false;
        std::optional<Clock::time_point> firstImageByte;
        std::optional<double> seconds;
        bool reported = false;
        // When the last acknowledgement was written, until the next block's
        // first byte is read; the program's turnaround for each block.
        std::optional<Clock::time_point> acknowledgedAt;
        std::vector<double> turnaroundsUs;
    };

    struct Pending {
        Clock::time_point due;
        std::string bytes;
        bool endsAcknowledgement = false;  // the last write of a block's acknowledgement
    };

    // Reports what happened, before the replies go out, so that a saved image
    // is complete by the time the program can know the transfer finished.
    void handle(const Event& event, Clock::time_point readAt);

    void reportUpdate();

    // The writes of one reply, the first no sooner than `ready`.
    void schedule(const std::vector<std::string>& writes, Clock::time_point ready, bool acknowledgement);

    const Options& config_;
    const Pty& pty_;
    DeviceModel model_;
    std::optional<Wire> wire_;
    std::deque<Pending> queue_;
    Update update_;
    bool ending_ = false;
    bool hangUp_ = false;
};

}  // namespace korv::devsim
