/*
 * Runs the update of a single port, reporting through OnePortReport instead of a board. It waits
 * one redraw period at a time until the only job's summary arrives, and then the report's end
 * gives the exit status.
 */
#include <memory>
#include <optional>

#include "cli/RunContext.h"
#include "console/OnePortReport.h"
#include "console/PortBoard.h"
#include "jobs/JobRunner.h"

namespace korv::cli {

int runOnePort(RunContext& context, const jobs::PortTarget& target)
{
    const console::OnePortReport report(context.options.json, context.out);
    if (!context.imageLine.empty())
        report.info(context.imageLine);
    std::optional<jobs::Summary> ended;
    {
        jobs::JobRunner runner(context.jobs);
        runner.start(target, std::make_unique<console::OnePortObserver>(report, target, context.utf8));
        // The loop leaves only once the one job's summary has arrived.
        while (!ended) {
            for (jobs::JobRunner::Ended& job : runner.collect(jobs::JobRunner::Clock::now() + console::kRedrawPeriod))
                ended = std::move(job.summary);
        }
    }
    return report.end(*ended, context.utf8, context.log);
}

}  // namespace korv::cli
