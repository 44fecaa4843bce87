#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "cli/RunContext.h"
#include "console/Console.h"
#include "console/LatencyWarning.h"
#include "console/PortBoard.h"
#include "console/PortBoardObserver.h"
#include "console/Reasons.h"
#include "console/ResultWriter.h"
#include "jobs/JobRunner.h"
#include "jobs/NewPortTiming.h"
#include "lang/Translate.h"
#include "ports/PortMap.h"
#include "ports/PortWatcher.h"
#include "serial/PortName.h"

namespace korv::cli {
namespace {

using namespace std::chrono_literals;
using namespace console;
using jobs::JobRunner;
using jobs::PortTarget;
using Clock = std::chrono::steady_clock;

constexpr auto kSettle = jobs::kNewPortSettle;
constexpr auto kOpenRetries = jobs::kNewPortOpenRetries;

// A port as the watch last saw it: the path it is opened by, and the device
// that path leads to through any links, so that a link moved to another
// device in one step is a new device.
struct SeenPort {
    std::string path;
    std::string device;

    bool operator==(const SeenPort&) const = default;
};

class Watch {
public:
    explicit Watch(RunContext& context)
        : context_(context),
          board_(stderr, errorRedraw() == Redraw::ControlSequences, terminalColumns(), context.jobs.image.size()),
          results_({context.out, context.log}, board_, context.options.json, true, context.utf8,
                   context.jobs.settings.identifyOnly)
    {
        // Options let only port numbers through to a watch.
        for (const PortChoice& choice : context.options.ports)
            named_.insert(choice.number().value_or(0));
    }

    int run();

private:
    std::map<int, SeenPort> portsNow() const;
    void look(const std::map<int, SeenPort>& now);
    void startDue(JobRunner& runner, Clock::time_point now);
    void start(JobRunner& runner, int number, const std::string& path);
    // Reports the jobs that have ended, waiting for one until `until`.
    void collect(JobRunner& runner, Clock::time_point until);
    std::string watchedText(std::size_t presentAtStart) const;

    RunContext& context_;
    PortBoard board_;
    ResultWriter results_;
    PortWatcher watcher_;
    std::set<int> named_;  // empty: every port

    std::map<int, SeenPort> present_;       // the ports there now, with their devices
    std::map<int, Clock::time_point> due_;  // appeared ports, started once settled
    std::map<int, int> rows_;               // the board's row of each job running
};

std::map<int, SeenPort> Watch::portsNow() const
{
    std::map<int, SeenPort> ports;
    const PortMap system = PortMap::fromSystem();
    for (const auto& [number, path] : system.entries()) {
        if (!named_.empty() && !named_.contains(number))
            continue;
        // (Windows' port table names devices, not files.)
        if (!path.starts_with("/")) {
            ports.emplace(number, SeenPort{path, path});
            continue;
        }
        // A port with a device node counts as there only while the node is:
        // the system takes the node away before the rest of a device, and a
        // removal missed would hide the next device plugged into the same port.
        std::error_code error;
        const std::filesystem::path device = std::filesystem::canonical(path, error);
        if (!error)
            ports.emplace(number, SeenPort{path, device.string()});
    }
    return ports;
}

std::string Watch::watchedText(std::size_t presentAtStart) const
{
    std::string text;
    if (!named_.empty()) {
        std::string names;
        for (const int number : named_)
            names += (names.empty() ? "" : ", ") + portNameOf(number);
        text = lang::fill(lang::tr("watching %1"), {names});
    } else if (presentAtStart > 0) {
        text = lang::fill(lang::trn("watching for new ports (%1 present now is left alone)",
                                    "watching for new ports (%1 present now are left alone)",
                                    static_cast<unsigned long>(presentAtStart)),
                          {std::to_string(presentAtStart)});
    } else {
        text = lang::tr("watching for new ports");
    }
    if (!watcher_.notifies())
        text += lang::tr("; the system gives no notice of new ports, so they are looked for every few seconds");
    return text + lang::tr("; Ctrl-C ends");
}

// A port that appeared, or that leads to another device than before, is due
// once it settled; one that went away is forgotten, so that its return is a
// new device.
void Watch::look(const std::map<int, SeenPort>& now)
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
    for (const auto& [number, port] : now) {
        if (present_.emplace(number, port).second)
            due_[number] = Clock::now() + kSettle;
    }
}

void Watch::startDue(JobRunner& runner, Clock::time_point now)
{
    for (auto port = due_.begin(); port != due_.end();) {
        // A device still being handled on the same port is seen out first.
        if (port->second > now || runner.runsOn(port->first)) {
            ++port;
            continue;
        }
        start(runner, port->first, present_.at(port->first).path);
        port = due_.erase(port);
    }
}

void Watch::start(JobRunner& runner, int number, const std::string& path)
{
    const PortTarget target{PortChoice::ofNumber(number), path};
    if (!context_.jobs.settings.identifyOnly) {
        if (const auto warning = latencyWarning(target.choice.name(), describePort(path)))
            results_.note(
                lang::fill(lang::tr("%1: warning: %2"), {portWhere(target.choice.name(), target.path), *warning}));
    }
    const int row = board_.add(portWhere(target.choice.name(), target.path));
    // A port's device node can be there before it can be opened.
    const int id = runner.start(target, std::make_unique<PortBoardObserver>(board_, row, context_.utf8), kOpenRetries);
    rows_[id] = row;
}

void Watch::collect(JobRunner& runner, Clock::time_point until)
{
    for (JobRunner::Ended& ended : runner.collect(until)) {
        board_.remove(rows_.at(ended.id));
        rows_.erase(ended.id);
        results_.result(std::move(ended.summary));
    }
}

int Watch::run()
{
    {
        JobRunner runner(context_.jobs, [this] { watcher_.stop(); });

        // Ports there at the start are devices to update only when named.
        const std::map<int, SeenPort> atStart = portsNow();
        if (named_.empty())
            present_ = atStart;
        if (!context_.imageLine.empty())
            results_.note(context_.imageLine);
        results_.note(watchedText(present_.size()));
        look(atStart);

        for (;;) {
            const Clock::time_point now = Clock::now();
            startDue(runner, now);
            collect(runner, now);
            board_.redraw();
            // Waiting for nothing but a new port uses no time at all.
            Clock::time_point until = Clock::time_point::max();
            if (runner.running() > 0)
                until = now + kRedrawPeriod;
            for (const auto& [number, at] : due_)
                until = std::min(until, std::max(at, now + 10ms));
            const PortWatcher::Wake wake = watcher_.waitForChange(until);
            if (wake == PortWatcher::Wake::Stopped)
                break;
            if (wake == PortWatcher::Wake::Changed)
                look(portsNow());
        }
        // Stopped: every job has been interrupted; each ends and is reported.
        while (runner.running() > 0)
            collect(runner, Clock::now() + kRedrawPeriod);
    }

    board_.clear();
    results_.note(lang::trc("the watch", "stopped"));
    results_.summary(context_.jobs.imageSha256);
    return results_.status();
}

}  // namespace

int runWatch(RunContext& context)
{
    Watch watch(context);
    return watch.run();
}

}  // namespace korv::cli
