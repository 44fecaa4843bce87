#pragma once

#include <string>
#include <vector>

#include "listing/ListedPort.h"
#include "ports/PortDetails.h"
#include "ports/UsbAdapter.h"

namespace korv::console {

// The listing: per port a line with its name, path and state, then
// indented lines with what the system says about it, when it says anything
// (the device, the USB socket it is plugged into, its driver, an adapter's latency timer and what that timer
// costs, a modem manager that has it open); a note when there are no ports.
// Then each USB serial adapter that gives no usable port, with why and what
// to do.
std::string listingText(const std::vector<listing::ListedPort>& ports, const std::vector<UsbAdapter>& adapters = {});

}  // namespace korv::console
