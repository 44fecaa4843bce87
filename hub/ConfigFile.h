#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korv::hub {

// What is wrong with one setting, in words; none when it was taken.
using SetSetting = std::function<std::optional<std::string>(std::string_view name, std::string_view value)>;

// Hands each "name = value" line of a configuration file's text to set,
// blank lines and '#' comments left out; what is wrong, with the file and
// its line, at the first line that is not one or that set refuses.
std::optional<std::string> readConfigLines(std::string_view text, std::string_view file, const SetSetting& set);

// An option that stands for a setting of the configuration file:
// "--records DIR" or "--records=DIR" is "records = DIR". The one whose
// setting is empty names the configuration file itself.
struct SettingOption {
    std::string_view option;
    std::string_view setting;
};

// What a command line asks besides settings.
enum class Asked { Run, Help, Version };

// What reading the settings came to: what was asked, or what is wrong.
struct SettingsRead {
    Asked asked = Asked::Run;
    std::optional<std::string> error;
};

// Reads a server program's settings: the configuration file's lines (the
// file the command line names, else defaultFile, which may be missing),
// then the command line's options, which override them, each handed to set.
// "--help" and "--version" end the reading at once; standAlone takes the
// program's options that have no value ("--once") and says whether it did.
SettingsRead readSettings(const std::vector<std::string_view>& args, std::span<const SettingOption> options,
                          std::string_view defaultFile, const std::function<bool(std::string_view)>& standAlone,
                          const SetSetting& set);

// Whether a libpq connection string or URI holds a password: it would be
// read by anyone who can list the processes or read the file, where libpq's
// password file or the environment keeps it from them.
bool holdsPassword(std::string_view conninfo);

}  // namespace korv::hub
