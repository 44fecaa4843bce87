#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "image/ImageStore.h"
#include "jobs/InterruptSource.h"
#include "jobs/PortJob.h"
#include "jobs/Summary.h"

namespace korv::jobs {

// What every job that a runner starts shares.
struct JobsSetup {
    const ImageStore& image;  // each job gets its own copy
    std::string imageSha256;  // put into each summary
    PortJobSettings settings;
    InterruptSource& interrupts;
    // Runs on a job's thread as it ends, before it can be collected: where a
    // face notes the result that must follow the job's own lines.
    std::function<void(const Summary&)> ended;
};

// Runs port jobs for every way of running the flasher (one port, several,
// a watch): each job on a thread of its own, told to its own observer, its
// summary handed back once it has ended. While it lives, an interrupt
// (Ctrl-C) interrupts every job, those started later included.
//
// Used from one thread, the run's own; the interrupt comes on the watcher's.
class JobRunner {
public:
    using Clock = std::chrono::steady_clock;

    // onInterrupt: called on each interrupt as well, before the jobs are
    // interrupted (a watch stops watching for ports there).
    explicit JobRunner(JobsSetup setup, std::function<void()> onInterrupt = {});
    // Interrupts the jobs still running and waits for them.
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    struct Ended {
        int id = 0;
        Summary summary;  // with the image's SHA-256
    };

    // Starts a job on target; its observer hears of it on the job's thread.
    // An open that fails is tried again now and then for retryOpenFor (a
    // new port whose permissions are not set yet, or that another program
    // probes). Returns the job's id: 0 for the first, then counting up.
    int start(const PortTarget& target, std::unique_ptr<PortJobObserver> observer,
              std::chrono::milliseconds retryOpenFor = {});
    // The jobs that have ended since the last call, in the order they
    // ended; waits for one until `until` when none has.
    std::vector<Ended> collect(Clock::time_point until);
    // Started and not yet collected.
    std::size_t running() const { return jobs_.size(); }
    // Whether a job not yet collected is on the port with this number.
    bool runsOn(int portNumber) const;

private:
    struct Job {
        int id = 0;
        PortTarget target;
        std::unique_ptr<PortJob> job;
        std::unique_ptr<PortJobObserver> observer;
        std::thread thread;
        std::optional<Summary> summary;  // set once it has ended, under mutex_
    };
    void interruptAll();

    JobsSetup setup_;
    std::function<void()> onInterrupt_;
    std::list<Job> jobs_;
    std::vector<int> endedOrder_;  // ids, under mutex_
    int nextId_ = 0;

    std::mutex mutex_;  // the summaries, and interrupted_ with the jobs' interrupts
    std::condition_variable ended_;
    bool interrupted_ = false;
};

}  // namespace korv::jobs
