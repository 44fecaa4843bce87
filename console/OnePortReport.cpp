#include "console/OnePortReport.h"

#include <cstdio>

#include "console/Console.h"
#include "console/ExitCode.h"
#include "console/LatencyWarning.h"
#include "console/Reasons.h"
#include "console/ResultJson.h"
#include "console/ResultWriter.h"
#include "lang/Translate.h"
#include "text/Printable.h"
#include "update/Protocol.h"

namespace korv::console {

using jobs::Outcome;
using jobs::Summary;
using lang::fill;
using lang::tr;

void OnePortReport::info(const std::string& text) const
{
    if (!json_) {
        out_.write(text + "\n");
        return;
    }
    writeText(stderr, text + "\n");  // nowhere to report a failure
}

int OnePortReport::end(const Summary& summary, bool utf8, StandardOutput* log) const
{
    if (summary.outcome == Outcome::Updated)
        info(fill(tr("Updated: %1 bytes in %2; the device was told to start the new firmware"),
                  {std::to_string(summary.progress.bytes), secondsText(summary.progress.seconds)}));
    if (const std::string reason = reasonText(summary, utf8); !reason.empty())
        tellError(reason);
    if (json_)
        out_.write(jsonLine(summary) + "\n");
    if (log != nullptr)
        // A log file is read as UTF-8, like JSON.
        log->write((json_ ? jsonLine(summary) : ResultWriter::resultText(summary, true)) + "\n");
    return out_.settle(statusOf(exitCodeOf(summary.outcome)),
                       fill(tr("the run ended as %1"), {jobs::resultName(summary.outcome)}));
}

OnePortObserver::OnePortObserver(const OnePortReport& report, const jobs::PortTarget& target, bool utf8)
    : report_(report),
      target_(target),
      where_(portWhere(target.choice.name(), target.path)),
      utf8_(utf8)
{
}

void OnePortObserver::opening()
{
    report_.info(fill(tr("Port %1, %2 %3"), {where_, rateText(), protocol::kFrame}));
}

void OnePortObserver::identified(const jobs::Identity& identity)
{
    report_.info(fill(tr("Device: %1"), {printable(identity.reply, utf8_)}));
}

void OnePortObserver::writing()
{
    if (const auto warning = latencyWarning(target_.choice.name(), describePort(target_.path)))
        report_.info(fill(tr("Warning: %1"), {*warning}));
    report_.info(fill(tr("Writing %1 bytes in %2 blocks"),
                      {std::to_string(protocol::kImageBytes), std::to_string(protocol::kBlocks)}));
    display_.emplace(stderr, errorRedraw(), protocol::kImageBytes, terminalColumns());
}

void OnePortObserver::progressed(const jobs::Progress& progress)
{
    display_->update(progress);
}

void OnePortObserver::ended(const Summary& summary)
{
    if (display_)
        display_->finish(summary.progress);
}

}  // namespace korv::console
