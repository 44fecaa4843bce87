#pragma once

#include "link/Link.h"
#include "ports/PortMap.h"

namespace korv {

// Fills the port list once, at start: reports each port of the map, in the
// system's listing order, that can be opened for a moment now. A port held
// by another program, or whose device is gone, is left out.
class PortDiscovery {
public:
    explicit PortDiscovery(PortMap ports);

    Operation runOp();
    void run();

    EventOut portFound;  // text: a port name, "COM<n>"

private:
    const PortMap ports_;
};

}  // namespace korv
