#include "console/Reasons.h"

#include <cstdio>

#include "console/SystemHelp.h"
#include "lang/Translate.h"
#include "text/Printable.h"
#include "update/Protocol.h"

namespace korv::console {
namespace {

using jobs::OpenDiagnosis;
using jobs::Outcome;
using jobs::Progress;
using jobs::Summary;
using jobs::TransferFailure;
using lang::fill;
using lang::tr;

// A bootloader left in the middle of a transfer takes the next request for
// image bytes: it has to start afresh.
constexpr const char* kRestartHint = lang::N_("restart it into its bootloader before the next attempt");

}  // namespace

std::string modelList(const std::vector<std::string>& models)
{
    std::string text;
    for (const std::string& model : models)
        text += (text.empty() ? "" : ", ") + model;
    return text;
}

std::string portWhere(const std::string& name, const std::string& path)
{
    return name == path || path.empty() ? name : name + " (" + path + ")";
}

std::string secondsText(double seconds)
{
    char number[32];
    std::snprintf(number, sizeof number, "%.1f", seconds);  // NOLINT(cert-err33-c): fits: a run's seconds
    return fill(tr("%1 s"), {number});
}

std::string rateText()
{
    return fill(tr("%1 bit/s"), {std::to_string(protocol::kBitRate)});
}

bool heldByModemManager(const std::vector<PortHolder>& holders)
{
    for (const PortHolder& holder : holders) {
        if (holder.command == "ModemManager")
            return true;
    }
    return false;
}

std::string holderText(const PortHolder& holder)
{
    return fill(tr("%1 (pid %2)"),
                {holder.command.empty() ? tr("a process") : holder.command, std::to_string(holder.pid)});
}

std::string holderNames(const std::vector<PortHolder>& holders)
{
    std::string names;
    for (const PortHolder& holder : holders)
        names += (names.empty() ? "" : ", ") + holderText(holder);
    return names;
}

std::string holdersText(const std::vector<PortHolder>& holders)
{
    const std::string names = holderNames(holders);
    return names.empty() ? names : fill(tr("held by %1"), {names});
}

std::string groupHint(const std::string& group)
{
    if (group.empty() || group == "root")
        return tr("ask the administrator for access to the device");
    return fill(tr("join the group '%1' (sudo usermod -aG %1 \"$USER\"), then log out and in again"), {group});
}

// What a port that went away suggests, for the person at the bench.
constexpr const char* kGoneHint
    = lang::N_("the adapter may have been unplugged or its connection lost: check the cable and the adapter");

std::string openFailureReason(const std::string& where, const OpenDiagnosis& f)
{
    if (f.settings)
        return fill(tr("cannot open %1: the port does not take %2 %3 (%4)"),
                    {where, rateText(), protocol::kFrame, describe(f.cause)});
    switch (f.cause.kind) {
    case SerialError::NotFound:
        return fill(tr("cannot open %1: no such device; is the adapter plugged in?"), {where})
            + seeDocumentation(Trouble::PortMissing);
    case SerialError::Busy: {
        const std::string held = holdersText(f.holders);
        return (held.empty()
                    ? fill(tr("cannot open %1: the port is in use by another program; close it and try again"), {where})
                    : fill(tr("cannot open %1: the port is in use by another program (%2); close it and "
                              "try again"),
                           {where, held}))
            + seeDocumentation(heldByModemManager(f.holders) ? Trouble::ModemManager : Trouble::InUse);
    }
    case SerialError::AccessDenied:
        if (f.inGroup)
            return fill(tr("cannot open %1: permission denied, although you are in the group '%2'"), {where, f.group})
                + seeDocumentation(Trouble::PermissionDenied);
        return fill(tr("cannot open %1: permission denied; %2"), {where, groupHint(f.group)})
            + seeDocumentation(Trouble::PermissionDenied);
    case SerialError::NotATerminal:
        return fill(tr("cannot open %1: not a serial port"), {where});
    default:
        return fill(tr("cannot open %1: the system refused it (%2)"), {where, describe(f.cause)});
    }
}

std::string noSuchPortReason(const std::string& port)
{
    return fill(tr("there is no port %1 on this machine (--list shows the ports)"), {port})
        + seeDocumentation(Trouble::PortMissing);
}

std::string notIdentifiedReason(const std::string& port, std::chrono::milliseconds timeout,
                                const std::string& lastReplyPrintable)
{
    char seconds[32];
    // NOLINTNEXTLINE(cert-err33-c): fits
    std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(timeout.count()) / 1000);
    if (lastReplyPrintable.empty())
        return fill(tr("no Korvantemis device answered on %1 within %2 s (no reply at all); check the cable and "
                       "that the device is in its bootloader"),
                    {port, seconds});
    return fill(tr("no Korvantemis device answered on %1 within %2 s (last reply: \"%3\")"),
                {port, seconds, lastReplyPrintable});
}

