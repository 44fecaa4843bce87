#pragma once

#include <string>
#include <vector>

namespace korv::host {

// A command line split as Windows splits it (CommandLineToArgvW), every
// argument in UTF-8, the program's name first.
std::vector<std::string> commandLineArguments(const wchar_t* commandLine);

}  // namespace korv::host
