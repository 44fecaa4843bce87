/*
 * Builds the English messages for a step that failed, each naming the port, what happened and what
 * to do; several end with a pointer to a README Troubleshooting section. openFailureReason and
 * transferFailureReason choose among their wordings by checking the fields of a diagnosis or
 * failure record in a fixed order, and the first match wins. holdersText, heldByModemManager and
 * groupHint are small pieces that both these messages and the port listing use.
 */
#include "cli/Reasons.h"

#include <cstdio>

#include "update/Protocol.h"

namespace korv::cli {
namespace {

// The README section, under its Troubleshooting heading, for the user who
// needs more than the message.
std::string seeReadme(const std::string& section)
{
    // Starts with "; " so it can be appended straight after a message's last clause.
    return "; see \"" + section + "\" under Troubleshooting in the README";
}

}  // namespace

bool heldByModemManager(const std::vector<PortHolder>& holders)
{
    // Matches the command name exactly; the pid plays no part.
    for (const PortHolder& holder : holders) {
        if (holder.command == "ModemManager")
            return true;
    }
    return false;
}

std::string holdersText(const std::vector<PortHolder>& holders)
{
    std::string text;
    for (const PortHolder& holder : holders) {
        // The first holder is prefixed "held by " and later ones ", "; a holder with no known
        // command is called "a process".
        text += text.empty() ? "held by " : ", ";
        text += (holder.command.empty() ? std::string("a process") : holder.command) + " (pid "
            + std::to_string(holder.pid) + ")";
    }
    return text;
}

std::string groupHint(const std::string& group)
{
    // For root's group or an unknown group, joining is not something to suggest.
    if (group.empty() || group == "root")
        return "ask the administrator for access to the device";
    // For the group "dialout" this tells the user to run usermod with -aG dialout and then log in
    // again, since a new group membership only takes effect in a new session.
    return "join the group '" + group + "' (sudo usermod -aG " + group + " \"$USER\"), then log out and in again";
}

// What a port that went away suggests, for the person at the bench.
constexpr const char* kGoneHint
    = "the adapter may have been unplugged or its connection lost: check the cable and the adapter";

std::string openFailureReason(const OpenDiagnosis& f)
{
    // Just the path when the user named the path itself, else "COM7 (/dev/ttyUSB0)".
    const std::string where = f.port == f.path ? f.path : f.port + " (" + f.path + ")";
    // Checked first: the device did open, so the cause kinds below do not apply.
    if (f.settings)
        return "cannot open " + where + ": the port does not take " + protocol::rateText() + " "
            + std::string(protocol::kFrame) + " (" + describe(f.cause) + ")";
    switch (f.cause.kind) {
    case SerialError::NotFound:
        return "cannot open " + where + ": no such device; is the adapter plugged in?"
            + seeReadme("The port is missing");
    // The README section depends on whether ModemManager is among the holders.
    case SerialError::Busy: {
        const std::string held = holdersText(f.holders);
        return "cannot open " + where + ": the port is in use by another program"
            + (held.empty() ? std::string() : " (" + held + ")") + "; close it and try again"
            + seeReadme(heldByModemManager(f.holders) ? "Busy right after plugging in: ModemManager"
                                                      : "In use by another program");
    }
    case SerialError::AccessDenied:
        // The user is already in the group, so joining it is not suggested.
        if (f.inGroup)
            return "cannot open " + where + ": permission denied, although you are in the group '" + f.group + "'"
                + seeReadme("Permission denied");
        return "cannot open " + where + ": permission denied; " + groupHint(f.group) + seeReadme("Permission denied");
    case SerialError::NotATerminal:
        return "cannot open " + where + ": not a serial port";
    default:
        return "cannot open " + where + ": the system refused it (" + describe(f.cause) + ")";
    }
}

std::string noSuchPortReason(const std::string& port)
{
    return "there is no port " + port + " on this machine (--list shows the ports)" + seeReadme("The port is missing");
}

std::string notIdentifiedReason(const std::string& port, std::chrono::milliseconds timeout,
                                const std::string& lastReplyPrintable)
{
    char seconds[32];
    // NOLINTNEXTLINE(cert-err33-c): fits
    std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(timeout.count()) / 1000);
    std::string text = "no Korvantemis device answered on " + port + " within " + seconds + " s";
    // An empty printable reply means no bytes arrived at all.
    if (lastReplyPrintable.empty())
        return text + " (no reply at all); check the cable and that the device is in its bootloader";
    return text + " (last reply: \"" + lastReplyPrintable + "\")";
}

std::string portGoneBeforeIdentityReason(const std::string& port, const std::string& cause)
{
    return "the port " + port + " went away before the device identified (" + cause + "); " + kGoneHint;
}

std::string transferFailureReason(const TransferFailure& f)
{
    // The checks run in this order: gone before the start, another reply before the start, past
    // the last block, gone mid-transfer, silence, then a wrong reply. The order decides which
    // wording wins when several flags are set.
    if (f.portGone && f.beforeStart)
        return "the port went away before the first block was sent (" + f.goneCause + "); " + kGoneHint;
    if (f.beforeStart)
        return "the device sent an unexpected reply (" + f.replyHex
            + " in hex) before the first block; nothing was written";
    // A block number past the last means the failure came on the finished reply, after every block
    // had been sent.
    if (f.block > protocol::kBlocks)
        return "the device did not finish after the last block: its reply (" + f.replyHex
            + " in hex) came in pieces or was not the finished reply; the transfer was stopped";
    const std::string block = "block " + std::to_string(f.block) + " of " + std::to_string(protocol::kBlocks);
    if (f.portGone)
        return "the port went away after " + block + " was sent (" + f.goneCause + "); " + kGoneHint;
    if (f.silent) {
        // The silence limit is truncated to whole seconds for the message.
        const auto silence = std::chrono::duration_cast<std::chrono::seconds>(protocol::kSilenceLimit);
        return "the device stopped answering after " + block + " was sent (no reply for "
            + std::to_string(silence.count()) + " s); check the cable and the device's power";
    }
    // An empty reply is said as "nothing" rather than left blank.
    return "the device answered " + block + " with " + (f.replyHex.empty() ? "nothing" : f.replyHex) + " where "
        + f.expectedHex + " was expected (hex); the transfer was stopped";
}

std::string finishedEarlyReason(const Progress& acknowledged)
{
    return "the device declared the update finished after block " + std::to_string(acknowledged.blocks) + " of "
        + std::to_string(protocol::kBlocks) + ", with only " + std::to_string(acknowledged.bytes) + " of "
        + std::to_string(protocol::kImageBytes)
        + " bytes acknowledged; it was not told to start the incomplete image: restart it into its "
          "bootloader and try again; if it finishes early again, this image is not for this device";
}

std::string startUnconfirmedReason(const std::string& cause)
{
    return "all " + std::to_string(protocol::kBlocks)
        + " blocks were written and acknowledged, but the start command may not have reached the "
          "device ("
        + cause
        + "); restart the device: if it does not run the new firmware, it is still in its bootloader, "
          "and the update must be run again";
}

}  // namespace korv::cli
