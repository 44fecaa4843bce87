#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ports/PortMap.h"

namespace korv {

// A port of the port map that is there now.
struct PresentPort {
    int number = 0;        // COM<number>
    std::string path;      // what it is opened by: the map's entry
    std::string device;    // what path leads to through any links; on Windows the port's own name
    std::string socket{};  // the USB socket of its adapter, when asked for; empty for none

    friend bool operator==(const PresentPort&, const PresentPort&) = default;
};

enum class WithSockets : bool { No, Yes };

// Which of map's ports are there now, in ascending number: every mode that
// watches ports (a station, a watch, learning a station) asks this one
// question. A port whose entry leads to no file is not there: the system
// takes a device's node away before the rest of it, and a removal missed
// would hide the next device plugged into the same port. The sockets are
// a few file reads each, so only read when asked for.
std::vector<PresentPort> presentPorts(const PortMap& map, WithSockets sockets = WithSockets::No);

// The device path (UTF-8) leads to now through any links; none while it
// leads nowhere. Windows' ports are names, not files: they stand for
// themselves.
std::optional<std::string> deviceBehind(const std::string& path);

}  // namespace korv
