#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/ListedPort.h"
#include "ports/PortDetails.h"
#include "ports/PortMap.h"
#include "ports/SystemRoot.h"
#include "ports/UsbAdapter.h"

namespace korv::cli {

// What --list finds: the ports, and the USB serial adapters on the bus.
struct Listing {
    std::vector<ListedPort> ports;
    std::vector<UsbAdapter> adapters;
};

// The processes other than this one that have the device open.
std::vector<PortHolder> otherHolders(const std::string& path);

// Looks at every port of the map: what it is, and whether it is free; then
// at the adapters on the bus. On this machine a port is free when it opens;
// in a copy of another (root.isCopy()) when no process there has it open
// and its file lets the user in.
Listing listPorts(const PortMap& ports, const SystemRoot& root);

// The listing: per port a line with its name, path and state, then
// indented lines with what the system says about it, when it says anything
// (the device, its driver, an adapter's latency timer and what that timer
// costs, a modem manager that has it open); a note when there are no ports.
// Then each USB serial adapter that gives no usable port, with why and what
// to do.
std::string listingText(const std::vector<ListedPort>& ports, const std::vector<UsbAdapter>& adapters = {});

// Above this an adapter's latency timer is worth the user's time to lower.
inline constexpr int kSlowLatencyTimerMs = 2;

// What the adapter's latency timer adds to one update and how to lower it,
// in one line, for the port called port; none when the timer is unknown,
// low enough, or lowered by the program itself while it uses the port.
std::optional<std::string> latencyWarning(const std::string& port, const PortDetails& details);

}  // namespace korv::cli
