#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "jobs/Summary.h"
#include "ports/PortDetails.h"
#include "serial/SerialDevice.h"

namespace korv::console {

// A job's facts in words, from one table: for each way a run can fail,
// what a tile shows in a few words readable from a distance (headline,
// advice) and the whole reason the console, the log, JSON and the records
// give. All empty for a success. Device bytes are made printable for a
// place that takes UTF-8 or not.
struct JobWords {
    std::string headline;  // what happened
    std::string advice;    // what to do
    std::string reason;    // what happened, on which port, and what to do about it
};
JobWords jobWords(const jobs::Summary& summary, bool utf8);

// jobWords()' reason alone.
std::string reasonText(const jobs::Summary& summary, bool utf8);

// "KV-12, KV-14": a station's models, as its file writes them.
std::string modelList(const std::vector<std::string>& models);

// The result as a word in the user's language, for people: the board's
// last state of a port.
const char* resultWord(jobs::Outcome outcome);

// The words for each kind of failure, that reasonText() puts together.
// where: the port as portWhere() names it.
std::string openFailureReason(const std::string& where, const jobs::OpenDiagnosis& failure);
// A port name the port map does not have.
std::string noSuchPortReason(const std::string& port);
std::string notIdentifiedReason(const std::string& where, std::chrono::milliseconds timeout,
                                const std::string& lastReplyPrintable);
// The port went away while the device was asked who it is.
std::string portGoneBeforeIdentityReason(const std::string& where, const SerialFailure& cause);
std::string transferFailureReason(const jobs::TransferFailure& failure);
// The device is a model the station does not take. accepted: the models it takes, listed.
std::string wrongDeviceReason(const std::string& model, const std::string& accepted);
// The device sent its finished reply after `acknowledged` blocks, fewer than all.
std::string finishedEarlyReason(const jobs::Progress& acknowledged);
// Every block was acknowledged, but the start command may not have left.
std::string startUnconfirmedReason(const SerialFailure& cause);

// "COM7 (/dev/ttyUSB0)", or the name alone when it is the path or the path is unknown.
std::string portWhere(const std::string& name, const std::string& path);

// "34.2 s": a time in seconds, to a tenth, in the user's language.
std::string secondsText(double seconds);

// The line's rate, "38462 bit/s", in the user's language.
std::string rateText();

// "minicom (pid 1234)": a process that has a port open.
std::string holderText(const PortHolder& holder);

// "minicom (pid 1234), screen (pid 99)"
std::string holderNames(const std::vector<PortHolder>& holders);

// "held by minicom (pid 1234), screen (pid 99)"; empty for no holders.
std::string holdersText(const std::vector<PortHolder>& holders);

// Whether ModemManager is among the holders.
bool heldByModemManager(const std::vector<PortHolder>& holders);

// The hint for a device the user may not open.
std::string groupHint(const std::string& group);

}  // namespace korv::console
