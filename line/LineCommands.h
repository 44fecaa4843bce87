#pragma once

// The commands the line window tells a person to type when it has no
// station to run: the programs as this system's shell starts them, and a
// station file in a folder that is there, each quoted for that shell.

#include <optional>
#include <string>
#include <string_view>

namespace korv::line {

struct LineCommands {
    std::string flashProgram;  // quoted: "korvantemis-flash", or the .exe beside the line program
    std::string lineProgram;   // quoted, the same way
    std::string stationFile;   // unquoted: where a line's station file goes on this system
    std::string socket;        // a USB socket as this system names it, for an example
    std::string (*quoted)(std::string_view word) = nullptr;  // a word for this system's shell
};

// This system's (line/linux, line/win32).
LineCommands lineCommands();

// What each system's are made of, apart from where the facts come from,
// so that both are tested on either.
// Linux: both programs on the PATH (the package puts them there), the
// station file in the user's home, sh.
LineCommands shCommands(const std::optional<std::string>& home);
// Windows: the flasher beside the line program (the installer puts it there
// and not on the PATH), the station file in ProgramData's folder of the
// program, which the installer makes and the Start menu's entry names; cmd.
LineCommands cmdCommands(const std::string& lineProgram, const std::string& programData);

}  // namespace korv::line
