#pragma once

#include <string>
#include <string_view>

namespace korv::hub {

// How much a log line matters, as syslog and the journal number it.
enum class Priority { Error = 3, Warning = 4, Notice = 5, Info = 6 };

// One line of the loader's log on standard error. Under systemd, whose
// journal reads a "<N>" before a line as its priority, each line carries
// it; in a terminal the program's name goes first instead.
void logLine(Priority priority, std::string_view text);

// A name from the records folder (a file's, a station's), made safe for a
// log line: control characters and bytes that are not UTF-8 become \xNN.
std::string logSafe(std::string_view text);

}  // namespace korv::hub
