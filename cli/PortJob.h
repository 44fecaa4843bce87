#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "cli/Flasher.h"
#include "cli/Summary.h"
#include "image/ImageStore.h"
#include "trace/WireTrace.h"
#include "update/Protocol.h"

namespace korv::cli {

// The size of an image, in bytes: every block of the transfer.
inline constexpr std::size_t kImageSize = protocol::kImageBytes;

// A port to update, resolved: what the user calls it and the device behind it.
struct PortTarget {
    std::string label;            // as the user named it: "COM7" or a device path
    std::string path;             // the device; empty when the name stands for none
    std::optional<int> number{};  // its port number; none for a device path given directly

    // "COM7 (/dev/ttyUSB0)", or the path alone when that is what was named.
    std::string where() const;
};

struct PortJobSettings {
    std::chrono::milliseconds identifyTimeout{3000};
    bool identifyOnly = false;
    bool utf8 = true;                                  // whether device bytes in the texts may be UTF-8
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

    // The run's summary, with the reason for the user on failure.
    Summary run(PortJobObserver& observer);

    // Any thread, before or during run(): ends it as interrupted at its next
    // wait, with the port closed and the device not told to start.
    void interrupt();

private:
    Summary finish(Summary& summary, Outcome outcome, std::string reason = {}) const;

    PortTarget target_;
    ImageStore image_;
    PortJobSettings settings_;

    std::mutex mutex_;  // guards the two below against interrupt()
    Flasher* flasher_ = nullptr;
    bool interrupted_ = false;
};

// The flasher's exit status for a run that ended so.
int exitCodeOf(Outcome outcome);

}  // namespace korv::cli
