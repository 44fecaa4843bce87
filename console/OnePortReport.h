#pragma once

#include <optional>
#include <string>

#include "console/ProgressDisplay.h"
#include "console/StandardOutput.h"
#include "jobs/PortJob.h"
#include "jobs/Summary.h"

namespace korv::console {

// Where a one-port run's words go: with --json the summary alone is on
// standard output, and everything for people on standard error.
class OnePortReport {
public:
    OnePortReport(bool json, StandardOutput& out) : json_(json), out_(out) {}

    // A line for people.
    void info(const std::string& text) const;
    // The run's end: on success the line that says so, else the reason on
    // standard error; the JSON line and the log's line. Returns the exit status.
    int end(const jobs::Summary& summary, bool utf8, StandardOutput* log) const;

private:
    bool json_;
    StandardOutput& out_;
};

// The one-port run's lines as the device answers, and its progress line.
class OnePortObserver : public jobs::PortJobObserver {
public:
    OnePortObserver(const OnePortReport& report, const jobs::PortTarget& target, bool utf8);

    void opening() override;
    void identified(const jobs::Identity& identity) override;
    void writing() override;
    void progressed(const jobs::Progress& progress) override;
    void ended(const jobs::Summary& summary) override;

private:
    const OnePortReport& report_;
    const jobs::PortTarget& target_;
    std::string where_;
    bool utf8_;
    std::optional<ProgressDisplay> display_;
};

}  // namespace korv::console
