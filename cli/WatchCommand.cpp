#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "cli/Console.h"
#include "cli/PortBoard.h"
#include "cli/PortBoardObserver.h"
#include "cli/PortListing.h"
#include "cli/ResultWriter.h"
#include "cli/RunContext.h"
#include "serial/PortMap.h"
#include "serial/PortName.h"
#include "serial/PortWatcher.h"

namespace korv::cli {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kRedrawPeriod = 100ms;
// A port just created may not be usable at once: its device node's
// permissions are set a moment later, and other programs probe new ports.
constexpr auto kSettle = 250ms;
// How long a new port's open is retried before it counts as failed.
constexpr auto kOpenRetries = 5s;
constexpr auto kOpenRetryPeriod = 500ms;

// One appearance of a port, updated on a thread of its own.
struct Device {
    PortTarget target;
    std::unique_ptr<PortJob> job;
    int row = 0;
    std::thread thread;
    std::optional<Summary> summary;  // set once the thread is done, under the watch's mutex
};

class Watch {
public:
    explicit Watch(RunContext& context)
        : context_(context),
          board_(stderr, errorRedraw() == Redraw::ControlSequences, terminalColumns(), context.image.size()),
          results_({context.out, context.log}, board_, context.options.json, true, context.settings.utf8,
                   context.settings.identifyOnly)
    {
        for (const PortChoice& choice : context.options.ports)
            named_.insert(exactPortNumber(choice.port));
    }

    int run();

private:
    std::map<int, std::string> portsNow() const;
    void look(const std::map<int, std::string>& now);
    void startDue(Clock::time_point now);
    void start(int number, const std::string& path);
    void collect();
    void interruptAll();
    std::string watchedText(std::size_t presentAtStart) const;

    RunContext& context_;
    PortBoard board_;
    ResultWriter results_;
    PortWatcher watcher_;
    std::set<int> named_;  // empty: every port

    std::map<int, std::string> present_;           // the ports there now, with their devices
    std::map<int, Clock::time_point> due_;         // appeared ports, started once settled
    std::list<Device> devices_;                    // running, or done and not yet reported

