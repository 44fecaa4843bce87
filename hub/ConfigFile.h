#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korv::hub {

// What is wrong with one setting, in words; none when it was taken.
using SetSetting = std::function<std::optional<std::string>(std::string_view name, std::string_view value)>;

// Hands each "name = value" line of a configuration file's text to set,
// blank lines and '#' comments left out; what is wrong, with the file and
// its line, at the first line that is not one or that set refuses.
std::optional<std::string> readConfigLines(std::string_view text, std::string_view file, const SetSetting& set);

// Whether a libpq connection string or URI holds a password: it would be
// read by anyone who can list the processes or read the file, where libpq's
// password file or the environment keeps it from them.
bool holdsPassword(std::string_view conninfo);

}  // namespace korv::hub
