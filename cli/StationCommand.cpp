/*
 * Runs a station on the terminal. StationConsole observes a jobs::StationRunner: it keeps one
 * board row per slot, writes result lines and notes through a ResultWriter, and, for a station
 * that takes labels, sign-ins or work orders, passes lines read from standard input on to the
 * runner. run() adds the rows, starts the scan reader, hands control to the runner until it
 * returns, and then stops the reader before printing the summary and the counts. The reader's
 * thread reaches the run only through runner_.scan and the atomic scansEnded_, which looked()
 * drains on the run's thread.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/RunContext.h"
#include "cli/ScanReader.h"
#include "console/Console.h"
#include "console/ExitCode.h"
#include "console/LatencyWarning.h"
#include "console/PortBoard.h"
#include "console/PortBoardObserver.h"
#include "console/Reasons.h"
#include "console/ResultWriter.h"
#include "console/ScanLine.h"
#include "console/ScanWords.h"
#include "console/StationCounts.h"
#include "console/StationNotices.h"
#include "jobs/StationRunner.h"
#include "lang/Translate.h"
#include "records/LocalTime.h"
#include "station/Counts.h"
#include "station/ScanCode.h"

namespace korv::cli {
namespace {

using namespace console;
using jobs::AttemptEnd;
using jobs::PortTarget;
using jobs::StationRunner;
using lang::fill;
using lang::tr;

using records::today;

// Codes come on standard input only for a station that takes them; any
// other leaves standard input alone.
bool takesScans(const station::Station& station)
{
    // True as soon as any one of labels, sign-in or a work order prefix is in use.
    return station.labels != station::LabelRule::Off || station.operatorRule != station::SignIn::Off
        || !station.workOrderPrefix.empty();
}

// The station's run told on the terminal: a row of the board per slot, a
// result line per attempt, notes for what goes wrong.
class StationConsole : public jobs::StationObserver {
public:
    // The members are built in declaration order: board_ reads boardShown_, and results_ takes
    // board_. The board is drawn only when standard error takes control sequences.
    StationConsole(RunContext& context, const StationSetup& setup)
        : context_(context),
          setup_(setup),
          boardShown_(errorRedraw() == Redraw::ControlSequences),
          board_(stderr, boardShown_, terminalColumns(), context.jobs.image.size()),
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
    void labelling(std::size_t slot) override;
    void scanned(const jobs::ScanOutcome& outcome) override;
    void looked() override;

private:
    std::string waitingText(std::size_t slot) const;
    void showWaiting(std::size_t slot);
    void showLabelQueue();
    void startScans();
    void take(const InputLine& line);
    void noteSignIn(bool starting);

    RunContext& context_;
    const StationSetup& setup_;
    bool boardShown_;
    PortBoard board_;
    ResultWriter results_;
    StationRunner runner_;
    // These are indexed by slot and filled in run() before runner_.run starts. Every callback that
    // indexes rows_[slot] or where_[slot] relies on that order.
    std::vector<int> rows_;
    std::vector<std::string> where_;  // each slot's row label while it holds a device
    std::vector<std::string> slotNames_;
    std::unique_ptr<ScanReader> scans_;
    // How the standard input ended (an error code, 0 for its end), told by
    // the reader's thread and noted on the run's.
    std::atomic<int> scansEnded_{-1};
};

void StationConsole::startScans()
{
    // A station that takes no codes never starts a reader. The slot names are copied first so that
    // take() can match slot prefixes on the reader's thread.
    if (!takesScans(setup_.station))
        return;
    for (const station::Slot& slot : setup_.station.slots)
        slotNames_.push_back(slot.name);
    // Typing echoed on the terminal would break into the board's rows; each
    // code taken is said in a note instead.
    scans_ = std::make_unique<ScanReader>([this](const InputLine& line) { take(line); },
                                          [this](int error) { scansEnded_ = error; }, !boardShown_);
}

// On the reader's thread: the engine takes scans from any thread.
void StationConsole::take(const InputLine& line)
{
    // Too long to be anything: refused whatever it begins with, and shown
    // no longer than it takes to see that.
    if (line.tooLong) {
        // Cut to one byte past the longest valid code, so the runner still sees it as too long
        // without a huge line being echoed.
        runner_.scan(line.text.substr(0, station::kMaxCodeBytes + 1));
        return;
    }
    // A line whose slot prefix matches no slot name is passed with the index one past the last
    // slot, which names no slot.
    const ScanLine scan = scanLine(line.text, slotNames_);
    if (scan.noSuchSlot)
        runner_.scan(scan.code, slotNames_.size());
    else
        runner_.scan(scan.code, scan.slot);
}

void StationConsole::showLabelQueue()
{
    if (setup_.station.labels != station::LabelRule::Required)
        return;
    const std::vector<std::size_t> queue = runner_.labelQueue();
    for (std::size_t i = 0; i < queue.size(); ++i) {
        // Positions are 1-based. For a queue of slots {2, 0}, slot 3 is shown "1 of 2" and slot 1
        // "2 of 2".
        const JobWords words = labelWantedWords(static_cast<int>(i + 1), static_cast<int>(queue.size()), queue[i] + 1);
        board_.setStage(rows_[queue[i]], words.reason);
    }
}

void StationConsole::labelling(std::size_t slot)
{
    // A slot whose label was taken a moment ago is past its wait.
    if (!runner_.label(slot).empty())
        return;
    showLabelQueue();
    // Where no board is drawn, a log or a script is told which slot waits.
    if (!boardShown_) {
        const std::vector<std::size_t> queue = runner_.labelQueue();
        const auto place = std::find(queue.begin(), queue.end(), slot);
        // A slot not in the queue is reported as 1 of at least 1.
        const int queued = place == queue.end() ? 1 : static_cast<int>(place - queue.begin() + 1);
        const JobWords words
            = labelWantedWords(queued, static_cast<int>(std::max<std::size_t>(queue.size(), 1)), slot + 1);
        results_.note(where_[slot] + ": " + words.reason);
    }
}

void StationConsole::scanned(const jobs::ScanOutcome& outcome)
{
    const std::string notice = scanNotice(outcome, setup_.station, context_.utf8);
    if (!notice.empty())
        results_.note(notice);
    // Only outcomes that name an existing slot change a row.
    if (outcome.slot && *outcome.slot < rows_.size()) {
        const std::size_t slot = *outcome.slot;
        if (outcome.kind == jobs::ScanOutcome::Kind::LabelTaken)
            board_.relabel(rows_[slot], where_[slot] + "; " + labelText(outcome.code, context_.utf8));
        else if (outcome.kind == jobs::ScanOutcome::Kind::LabelDropped)
            board_.relabel(rows_[slot], where_[slot]);
    }
    showLabelQueue();
}

void StationConsole::looked()
{
    // Takes the value and resets it to -1, so each end of input is noted once. 0 means the input
    // ended; a positive value is the system's error code.
    const int ended = scansEnded_.exchange(-1);
    if (ended == 0)
        results_.note(tr("standard input has ended: no more codes are read from it; the run goes on"));
    else if (ended > 0)
        results_.note(fill(tr("standard input could not be read (%1): no more codes are read from it; the run goes on"),
                           {lang::systemErrorText(ended)}));
    showLabelQueue();
    board_.redraw();
}

// At the start: who must sign in; at the end, heading the summary: who was
// signed in last.
void StationConsole::noteSignIn(bool starting)
{
    // At the start the sign-in line shows whenever sign-in is in use; at the end it shows only if
    // someone did sign in.
    const bool used = setup_.station.operatorRule != station::SignIn::Off;
    const bool required = setup_.station.operatorRule == station::SignIn::Required;
    const std::string& name = runner_.operatorName();
    if (const std::string text
        = operatorText(used && (starting || !name.empty()), required && starting, name, context_.utf8);
        !text.empty())
        results_.note(text);
    if (const std::string text = workOrderText(runner_.workOrder(), context_.utf8); !text.empty())
        results_.note(text);
}

void StationConsole::shareChanged(records::ShareState state, const records::RecordFailure& failure)
{
    results_.note(shareNotice(state, setup_.station.shared, setup_.station.records, failure));
}

std::string StationConsole::waitingText(std::size_t slot) const
{
    // The counts are for today's date.
    const std::string counts = slotCountsText(runner_.counts().slot(slot, today()));
    if (runner_.stopped(slot))
        return fill(tr("stopped: a record could not be written; %1"), {counts});
    return fill(tr("waiting for a device; %1"), {counts});
}

void StationConsole::showWaiting(std::size_t slot)
{
    where_[slot] = setup_.station.slots[slot].name;
    board_.relabel(rows_[slot], where_[slot]);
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
    // No warning in identify-only runs or when runner_.reopening(slot) is true.
    if (!context_.jobs.settings.identifyOnly && !runner_.reopening(slot)) {
        if (const auto warning = latencyWarning(target.choice.name(), details))
            results_.note(fill(tr("%1: warning: %2"), {where, *warning}));
    }
    where_[slot] = where;
    board_.relabel(rows_[slot], where);
    // The returned observer draws this attempt's progress on the slot's own row.
    return std::make_unique<PortBoardObserver>(board_, rows_[slot], context_.utf8);
}

void StationConsole::ended(std::size_t slot, AttemptEnd attempt)
{
    // The word is taken before the summary is moved into results_.
    const std::string word = resultWord(attempt.summary.outcome);
    // A port that again did not open was told and counted the first time.
    if (!attempt.repeated)
        results_.result(std::move(attempt.summary));
    if (attempt.recordFailure)
        results_.note(recordFailedNotice(setup_.station.slots[slot].name, *attempt.recordFailure));
    // A device still in the slot keeps its result and counts on the row; otherwise the row goes
    // back to waiting.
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
    if (setup_.standInId)
        results_.note(standInIdNotice(*setup_.standInId));
    noteSignIn(true);
    for (std::size_t i = 0; i < setup_.station.slots.size(); ++i) {
        rows_.push_back(board_.add(setup_.station.slots[i].name));
        where_.push_back(setup_.station.slots[i].name);
        board_.setStage(rows_.back(), waitingText(i));
    }
    startScans();
    runner_.run(*this);
    // Destroying the reader stops it and waits for its thread, so no scan callback arrives once
    // the summary starts.
    scans_.reset();

    // The board is cleared before the summary so that its redraws do not overwrite the summary
    // lines.
    board_.clear();
    results_.note(lang::trc("the watch", "stopped"));
    noteSignIn(false);
    results_.summary(context_.jobs.imageSha256);
    for (const std::string& line : countLines(setup_.station, runner_.counts(), today(), context_.options.json))
        results_.line(line);
    runner_.tellShare(*this);
    // The higher of the results' status and the record-failure status.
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