    std::mutex mutex_;  // guards the devices' summaries, and stopping_ with the jobs' interrupts
    std::condition_variable ended_;
    bool stopping_ = false;
};

std::map<int, std::string> Watch::portsNow() const
{
    std::map<int, std::string> ports = PortMap::fromSystem().entries();
    // A port with a device node counts as there only while the node is:
    // the system takes the node away before the rest of a device, and a
    // removal missed would hide the next device plugged into the same port.
    // (Windows' port table names devices, not files.)
    std::erase_if(ports, [&](const auto& port) {
        std::error_code error;
        const bool nodeGone = port.second.starts_with("/") && !std::filesystem::exists(port.second, error);
        return (!named_.empty() && !named_.contains(port.first)) || nodeGone;
    });
    return ports;
}

std::string Watch::watchedText(std::size_t presentAtStart) const
{
    std::string text = "watching ";
    if (named_.empty()) {
        text += "for new ports";
        if (presentAtStart > 0)
            text += " (" + std::to_string(presentAtStart) + " present now are left alone)";
    } else {
        std::string names;
        for (const int number : named_)
            names += (names.empty() ? "" : ", ") + std::string("COM") + std::to_string(number);
        text += names;
    }
    if (!watcher_.notifies())
        text += "; the system gives no notice of new ports, so they are looked for every few seconds";
    return text + "; Ctrl-C ends";
}

// A port that appeared is due once it settled; one that went away is
// forgotten, so that its return is a new device.
void Watch::look(const std::map<int, std::string>& now)
{
    for (auto port = present_.begin(); port != present_.end();) {
        const auto still = now.find(port->first);
        if (still == now.end() || still->second != port->second) {
            due_.erase(port->first);
            port = present_.erase(port);
        } else {
            ++port;
        }
    }
    for (const auto& [number, path] : now) {
        if (present_.emplace(number, path).second)
            due_[number] = Clock::now() + kSettle;
    }
}

void Watch::startDue(Clock::time_point now)
{
    for (auto port = due_.begin(); port != due_.end();) {
        const bool busy = std::any_of(devices_.begin(), devices_.end(), [&](const Device& d) {
            return d.target.number == port->first;
        });
        // A device still being handled on the same port is seen out first.
        if (port->second > now || busy) {
            ++port;
            continue;
        }
        start(port->first, present_.at(port->first));
        port = due_.erase(port);
    }
}

void Watch::start(int number, const std::string& path)
{
    const PortTarget target{"COM" + std::to_string(number), path, number};
    if (!context_.settings.identifyOnly) {
        if (const auto warning = latencyWarning(target.label, describePort(path)))
            results_.note(target.where() + ": warning: " + *warning);
    }
    auto job = std::make_unique<PortJob>(target, context_.image, context_.settings);
    const int row = board_.add(target.where());
    Device* added = nullptr;
    {
        // The interrupt watcher's thread goes through the list.
        std::lock_guard lock(mutex_);
        if (stopping_)
            job->interrupt();
        added = &devices_.emplace_back(Device{target, std::move(job), row, {}, {}});
    }
    Device& device = *added;
    device.thread = std::thread([this, &device] {
        PortBoardObserver observer(board_, device.row, context_.settings.utf8);
        Summary summary = device.job->run(observer);
        // A port's device node can be there before it can be opened.
        for (const auto until = Clock::now() + kOpenRetries;
             summary.outcome == Outcome::OpenFailed && Clock::now() < until;) {
            std::unique_lock lock(mutex_);
            if (ended_.wait_for(lock, kOpenRetryPeriod, [this] { return stopping_; }))
                break;
            lock.unlock();
            summary = device.job->run(observer);
        }
        std::lock_guard lock(mutex_);
        device.summary = std::move(summary);
        ended_.notify_all();
    });
}

void Watch::collect()
{
    for (auto device = devices_.begin(); device != devices_.end();) {
        std::optional<Summary> summary;
        {
            std::lock_guard lock(mutex_);
            summary = device->summary;
        }
        if (!summary) {
            ++device;
            continue;
        }
        if (device->thread.joinable())
            device->thread.join();
        board_.remove(device->row);
        summary->imageSha256 = context_.imageSha256;
        results_.result(std::move(*summary));
        std::lock_guard lock(mutex_);
        device = devices_.erase(device);
    }
}

void Watch::interruptAll()
{
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (Device& device : devices_)
        device.job->interrupt();
    ended_.notify_all();
}

int Watch::run()
{
    context_.interrupts.watch([this] {
        watcher_.stop();
        interruptAll();
    });
    struct StopWatching {
        InterruptWatcher& watcher;
        ~StopWatching() { watcher.watch({}); }
    } stopWatching{context_.interrupts};
    if (context_.interrupts.interrupted()) {
        watcher_.stop();
        interruptAll();
    }

    // Ports there at the start are devices to update only when named.
    const std::map<int, std::string> atStart = portsNow();
    if (named_.empty())
        present_ = atStart;
    if (!context_.imageLine.empty())
        results_.note(context_.imageLine);
    results_.note(watchedText(present_.size()));
    look(atStart);

    for (;;) {
        const Clock::time_point now = Clock::now();
        startDue(now);
        collect();
        board_.redraw();
        // Waiting for nothing but a new port uses no time at all.
        Clock::time_point until = Clock::time_point::max();
        if (!devices_.empty())
            until = now + kRedrawPeriod;
        for (const auto& [number, at] : due_)
            until = std::min(until, std::max(at, now + 10ms));
        const PortWatcher::Wake wake = watcher_.waitForChange(until);
        if (wake == PortWatcher::Wake::Stopped)
            break;
        if (wake == PortWatcher::Wake::Changed)
            look(portsNow());
    }

    interruptAll();
    for (Device& device : devices_)
        device.thread.join();
    collect();

    board_.clear();
    results_.note("stopped");
    results_.summary(context_.imageSha256);
    return results_.status();
}

} // namespace

int runWatch(RunContext& context)
{
    Watch watch(context);
    return watch.run();
}

} // namespace korv::cli
