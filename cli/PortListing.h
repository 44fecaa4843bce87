#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ports/PortDetails.h"
#include "ports/PortMap.h"
#include "serial/SerialDevice.h"

namespace korv::cli {

// One port as --list shows it.
struct ListedPort {
    std::string name;  // "COM33"
    std::string path;
    PortDetails details;
    SerialError state = SerialError::None;  // what an exclusive probe-open found
    std::vector<PortHolder> holders;        // when busy: the other programs that have it open
    std::string group;                      // when not permitted: the device's group
};

// The processes other than this one that have the device open.
std::vector<PortHolder> otherHolders(const std::string& path);

// Looks at every port of the map: what it is, and whether it is free.
std::vector<ListedPort> listPorts(const PortMap& ports);

// The listing: per port a line with its name, path and state, then
// indented lines with what the system says about it, when it says anything
// (the device, its driver, an adapter's latency timer and what that timer
// costs); a note when there are no ports.
std::string listingText(const std::vector<ListedPort>& ports);

// Above this an adapter's latency timer is worth the user's time to lower.
inline constexpr int kSlowLatencyTimerMs = 2;

// What the adapter's latency timer adds to one update and how to lower it,
// in one line, for the port called port; none when the timer is unknown,
// low enough, or lowered by the program itself while it uses the port.
std::optional<std::string> latencyWarning(const std::string& port, const PortDetails& details);

}  // namespace korv::cli
