#include "console/ResultWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "console/Console.h"
#include "console/ExitCode.h"
#include "console/Reasons.h"
#include "console/ResultJson.h"
#include "jobs/PortJob.h"
#include "lang/Translate.h"
#include "records/LocalTime.h"
#include "text/Printable.h"

namespace korv::console {

using jobs::Outcome;
using jobs::resultName;
using jobs::Summary;
using records::isoTimestamp;
using records::logTimestamp;

ResultWriter::ResultWriter(Streams streams, PortBoard& board, bool json, bool timestamps, bool utf8, bool identifyOnly)
    : streams_(streams),
      board_(board),
      json_(json),
      timestamps_(timestamps),
      utf8_(utf8),
      identifyOnly_(identifyOnly)
{
}

std::string ResultWriter::resultText(const Summary& s, bool utf8)
{
    // On a station the slot comes first: it is where the operator looks.
    const std::string where = (s.slot.empty() ? std::string() : s.slot + ": ") + portWhere(s.port, s.path);
    const std::string device = s.identity ? printable(s.identity->reply, utf8) : std::string();
    switch (s.outcome) {
    case Outcome::Updated: {
        // The port and the result stay as written, for whoever reads the log.
        return where + ": updated: "
            + lang::fill(lang::tr("%1, %2 bytes in %3"),
                         {device, std::to_string(s.progress.bytes), secondsText(s.progress.seconds)});
    }
    case Outcome::Identified:
        return where + ": identified: " + device;
    default:
        return where + ": " + resultName(s.outcome) + ": " + reasonText(s, utf8);
    }
}

void ResultWriter::emit(const std::string& line, bool toOutput)
{
    board_.printAbove([&] {
        if (toOutput) {
            streams_.out.write(line + "\n");
        } else {
            writeText(stderr, line + "\n");  // nowhere to report a failure
        }
    });
    if (streams_.log != nullptr && (toOutput || !json_))
        streams_.log->write(line + "\n");
}

void ResultWriter::note(const std::string& text)
{
    const std::string stamp = timestamps_ ? logTimestamp(std::chrono::system_clock::now()) + " " : std::string();
    emit(stamp + text, !json_);
}

void ResultWriter::line(const std::string& text)
{
    emit(text, true);
}

void ResultWriter::result(Summary summary)
{
    // Its aim reached: the image taken, or the device named when naming it
    // was all that was asked; anything else fails the run but a device
    // taken away before its label was scanned, which was never written.
    const bool reached = identifyOnly_ ? summary.outcome == jobs::Outcome::Identified
                                       : jobs::verdictOf(summary.outcome) == station::Verdict::Updated;
    const bool counted = summary.outcome != jobs::Outcome::Unlabelled;
    if (counted && reached) {
        ++updated_;
    } else if (counted) {
        ++failed_;
        // A run that ended with a success status other than its aim still failed.
        status_ = std::max({status_, statusOf(exitCodeOf(summary.outcome)), 1});
    }
    const auto now = std::chrono::system_clock::now();
    const std::string stamp = timestamps_ ? logTimestamp(now) + " " : std::string();
    if (!json_) {
        emit(stamp + resultText(summary, utf8_), true);
        return;
    }
    // People watching a JSON run still read the result.
    emit(stamp + resultText(summary, utf8_), false);
    if (timestamps_)
        summary.time = isoTimestamp(now);
    emit(jsonLine(summary), true);
}

void ResultWriter::summary(const std::string& imageSha256)
{
    const int ports = updated_ + failed_;
    const std::string done = identifyOnly_ ? "identified" : "updated";
    const std::string good = std::to_string(updated_);
    const std::string bad = std::to_string(failed_);
    const std::string all = std::to_string(ports);
    std::string text;
    if (timestamps_)
        text = lang::fill(identifyOnly_ ? lang::tr("%1 identified, %2 failed") : lang::tr("%1 updated, %2 failed"),
                          {good, bad});
    else if (identifyOnly_)
        text = lang::fill(lang::trn("%1 identified, %2 failed of %3 port", "%1 identified, %2 failed of %3 ports",
                                    static_cast<unsigned long>(ports)),
                          {good, bad, all});
    else
        text = lang::fill(lang::trn("%1 updated, %2 failed of %3 port", "%1 updated, %2 failed of %3 ports",
                                    static_cast<unsigned long>(ports)),
                          {good, bad, all});
    if (!json_) {
        note(text);
        return;
    }
    note(text);
    std::string line = "{\"summary\":true,\"ports\":" + std::to_string(ports) + ",\"" + done
        + "\":" + std::to_string(updated_) + ",\"failed\":" + std::to_string(failed_)
        + ",\"status\":" + std::to_string(status_) + ",\"image_sha256\":" + jsonString(imageSha256);
    if (timestamps_)
        line += ",\"time\":" + jsonString(isoTimestamp(std::chrono::system_clock::now()));
    emit(line + "}", true);
}

}  // namespace korv::console
