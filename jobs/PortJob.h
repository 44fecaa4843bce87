#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "image/ImageStore.h"
#include "jobs/Flasher.h"
#include "jobs/LabelGate.h"
#include "jobs/Summary.h"
#include "serial/PortChoice.h"
#include "trace/WireTrace.h"

namespace korv::jobs {

// A port to update, resolved: the user's choice and the device behind it.
struct PortTarget {
    PortChoice choice;
    std::string path;    // the device; empty when the port stands for none
    std::string slot{};  // on a station: the slot's name (UTF-8), put into the summary
    // On a station that labels its devices: where an identified device
    // waits for its label before it is written.
    std::shared_ptr<LabelGate> gate{};
};

// Whether a device of this model (Windows-1251, as the device sends it) may
// be written: it is one of the accepted names (UTF-8, as a station file
// writes them), its letters A to Z in either case; every model when none
// are named.
bool modelAccepted(const std::string& model, const std::vector<std::string>& acceptedModels);

struct PortJobSettings {
    std::chrono::milliseconds identifyTimeout{3000};
    bool identifyOnly = false;
    std::shared_ptr<WireTrace> trace;                  // none unless asked for; shared by every port
    SerialDeviceOpener openDevice = openSerialDevice;  // a stand-in's, in tests
    std::vector<std::string> acceptedModels{};         // the models a station takes (UTF-8); empty takes any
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
