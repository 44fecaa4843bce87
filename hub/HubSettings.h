#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korv::hub {

// How the loader is set up: its configuration file, and the options that
// override it.
struct HubSettings {
    std::string records;   // the shared records folder
    std::string database;  // a libpq connection string or "service=NAME"
    // How often the folder is looked at besides its events: a record
    // written on another machine to a network share, which tells of no
    // such write, is then in the database well within 2 seconds.
    double pollSeconds = 1;
    std::string viewerRole = "korvantemis_viewer";
    bool once = false;  // load what is there, then end
    enum class Action { Run, Help, Version } action = Action::Run;
};

inline constexpr std::string_view kDefaultConfig = "/etc/korvantemis/hub.conf";

// The settings from the command line and the file it names (kDefaultConfig
// when it names none: that one may be missing), or what is wrong with them,
// in words for the person who set them up.
struct ParsedSettings {
    std::optional<HubSettings> settings;
    std::string error;
};
ParsedSettings parseSettings(const std::vector<std::string_view>& args);

// The settings a configuration file's text gives on top of those given;
// what is wrong, with its line, when it cannot.
std::optional<std::string> readConfig(std::string_view text, std::string_view file, HubSettings& settings);

std::string hubUsage();

}  // namespace korv::hub
