/*
 * Runs the update of one port on a Flasher and turns what happens into a Summary, with a reason
 * for the user and, through exitCodeOf, an exit status. run goes through its stages in order,
 * telling the observer of each: it opens and identifies, stops there with --identify, and
 * otherwise writes and starts the image. interrupt can be called from another thread. It sets a
 * flag under mutex_ and reaches the Flasher only while run has it registered. Every end passes
 * through finish, which records the outcome and a closing trace line.
 */
#include "cli/PortJob.h"

#include "cli/ExitCode.h"
#include "cli/PortListing.h"
#include "cli/Reasons.h"
#include "cli/TerminalText.h"
#include "lang/Translate.h"
#include "update/Protocol.h"
#include "update/ThreadReplyTimer.h"

namespace korv::cli {
namespace {

using namespace std::chrono_literals;

// Passed to Flasher::write as the progress period.
constexpr auto kProgressPeriod = 100ms;
// A bootloader left in the middle of a transfer takes the next request for
// image bytes: it has to start afresh.
constexpr const char* kRestartHint = lang::N_("restart it into its bootloader before the next attempt");

// What the failed open itself found; the port is not opened again to ask,
// which could take it from under the program that holds it now.
OpenDiagnosis whyNotOpen(const std::string& port, const std::string& path,
                         const std::optional<SerialPortChannel::OpenFailure>& open)
{
    // Io is the cause used when the flasher recorded no open failure.
    OpenDiagnosis failure{port, path, SerialError::Io, {}, {}, false, false};
    if (open) {
        failure.cause = open->cause;
        // Marks a port that opened but refused the line settings.
        failure.settings = open->step == SerialPortChannel::OpenFailure::Step::Settings;
    }
    // Who holds the port is looked up only for Busy, and the device group only for AccessDenied.
    if (failure.cause == SerialError::Busy)
        failure.holders = otherHolders(path);
    if (failure.cause == SerialError::AccessDenied) {
        failure.group = deviceGroup(path);
        failure.inGroup = inDeviceGroup(path);
    }
    return failure;
}

}  // namespace

std::string PortTarget::where() const
{
    // With label "COM3" and path "/dev/ttyUSB0" this gives "COM3 (/dev/ttyUSB0)"; with an empty
    // path, or a path equal to the label, only the label.
    return label == path || path.empty() ? label : label + " (" + path + ")";
}

int exitCodeOf(Outcome outcome)
{
    switch (outcome) {
    // A successful identify and a successful update share exit status 0, as the help text says.
    case Outcome::Identified:
    case Outcome::Updated:
        return kUpdated;
    case Outcome::FinishedEarly:
        return kFinishedEarly;
    case Outcome::OpenFailed:
        return kOpenFailed;
    case Outcome::NotIdentified:
        return kNotIdentified;
    // A start that may not have arrived shares status 1 with a failed transfer, matching the help
    // text.
    case Outcome::StartUnconfirmed:
    case Outcome::TransferFailed:
        return kTransferFailed;
    case Outcome::Interrupted:
        return kInterrupted;
    }
    // Reached only for a value outside the enumerators.
    return kTransferFailed;
}

PortJob::PortJob(PortTarget target, ImageStore image, PortJobSettings settings)
    : target_(std::move(target)),
      image_(std::move(image)),
      settings_(std::move(settings))
{
}

// Sets the flag under the lock, so run sees it whether it is called before, during or after the
// Flasher is registered.
void PortJob::interrupt()
{
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    if (flasher_ != nullptr)
        flasher_->interrupt();
}

// Fills in the caller's summary and returns a copy of it; the trace, when there is one, gets the
// result line.
Summary PortJob::finish(Summary& summary, Outcome outcome, std::string reason) const
{
    summary.outcome = outcome;
    summary.reason = std::move(reason);
    // The trace ends with what came of it, the cause of a failure included.
    if (settings_.trace)
        settings_.trace->note(target_.label,
                              std::string("result ") + resultName(outcome)
                                  + (summary.reason.empty() ? "" : ": " + summary.reason));
    return summary;
}

Summary PortJob::run(PortJobObserver& observer)
{
    Summary summary;
    summary.port = target_.label;
    summary.path = target_.path;
    // A target with no path is reported as a port that does not exist, before any interrupt is
    // looked at.
    if (target_.path.empty())
        return finish(summary, Outcome::OpenFailed, noSuchPortReason(target_.label));
    const std::string where = target_.where();

    {
        // Interrupted before it began: the port is not even opened.
        std::lock_guard lock(mutex_);
        if (interrupted_)
            return finish(summary, Outcome::Interrupted, lang::tr("interrupted before the port was opened"));
    }
    // Built on the stack; the Forget guard below unregisters it before it is destroyed.
    Flasher flasher({threadReplyTimers(), image_, settings_.trace, target_.label, settings_.openDevice});
    {
        std::lock_guard lock(mutex_);
        flasher_ = &flasher;
        // The flag is checked again under the lock: an interrupt that came after the first check
        // found no flasher to forward to, so it is passed on here.
        if (interrupted_)
            flasher.interrupt();
    }
    // interrupt() must not reach the flasher once it is gone.
    struct Forget {
        PortJob& job;
        ~Forget()
        {
            std::lock_guard lock(job.mutex_);
            job.flasher_ = nullptr;
        }
    } forget{*this};

    observer.opening();
    const Outcome identified = flasher.identify(target_.path, settings_.identifyTimeout);
    switch (identified) {
    case Outcome::Identified:
        break;
    case Outcome::OpenFailed:
        return finish(summary, identified,
                      openFailureReason(whyNotOpen(target_.label, target_.path, flasher.openFailure())));
    case Outcome::Interrupted:
        flasher.close();
        return finish(summary, identified, lang::tr("interrupted before the device identified; the port is closed"));
    // Any other outcome is a failed identify: the port having gone away is reported as such,
    // otherwise the last rejected reply is shown made printable for the terminal.
    default:
        flasher.close();
        if (const auto gone = flasher.portGone())
            return finish(summary, identified, portGoneBeforeIdentityReason(where, *gone));
        return finish(summary, identified,
                      notIdentifiedReason(where, settings_.identifyTimeout,
                                          printable(flasher.lastRejectedReply(), settings_.utf8)));
    }
    summary.identity = flasher.identity();
    observer.identified(*summary.identity);
    // With --identify the port is closed right after the identity is reported, and nothing is
    // written.
    if (settings_.identifyOnly) {
        flasher.close();
        return finish(summary, Outcome::Identified);
    }

    observer.writing();
    // Progress is forwarded to the observer from inside write.
    const Outcome written
        = flasher.write([&observer](const Progress& progress) { observer.progressed(progress); }, kProgressPeriod);
    // Set whatever write returned, an interrupted or failed transfer included.
    summary.transferRan = true;
    summary.progress = flasher.progress();

    switch (written) {
    case Outcome::Updated:
        return finish(summary, written);
    case Outcome::FinishedEarly:
        return finish(summary, written, finishedEarlyReason(summary.progress));
    case Outcome::StartUnconfirmed:
        return finish(summary, written, startUnconfirmedReason(flasher.startFailure()));
    case Outcome::Interrupted:
        return finish(
            summary, written,
            lang::fill(lang::tr("interrupted after %1 of %2 bytes; the port is closed and the device was not "
                                "told to start: %3"),
                       {std::to_string(summary.progress.bytes), std::to_string(kImageSize), lang::tr(kRestartHint)}));
    // Failed transfers, with the flasher's recorded failure and the same restart hint.
    default:
        return finish(summary, written,
                      lang::fill(lang::tr("%1; the device was not told to start: %2"),
                                 {transferFailureReason(flasher.failure()), lang::tr(kRestartHint)}));
    }
}

}  // namespace korv::cli
