#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "dispatch/RequestQueue.h"
#include "image/ImageStore.h"
#include "jobs/Facts.h"
#include "link/Elements.h"
#include "serial/SerialPortChannel.h"
#include "trace/WireTrace.h"
#include "update/ReplyTimer.h"
#include "update/UpdateCore.h"

namespace korv::jobs {

// The update without a window: the window program's core elements
// (UpdateCore), wired by the same code, and a check value kept in a cell
// instead of a hidden field; driven from
// the thread that constructs it. That thread owns the flasher's request
// queue: it opens and closes the port and starts the transfer, and it waits
// only through the queue, so a reader thread that needs the transfer's turn
// is never kept waiting on it.
class Flasher {
public:
    struct Parts {
        ReplyTimerFactory makeTimer;
        ImageStore image;
        std::shared_ptr<WireTrace> trace;  // none unless asked for
        std::string traceLabel;            // the port, in the trace
        SerialDeviceOpener openDevice = openSerialDevice;
    };

    explicit Flasher(Parts parts);
    ~Flasher();
    Flasher(const Flasher&) = delete;
    Flasher& operator=(const Flasher&) = delete;

    // Opens the device at devicePath and asks it who it is, waiting at most
    // timeout for an accepted reply: Identified, OpenFailed, NotIdentified
    // or Interrupted.
    Outcome identify(const std::string& devicePath, std::chrono::milliseconds timeout);

    // After identify(): writes the image and starts it. onProgress runs on
    // this thread every progressPeriod while the transfer runs. Updated,
    // FinishedEarly, StartUnconfirmed, TransferFailed or Interrupted; the
    // port is closed afterwards.
    Outcome write(const std::function<void(const Progress&)>& onProgress, std::chrono::milliseconds progressPeriod);

    // Closes the port, letting the last bytes written leave it first.
    void close();

    // Any thread, also a signal watcher's: ends the current wait with Interrupted.
    void interrupt();

    // On this thread, after identify() gave OpenFailed: why.
    std::optional<SerialPortChannel::OpenFailure> openFailure() const;
    // What the system said when the port went away, if it did.
    std::optional<SerialFailure> portGone() const;

    Identity identity() const;
    // The last text received before the device identified (empty if none).
    std::string lastRejectedReply() const;
    Progress progress() const;
    TransferFailure failure() const;
    // After write() gave StartUnconfirmed: what the system said.
    SerialFailure startFailure() const;

private:
    void wire();
    void received(const std::string& text);
    void identified();
    void transferFailed(const TData& value);
    void portWentAway(const SerialFailure& cause);
    bool holdsBackStart(const TData& bytes);
    bool ended() const;

    RequestQueue requests_;
    UpdateCore core_;
    ValueCell portNameCell_;
    ValueCell checkValueField_;

    std::atomic<bool> interrupted_{false};
    std::atomic<bool> identified_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> startHeldBack_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> gone_{false};
    std::atomic<bool> started_{false};
    std::atomic<int> blocks_{0};
    // The driving thread's own: when the transfer began and when it ended.
    std::chrono::steady_clock::time_point startedAt_;
    std::chrono::steady_clock::time_point endedAt_;

    mutable std::mutex mutex_;  // guards the texts below, written on the reader thread
    std::string lastReceived_;
    TransferFailure failure_;
    SerialFailure goneCause_;
    SerialFailure startFailure_;
    Identity identity_;  // written before identified_ is raised
};

}  // namespace korv::jobs
