#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "cli/Flasher.h"
#include "ports/PortDetails.h"
#include "serial/SerialDevice.h"

namespace korv::cli {

// What the user reads when a step fails: what happened, on which port, and
// what to do about it. Device bytes in them are already made printable.

// Why the port could not be opened. cause: what the system said when the
// open failed; settings: whether the device opened but refused the line
// settings; holders: other processes that have it open; group: the device
// file's group, and whether we belong to it.
struct OpenDiagnosis {
    std::string port;  // as the user named it
    std::string path;
    SerialFailure cause;
    std::vector<PortHolder> holders;
    std::string group;
    bool inGroup = false;
    bool settings = false;
};
std::string openFailureReason(const OpenDiagnosis& failure);

// A port name the port map does not have.
std::string noSuchPortReason(const std::string& port);

std::string notIdentifiedReason(const std::string& port, std::chrono::milliseconds timeout,
                                const std::string& lastReplyPrintable);

// The port went away while the device was asked who it is.
std::string portGoneBeforeIdentityReason(const std::string& port, const std::string& cause);

std::string transferFailureReason(const TransferFailure& failure);

// The device sent its finished reply after `acknowledged` blocks, fewer than all.
std::string finishedEarlyReason(const Progress& acknowledged);

// Every block was acknowledged, but the start command may not have left:
// cause is what the system said.
std::string startUnconfirmedReason(const std::string& cause);

// The line's rate, "38462 bit/s", in the user's language.
std::string rateText();

// "held by minicom (pid 1234), screen (pid 99)"; empty for no holders.
std::string holdersText(const std::vector<PortHolder>& holders);

// Whether ModemManager is among the holders.
bool heldByModemManager(const std::vector<PortHolder>& holders);

// The hint for a device the user may not open.
std::string groupHint(const std::string& group);

}  // namespace korv::cli
