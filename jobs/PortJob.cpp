#include "jobs/PortJob.h"

#include <algorithm>

#include "text/Encodings.h"
#include "update/ThreadReplyTimer.h"

namespace korv::jobs {
namespace {

using namespace std::chrono_literals;

constexpr auto kProgressPeriod = 100ms;

// What the failed open itself found.
OpenDiagnosis whyNotOpen(const std::string& path, const std::optional<SerialPortChannel::OpenFailure>& open)
{
    OpenDiagnosis failure;
    failure.cause = SerialError::Io;
    if (open) {
        failure.cause = open->cause;
        failure.settings = open->step == SerialPortChannel::OpenFailure::Step::Settings;
    }
    if (failure.cause == SerialError::Busy)
        failure.holders = otherPortHolders(path);
    if (failure.cause == SerialError::AccessDenied) {
        failure.group = deviceGroup(path);
        failure.inGroup = inDeviceGroup(path);
    }
    return failure;
}

char lowered(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameModel(const std::string& a, const std::string& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return lowered(x) == lowered(y); });
}

}  // namespace

bool modelAccepted(const std::string& model, const std::vector<std::string>& acceptedModels)
{
    const std::string name = cp1251ToUtf8(model);
    return acceptedModels.empty()
        || std::any_of(acceptedModels.begin(), acceptedModels.end(),
                       [&name](const std::string& accepted) { return sameModel(name, accepted); });
}

PortJob::PortJob(PortTarget target, ImageStore image, PortJobSettings settings)
    : target_(std::move(target)),
      image_(std::move(image)),
      settings_(std::move(settings))
{
}

void PortJob::interrupt()
{
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    if (flasher_ != nullptr)
        flasher_->interrupt();
    if (target_.gate)
        target_.gate->interrupt();
}

Summary PortJob::run(PortJobObserver& observer)
{
    Summary summary;
    summary.port = target_.choice.name();
    summary.path = target_.path;
    summary.slot = target_.slot;
    summary.identifyTimeout = settings_.identifyTimeout;
    std::optional<std::chrono::steady_clock::time_point> openedAt;
    const auto ended = [&summary, &openedAt](Outcome outcome) {
        summary.outcome = outcome;
        if (openedAt && summary.stage != Stage::BeforeOpen)
            summary.elapsed
                = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *openedAt);
        return summary;
    };
    if (target_.path.empty()) {
        OpenDiagnosis noDevice;
        noDevice.noSuchPort = true;
        noDevice.cause = SerialError::NotFound;
        summary.openFailure = noDevice;
        return ended(Outcome::OpenFailed);
    }
    {
        // Interrupted before it began: the port is not even opened.
        std::lock_guard lock(mutex_);
        if (interrupted_)
            return ended(Outcome::Interrupted);
    }
    Flasher flasher({threadReplyTimers(), image_, settings_.trace, summary.port, settings_.openDevice});
    {
        std::lock_guard lock(mutex_);
        flasher_ = &flasher;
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
    openedAt = std::chrono::steady_clock::now();
    const Outcome identified = flasher.identify(target_.path, settings_.identifyTimeout);
    if (identified == Outcome::OpenFailed) {
        summary.openFailure = whyNotOpen(target_.path, flasher.openFailure());
        return ended(identified);
    }
    summary.stage = Stage::Identifying;
    if (identified != Outcome::Identified) {
        flasher.close();
        summary.portGone = flasher.portGone();
        summary.lastReply = flasher.lastRejectedReply();
        return ended(identified);
    }
    summary.identity = flasher.identity();
    observer.identified(*summary.identity);
    if (!modelAccepted(summary.identity->name, settings_.acceptedModels)) {
        flasher.close();
        summary.acceptedModels = settings_.acceptedModels;
        return ended(Outcome::WrongDevice);
    }
    if (settings_.identifyOnly) {
        flasher.close();
        return ended(Outcome::Identified);
    }
    if (target_.gate) {
        const LabelGate::Passage passage = target_.gate->wait();
        if (passage != LabelGate::Passage::Write) {
            flasher.close();
            return ended(passage == LabelGate::Passage::Drop ? Outcome::Unlabelled : Outcome::Interrupted);
        }
    }

    summary.stage = Stage::Writing;
    observer.writing();
    const Outcome written
        = flasher.write([&observer](const Progress& progress) { observer.progressed(progress); }, kProgressPeriod);
    summary.transferRan = true;
    summary.progress = flasher.progress();
    summary.transferFailure = flasher.failure();
    summary.startFailure = flasher.startFailure();
    return ended(written);
}

const char* resultName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Updated:
        return "updated";
    case Outcome::Identified:
        return "identified";
    case Outcome::FinishedEarly:
        return "finished-early";
    case Outcome::StartUnconfirmed:
        return "start-unconfirmed";
    case Outcome::OpenFailed:
        return "open-failed";
    case Outcome::NotIdentified:
        return "not-identified";
    case Outcome::WrongDevice:
        return "wrong-device";
    case Outcome::TransferFailed:
        return "transfer-failed";
    case Outcome::Interrupted:
        return "interrupted";
    case Outcome::Unlabelled:
        return "no-label";
    }
    return "unknown";
}

}  // namespace korv::jobs
