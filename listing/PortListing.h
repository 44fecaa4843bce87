#pragma once

#include <string>
#include <vector>

#include "listing/ListedPort.h"
#include "ports/PortDetails.h"
#include "ports/PortMap.h"
#include "ports/SystemRoot.h"
#include "ports/UsbAdapter.h"

namespace korv::listing {

// What --list finds: the ports, and the USB serial adapters on the bus.
struct Listing {
    std::vector<ListedPort> ports;
    std::vector<UsbAdapter> adapters;
};

// Looks at every port of the map: what it is, and whether it is free; then
// at the adapters on the bus. On this machine a port is free when it opens;
// in a copy of another (root.isCopy()) when no process there has it open
// and its file lets the user in.
Listing listPorts(const PortMap& ports, const SystemRoot& root);

}  // namespace korv::listing
