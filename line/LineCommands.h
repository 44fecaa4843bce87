#pragma once

// The commands the line window tells a person to type when it has no
// station to run: the programs as this system's shell starts them, and a
// station file in a folder that is there, each quoted for that shell.

#include <string>

namespace korv::line {

struct LineCommands {
    std::string flashProgram;  // quoted: "korvantemis-flash", or the .exe beside this program
    std::string lineProgram;   // quoted, the same way
    std::string stationFile;   // unquoted: where a line's station file goes on this system
    std::string socket;        // a USB socket as this system names it, for an example
};

LineCommands lineCommands();

// A word (a file's path) quoted for this system's shell.
std::string shellWord(const std::string& word);

}  // namespace korv::line
