/*
 * Runs the update of several ports at once, showing each port as a row of a shared board on
 * standard error. Each target first gets its row and, unless the run only identifies, any latency
 * warning as a note. One JobRunner then starts a job per target, with an observer tied to that
 * target's row. The loop collects the jobs that end within each redraw period and redraws the
 * board after each collection. With --json each result is written as its job ends; otherwise the
 * results are written after the board is cleared, in target order, and a closing summary and the
 * exit status follow.
 */
#include <memory>
#include <optional>

#include "cli/RunContext.h"
#include "console/Console.h"
#include "console/LatencyWarning.h"
#include "console/PortBoard.h"
#include "console/PortBoardObserver.h"
#include "console/Reasons.h"
#include "console/ResultWriter.h"
#include "jobs/JobRunner.h"
#include "lang/Translate.h"

namespace korv::cli {

using namespace console;
using jobs::JobRunner;
using jobs::PortTarget;
using jobs::Summary;

int runManyPorts(RunContext& context, const std::vector<PortTarget>& targets)
{
    // A console that cannot move its cursor up gets the board's plain lines.
    PortBoard board(stderr, errorRedraw() == Redraw::ControlSequences, terminalColumns(), context.jobs.image.size());
    // Result lines go to both the standard output and the log of the context.
    ResultWriter results({context.out, context.log}, board, context.options.json, false, context.utf8,
                         context.jobs.settings.identifyOnly);

    if (!context.imageLine.empty())
        results.note(context.imageLine);
    std::vector<int> rows;
    for (const PortTarget& target : targets) {
        if (!context.jobs.settings.identifyOnly) {
            if (const auto warning = latencyWarning(target.choice.name(), describePort(target.path)))
                results.note(
                    lang::fill(lang::tr("%1: warning: %2"), {portWhere(target.choice.name(), target.path), *warning}));
        }
        // board.add returns the row's handle; rows is filled in target order, so rows[i] belongs
        // to targets[i] when the jobs start.
        rows.push_back(board.add(portWhere(target.choice.name(), target.path)));
    }

    // One slot per target, filled as its job ends; ended.id is used as the index, so a job's id
    // must be its target's position.
    std::vector<std::optional<Summary>> summaries(targets.size());
    {
        // The block ends the runner's lifetime before the board is cleared and the results are
        // written.
        JobRunner runner(context.jobs);
        for (std::size_t i = 0; i < targets.size(); ++i)
            runner.start(targets[i], std::make_unique<PortBoardObserver>(board, rows[i], context.utf8));
        while (runner.running() > 0) {
            // collect waits at most until one redraw period from now, so the board is redrawn at
            // least that often while jobs run.
            for (JobRunner::Ended& ended : runner.collect(JobRunner::Clock::now() + kRedrawPeriod)) {
                // With --json each port's line goes out as soon as it is known.
                if (context.options.json)
                    results.result(ended.summary);
                summaries[static_cast<std::size_t>(ended.id)] = std::move(ended.summary);
            }
            board.redraw();
        }
    }

    board.clear();
    if (!context.options.json) {
        for (std::optional<Summary>& summary : summaries)
            results.result(std::move(*summary));
    }
    results.summary(context.jobs.imageSha256);
    return results.status();
}

}  // namespace korv::cli
