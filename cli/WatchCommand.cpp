#include <chrono>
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
#include "jobs/PortWatch.h"
#include "lang/Translate.h"
#include "ports/PortMap.h"
#include "ports/PresentPorts.h"
#include "serial/PortName.h"

namespace korv::cli {
namespace {

using namespace console;
using jobs::JobRunner;
using jobs::PortTarget;
using Clock = std::chrono::steady_clock;

class Watch {
public:
    explicit Watch(RunContext& context)
        : context_(context),
          board_(stderr, errorRedraw() == Redraw::ControlSequences, terminalColumns(), context.jobs.image.size()),
          results_({context.out, context.log}, board_, context.options.json, true, context.utf8,
                   context.jobs.settings.identifyOnly),
          named_(namedPorts(context)),
          // Ports there at the start are devices to update only when named.
          watch_({jobs::kNewPortSettle, {}, !named_.empty()}, [this] { return portsNow(); })
    {
    }

    int run();

private:
    static std::set<int> namedPorts(const RunContext& context);
    jobs::PortWatch::Places portsNow() const;
    void start(JobRunner& runner, int number, const std::string& path);
    // Reports the jobs that have ended, waiting for one until `until`.
    void collect(JobRunner& runner, Clock::time_point until);
    std::string watchedText(std::size_t presentAtStart) const;

    RunContext& context_;
    PortBoard board_;
    ResultWriter results_;
    const std::set<int> named_;  // empty: every port
    jobs::PortWatch watch_;
    std::map<int, int> rows_;  // the board's row of each job running
};

std::set<int> Watch::namedPorts(const RunContext& context)
{
    // Options let only port numbers through to a watch.
    std::set<int> named;
    for (const PortChoice& choice : context.options.ports)
        named.insert(choice.number().value_or(0));
    return named;
}

jobs::PortWatch::Places Watch::portsNow() const
{
    jobs::PortWatch::Places ports;
    for (PresentPort& port : presentPorts(PortMap::fromSystem())) {
        if (named_.empty() || named_.contains(port.number))
            ports.emplace(port.number, jobs::Place{std::move(port.path), std::move(port.device), port.number});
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
    if (!watch_.notifies())
        text += lang::tr("; the system gives no notice of new ports, so they are looked for every few seconds");
    return text + lang::tr("; Ctrl-C ends");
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
    const int id = runner.start(target, std::make_unique<PortBoardObserver>(board_, row, context_.utf8),
                                jobs::kNewPortOpenRetries);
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
        JobRunner runner(context_.jobs, [this] { watch_.stop(); });
        // A device still being handled on the same port is seen out first.
        const auto mayStart = [&runner](int number) { return !runner.runsOn(number); };

        watch_.look(Clock::now());
        if (!context_.imageLine.empty())
            results_.note(context_.imageLine);
        results_.note(watchedText(named_.empty() ? watch_.places().size() : 0));

        for (;;) {
            const Clock::time_point now = Clock::now();
            for (const int number : watch_.takeDue(now, mayStart))
                start(runner, number, watch_.placeOf(number)->path);
            collect(runner, now);
            board_.redraw();
            // Waiting for nothing but a new port uses no time at all.
            jobs::NextWake wake(now);
            if (runner.running() > 0)
                wake.after(kRedrawPeriod);
            if (!watch_.wait(wake, mayStart))
                break;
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
