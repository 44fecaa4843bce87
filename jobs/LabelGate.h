#pragma once

// Holds a slot's identified device until its label is scanned: the job's
// thread waits here with the port open and the device in its bootloader;
// the station's run lets it write, or drops it when the device is taken
// away. An interrupt ends the wait as well.

#include <condition_variable>
#include <functional>
#include <mutex>

namespace korv::jobs {

class LabelGate {
public:
    enum class Passage { Write, Drop, Interrupted };

    // whenWaiting: called on the job's thread as the wait begins, so that
    // the run hears of it; it must not block.
    explicit LabelGate(std::function<void()> whenWaiting);

    // The job's thread: waits for the run's answer.
    Passage wait();
    // Whether the job waits here now. Any thread.
    bool waiting() const;

    // Any thread: the answer. The first one given stands.
    void letWrite();
    void drop();
    void interrupt();

private:
    void answer(Passage passage);

    std::function<void()> whenWaiting_;
    mutable std::mutex mutex_;
    std::condition_variable answered_;
    bool waiting_ = false;
    bool hasAnswer_ = false;
    Passage passage_ = Passage::Drop;
};

}  // namespace korv::jobs
