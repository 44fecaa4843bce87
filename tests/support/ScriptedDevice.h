/*
 * Plays the far-end device on its own thread. The thread polls the pty master in 50 ms slices and
 * feeds each batch of bytes to the model under the mutex. It records the model's events and sends
 * its replies back through the pty. The destructor raises stop_ and joins, so it returns once the
 * current slice and any pending sends finish.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devsim/DeviceModel.h"
#include "support/Pty.h"

namespace korv::test {

using namespace std::chrono_literals;

// The device at the far end of a pseudo-terminal, answering as the emulator's
// model does, on a thread of its own.
class ScriptedDevice {
public:
    ScriptedDevice(Pty& pty, devsim::DeviceOptions options = {})
        : pty_(pty),
          model_(std::move(options)),
          thread_([this] { run(); })
    {
    }
    ~ScriptedDevice()
    {
        stop_ = true;
        thread_.join();
    }

    std::vector<devsim::Event> events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::string image() const
    {
        std::lock_guard lock(mutex_);
        return model_.image();
    }

private:
    void run()
    {
        while (!stop_) {
            const std::string bytes = pty_.receiveAny(50ms);
            if (bytes.empty())
                continue;
            std::lock_guard lock(mutex_);
            const devsim::Output out = model_.feed(bytes);
            events_.insert(events_.end(), out.events.begin(), out.events.end());
            for (const std::string& w : out.writes)
                pty_.send(w);
        }
    }

    Pty& pty_;
    mutable std::mutex mutex_;
    devsim::DeviceModel model_;
    std::vector<devsim::Event> events_;
    std::atomic<bool> stop_{false};
    // Declared last, so the thread starts only after pty_, mutex_, model_ and stop_ exist.
    std::thread thread_;
};

}  // namespace korv::test