std::string portGoneBeforeIdentityReason(const std::string& port, const SerialFailure& cause)
{
    return fill(tr("the port %1 went away before the device identified (%2); %3"),
                {port, describe(cause), tr(kGoneHint)});
}

std::string transferFailureReason(const TransferFailure& f)
{
    if (f.portGone && f.beforeStart)
        return fill(tr("the port went away before the first block was sent (%1); %2"),
                    {describe(f.goneCause), tr(kGoneHint)});
    if (f.beforeStart)
        return fill(tr("the device sent an unexpected reply (%1 in hex) before the first block; nothing was written"),
                    {f.replyHex});
    if (f.block > protocol::kBlocks)
        return fill(tr("the device did not finish after the last block: its reply (%1 in hex) came in pieces or "
                       "was not the finished reply; the transfer was stopped"),
                    {f.replyHex});
    const std::string block = std::to_string(f.block);
    const std::string blocks = std::to_string(protocol::kBlocks);
    if (f.portGone)
        return fill(tr("the port went away after block %1 of %2 was sent (%3); %4"),
                    {block, blocks, describe(f.goneCause), tr(kGoneHint)});
    if (f.silent) {
        const auto silence = std::chrono::duration_cast<std::chrono::seconds>(protocol::kSilenceLimit);
        return fill(tr("the device stopped answering after block %1 of %2 was sent (no reply for %3 s); check the "
                       "cable and the device's power"),
                    {block, blocks, std::to_string(silence.count())});
    }
    if (f.replyHex.empty())
        return fill(tr("the device answered block %1 of %2 with nothing where %3 was expected (hex); the transfer "
                       "was stopped"),
                    {block, blocks, f.expectedHex});
    return fill(tr("the device answered block %1 of %2 with %3 where %4 was expected (hex); the transfer was "
                   "stopped"),
                {block, blocks, f.replyHex, f.expectedHex});
}

std::string wrongDeviceReason(const std::string& model, const std::string& accepted)
{
    return fill(tr("the device is a %1, and this station takes only %2; nothing was written to it: plug in a "
                   "device of the right model, or add %1 to the station file's models"),
                {model, accepted});
}

std::string finishedEarlyReason(const Progress& acknowledged)
{
    return fill(tr("the device declared the update finished after block %1 of %2, with only %3 of %4 bytes "
                   "acknowledged; it was not told to start the incomplete image: restart it into its bootloader "
                   "and try again; if it finishes early again, this image is not for this device"),
                {std::to_string(acknowledged.blocks), std::to_string(protocol::kBlocks),
                 std::to_string(acknowledged.bytes), std::to_string(protocol::kImageBytes)});
}

std::string startUnconfirmedReason(const SerialFailure& cause)
{
    return fill(tr("all %1 blocks were written and acknowledged, but the start command may not have reached the "
                   "device (%2); restart the device: if it does not run the new firmware, it is still in its "
                   "bootloader, and the update must be run again"),
                {std::to_string(protocol::kBlocks), describe(cause)});
}

