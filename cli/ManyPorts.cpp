#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "cli/Console.h"
#include "cli/PortBoard.h"
#include "cli/PortBoardObserver.h"
#include "cli/PortListing.h"
#include "cli/ResultWriter.h"
#include "cli/RunContext.h"

namespace korv::cli {
namespace {

using namespace std::chrono_literals;

constexpr auto kRedrawPeriod = 100ms;

} // namespace

int runManyPorts(RunContext& context, const std::vector<PortTarget>& targets)
{
    // A console that cannot move its cursor up gets the board's plain lines.
    PortBoard board(stderr, errorRedraw() == Redraw::ControlSequences, terminalColumns(), context.image.size());
    ResultWriter results({context.out, context.log}, board, context.options.json, false, context.settings.utf8,
                         context.settings.identifyOnly);

    if (!context.imageLine.empty())
        results.note(context.imageLine);
    std::vector<std::unique_ptr<PortJob>> jobs;
    std::vector<int> rows;
    for (const PortTarget& target : targets) {
        if (!context.settings.identifyOnly) {
            if (const auto warning = latencyWarning(target.label, describePort(target.path)))
                results.note(target.where() + ": warning: " + *warning);
        }
        jobs.push_back(std::make_unique<PortJob>(target, context.image, context.settings));
        rows.push_back(board.add(target.where()));
    }
    context.interrupts.watch([&jobs] {
        for (const std::unique_ptr<PortJob>& job : jobs)
            job->interrupt();
    });
    // The watcher must not reach the jobs once they are gone.
    struct StopWatching {
        InterruptWatcher& watcher;
        ~StopWatching() { watcher.watch({}); }
    } stopWatching{context.interrupts};
    if (context.interrupts.interrupted()) {
        for (const std::unique_ptr<PortJob>& job : jobs)
            job->interrupt();
    }

    std::mutex mutex;
    std::condition_variable ended;
    std::vector<std::optional<Summary>> summaries(targets.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        threads.emplace_back([&, i] {
            PortBoardObserver observer(board, rows[i], context.settings.utf8);
            Summary summary = jobs[i]->run(observer);
            observer.ended(summary);
            std::lock_guard lock(mutex);
            summaries[i] = std::move(summary);
            ended.notify_one();
        });
    }

    std::vector<bool> reported(targets.size(), false);
    for (std::size_t left = targets.size(); left > 0;) {
        std::vector<Summary> done;
        {
            std::unique_lock lock(mutex);
            ended.wait_for(lock, kRedrawPeriod);
            for (std::size_t i = 0; i < targets.size(); ++i) {
                if (summaries[i] && !reported[i]) {
                    reported[i] = true;
                    --left;
                    done.push_back(*summaries[i]);
                }
            }
        }
        // With --json each port's line goes out as soon as it is known.
        if (context.options.json) {
            for (Summary& summary : done) {
                summary.imageSha256 = context.imageSha256;
                results.result(std::move(summary));
            }
        }
        board.redraw();
    }
    for (std::thread& thread : threads)
        thread.join();

    board.clear();
    if (!context.options.json) {
        for (std::optional<Summary>& summary : summaries)
            results.result(std::move(*summary));
    }
    results.summary(context.imageSha256);
    return results.status();
}

} // namespace korv::cli
