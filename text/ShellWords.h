#pragma once

#include <string>
#include <string_view>

namespace korv {

// A word written into a command that a person copies into a shell, quoted
// so that the program gets it as one argument, exactly as it is. A word
// the shell takes as it stands is left bare.

// For sh and the shells like it: in single quotes, a quote inside as '\''.
std::string quotedForSh(std::string_view word);

// For cmd.exe: in double quotes. A Windows path cannot hold a double quote,
// and cmd reads everything else inside them as it is but a percent sign.
std::string quotedForCmd(std::string_view word);

}  // namespace korv