const char* resultWord(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Updated:
        return lang::trc("port state", "updated");
    case Outcome::Identified:
        return lang::trc("port state", "identified");
    case Outcome::FinishedEarly:
        return lang::trc("port state", "finished early");
    case Outcome::StartUnconfirmed:
        return lang::trc("port state", "start unconfirmed");
    case Outcome::OpenFailed:
        return lang::trc("port state", "not opened");
    case Outcome::NotIdentified:
        return lang::trc("port state", "not identified");
    case Outcome::WrongDevice:
        return lang::trc("port state", "wrong device");
    case Outcome::TransferFailed:
        return lang::trc("port state", "transfer failed");
    case Outcome::Interrupted:
        return lang::trc("port state", "interrupted");
    case Outcome::Unlabelled:
        return lang::trc("port state", "no label");
    }
    return lang::trc("port state", "unknown");
}

JobWords jobWords(const Summary& s, bool utf8)
{
    const std::string where = portWhere(s.port, s.path);
    const char* const writeAgain = lang::N_("The device has no working firmware: plug it in again to write it anew");
    switch (s.outcome) {
    case Outcome::Identified:
    case Outcome::Updated:
        return {};
    case Outcome::OpenFailed:
        return {tr("The port could not be opened"), tr("Check the adapter's cable and plug the device in again"),
                !s.openFailure || s.openFailure->noSuchPort ? noSuchPortReason(s.port)
                                                            : openFailureReason(where, *s.openFailure)};
    case Outcome::NotIdentified:
        if (s.portGone)
            return {tr("The device was disconnected"), tr("Plug the device in again"),
                    portGoneBeforeIdentityReason(where, *s.portGone)};
        return {tr("The device did not answer"),
                tr("Check that the device is in bootloader mode, and plug it in again"),
                notIdentifiedReason(where, s.identifyTimeout, printable(s.lastReply, utf8))};
    case Outcome::WrongDevice: {
        const std::string model = s.identity ? printable(s.identity->name, utf8) : std::string();
        const std::string models = modelList(s.acceptedModels);
        return {fill(tr("Wrong model: %1"), {model}), fill(tr("This station takes %1: set the device aside"), {models}),
                wrongDeviceReason(model, models)};
    }
    case Outcome::FinishedEarly:
        return {tr("The device ended the update too early"),
                tr("Plug it in again to write it anew; if this happens again, set the device aside"),
                finishedEarlyReason(s.progress)};
    case Outcome::StartUnconfirmed:
        return {tr("The start was not confirmed"), tr("Check that the device starts; if it does not, plug it in again"),
                startUnconfirmedReason(s.startFailure)};
    case Outcome::TransferFailed: {
        const TransferFailure& f = s.transferFailure;
        return {f.portGone     ? tr("The device was disconnected during the update")
                    : f.silent ? tr("The device stopped answering")
                               : tr("The device reported a wrong check value"),
                tr(writeAgain),
                fill(tr("%1; the device was not told to start: %2"), {transferFailureReason(f), tr(kRestartHint)})};
    }
    case Outcome::Unlabelled:
        return {tr("Not written: no label was scanned"), tr("Plug the device in again and scan its label"),
                fill(tr("the device on %1 was taken away before its label was scanned; nothing was written to it"),
                     {where})};
    case Outcome::Interrupted:
        switch (s.stage) {
        case jobs::Stage::BeforeOpen:
            return {tr("The update was interrupted"), tr("Plug the device in again"),
                    tr("interrupted before the port was opened")};
        case jobs::Stage::Identifying:
            return {tr("The update was interrupted"), tr("Plug the device in again"),
                    tr("interrupted before the device identified; the port is closed")};
        case jobs::Stage::Writing:
            break;
        }
        return {tr("The update was interrupted"), tr(writeAgain),
                fill(tr("interrupted after %1 of %2 bytes; the port is closed and the device was not told to start: "
                        "%3"),
                     {std::to_string(s.progress.bytes), std::to_string(protocol::kImageBytes), tr(kRestartHint)})};
    }
    return {};
}

std::string reasonText(const Summary& s, bool utf8)
{
    return jobWords(s, utf8).reason;
}

}  // namespace korv::console
