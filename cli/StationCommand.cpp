#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "cli/RunContext.h"
#include "console/Console.h"
#include "console/ExitCode.h"
#include "console/LatencyWarning.h"
#include "console/PortBoard.h"
#include "console/PortBoardObserver.h"
#include "console/Reasons.h"
#include "console/ResultWriter.h"
#include "console/StationCounts.h"
#include "console/StationNotices.h"
#include "jobs/StationRunner.h"
#include "lang/Translate.h"
#include "records/LocalTime.h"
#include "station/Counts.h"

namespace korv::cli {
namespace {

using namespace console;
using jobs::AttemptEnd;
using jobs::PortTarget;
using jobs::StationRunner;
using lang::fill;
using lang::tr;

using records::today;

// The station's run told on the terminal: a row of the board per slot, a
// result line per attempt, notes for what goes wrong.
class StationConsole : public jobs::StationObserver {
public:
    StationConsole(RunContext& context, const StationSetup& setup)
        : context_(context),
          setup_(setup),
          board_(stderr, errorRedraw() == Redraw::ControlSequences, terminalColumns(), context.jobs.image.size()),
          results_({context.out, context.log}, board_, context.options.json, true, context.utf8,
                   context.jobs.settings.identifyOnly),
          runner_(context.jobs,
                  {setup.station, setup.book, setup.imageName,
                   [](const jobs::Summary& summary) { return reasonText(summary, true); }, kRedrawPeriod})
    {
    }

    int run();

    std::unique_ptr<jobs::PortJobObserver> starting(std::size_t slot, const PortTarget& target,
                                                    const PortDetails& details) override;
    void ended(std::size_t slot, AttemptEnd attempt) override;
    void cleared(std::size_t slot) override;
    void shareChanged(records::ShareState state, const records::RecordFailure& failure) override;
    void noSlotWorks() override { results_.note(noSlotWorksNotice()); }
    void looked() override { board_.redraw(); }

private:
    std::string waitingText(std::size_t slot) const;
    void showWaiting(std::size_t slot);

    RunContext& context_;
    const StationSetup& setup_;
    PortBoard board_;
    ResultWriter results_;
    StationRunner runner_;
    std::vector<int> rows_;
};

void StationConsole::shareChanged(records::ShareState state, const records::RecordFailure& failure)
{
    results_.note(shareNotice(state, setup_.station.shared, setup_.station.records, failure));
}

std::string StationConsole::waitingText(std::size_t slot) const
{
    const std::string counts = slotCountsText(runner_.counts().slot(slot, today()));
    if (runner_.stopped(slot))
        return fill(tr("stopped: a record could not be written; %1"), {counts});
    return fill(tr("waiting for a device; %1"), {counts});
}

void StationConsole::showWaiting(std::size_t slot)
{
    board_.relabel(rows_[slot], setup_.station.slots[slot].name);
    board_.setStage(rows_[slot], waitingText(slot));
}

void StationConsole::cleared(std::size_t slot)
{
    showWaiting(slot);
}

std::unique_ptr<jobs::PortJobObserver> StationConsole::starting(std::size_t slot, const PortTarget& target,
                                                                const PortDetails& details)
{
    const std::string where = setup_.station.slots[slot].name + ": " + portWhere(target.choice.name(), target.path);
    if (!context_.jobs.settings.identifyOnly && !runner_.reopening(slot)) {
        if (const auto warning = latencyWarning(target.choice.name(), details))
            results_.note(fill(tr("%1: warning: %2"), {where, *warning}));
    }
    board_.relabel(rows_[slot], where);
    return std::make_unique<PortBoardObserver>(board_, rows_[slot], context_.utf8);
}

void StationConsole::ended(std::size_t slot, AttemptEnd attempt)
{
    const std::string word = resultWord(attempt.summary.outcome);
    // A port that again did not open was told and counted the first time.
    if (!attempt.repeated)
        results_.result(std::move(attempt.summary));
    if (attempt.recordFailure)
        results_.note(recordFailedNotice(setup_.station.slots[slot].name, *attempt.recordFailure));
    if (attempt.deviceThere)
        board_.setStage(rows_[slot], word + "; " + slotCountsText(runner_.counts().slot(slot, today())));
    else
        showWaiting(slot);
}

int StationConsole::run()
{
    if (!context_.imageLine.empty())
        results_.note(context_.imageLine);
    results_.note(stationText(setup_.station, runner_.notifies()));
    for (std::size_t i = 0; i < setup_.station.slots.size(); ++i) {
        rows_.push_back(board_.add(setup_.station.slots[i].name));
        board_.setStage(rows_.back(), waitingText(i));
    }
    runner_.run(*this);

    board_.clear();
    results_.note(lang::trc("the watch", "stopped"));
    results_.summary(context_.jobs.imageSha256);
    for (const std::string& line : countLines(setup_.station, runner_.counts(), today(), context_.options.json))
        results_.line(line);
    runner_.tellShare(*this);
    int status = results_.status();
    if (runner_.recordFailed())
        status = std::max(status, statusOf(ExitCode::RecordFailed));
    return status;
}

}  // namespace

int runStation(RunContext& context, const StationSetup& setup)
{
    StationConsole run(context, setup);
    return run.run();
}

}  // namespace korv::cli
