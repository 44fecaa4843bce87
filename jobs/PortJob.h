#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "image/ImageStore.h"
#include "jobs/Flasher.h"
#include "jobs/Summary.h"
#include "serial/PortChoice.h"
#include "trace/WireTrace.h"

namespace korv::jobs {

// A port to update, resolved: the user's choice and the device behind it.
struct PortTarget {
    PortChoice choice;
    std::string path;  // the device; empty when the port stands for none
};

struct PortJobSettings {
    std::chrono::milliseconds identifyTimeout{3000};
    bool identifyOnly = false;
    std::shared_ptr<WireTrace> trace;                  // none unless asked for; shared by every port
    SerialDeviceOpener openDevice = openSerialDevice;  // a stand-in's, in tests
};

// What a job tells while it runs, on the job's own thread.
class PortJobObserver {
public:
    virtual ~PortJobObserver() = default;
    virtual void opening() {}
    virtual void identified(const Identity&) {}
    virtual void writing() {}
    virtual void progressed(const Progress&) {}
    // The job's run is over, with this summary (after any retries).
    virtual void ended(const Summary&) {}
};

// One port's whole run: open, identify, write, start, close, with its own
// flasher (channel, identification, transfer and reply timer), driven from
// the thread that calls run(). Several jobs on several threads share nothing.
class PortJob {
public:
    PortJob(PortTarget target, ImageStore image, PortJobSettings settings);

    // The run's outcome and the facts that tell why.
    Summary run(PortJobObserver& observer);

    // Any thread, before or during run(): ends it as interrupted at its next
    // wait, with the port closed and the device not told to start.
    void interrupt();

private:
    PortTarget target_;
    ImageStore image_;
    PortJobSettings settings_;

    std::mutex mutex_;  // guards the two below against interrupt()
    Flasher* flasher_ = nullptr;
    bool interrupted_ = false;
};

}  // namespace korv::jobs
