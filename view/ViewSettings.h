#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korv::view {

// How the line's web page is served: its configuration file, and the
// options that override it.
struct ViewSettings {
    std::string database;            // a libpq connection string or "service=NAME"
    std::string host = "127.0.0.1";  // this machine only unless told otherwise
    int port = 8740;
    int silentMinutes = 10;                                  // a station silent longer is shown so
    std::vector<int> shiftStarts{6 * 60, 14 * 60, 22 * 60};  // minutes after midnight, in order
    // The line's time zone (an IANA name) for its days, shifts and hours;
    // empty leaves the database's own.
    std::string timeZone;
    // The names the page answers to besides "localhost" and addresses: a
    // page fetched under any other name may be a stranger's site pointing
    // its name at this machine.
    std::vector<std::string> serverNames;
    enum class Action { Run, Help, Version } action = Action::Run;
};

inline constexpr std::string_view kDefaultConfig = "/etc/korvantemis/view.conf";

// The settings from the command line and the file it names (kDefaultConfig
// when it names none: that one may be missing), or what is wrong with them,
// in words for the person who set them up.
struct ParsedSettings {
    std::optional<ViewSettings> settings;
    std::string error;
};
ParsedSettings parseSettings(const std::vector<std::string_view>& args);

std::string viewUsage();

// This machine's own time zone, as an IANA name (from TZ or /etc/localtime),
// or empty when it has none by name.
std::string localTimeZone();

}  // namespace korv::view
