#include "ports/PortDiscovery.h"

#include <utility>

#include "serial/PortName.h"
#include "serial/SerialDevice.h"

namespace korv {

PortDiscovery::PortDiscovery(PortMap ports) : ports_(std::move(ports))
{
}

Operation PortDiscovery::runOp()
{
    return [this](TData) { run(); };
}

void PortDiscovery::run()
{
    for (const auto& [number, path] : ports_.inListingOrder()) {
        if (probeSerialDevice(path) == SerialError::None)
            portFound.fire(TData(portNameOf(number)));
    }
}

}  // namespace korv
