#include "listing/PortListing.h"

#include <map>

#include "serial/PortName.h"

namespace korv::listing {

Listing listPorts(const PortMap& ports, const SystemRoot& root)
{
    Listing listing;
    std::map<std::string, std::vector<PortHolder>> copyHolders;
    if (root.isCopy()) {
        std::vector<std::string> paths;
        for (const auto& [number, file] : ports.inListingOrder())
            paths.push_back(root.machinePath(file));
        copyHolders = findPortHolders(paths, root);
    }
    for (const auto& [number, file] : ports.inListingOrder()) {
        ListedPort port{
            portNameOf(number), root.machinePath(file), describePort(file, root), SerialError::None, {}, {}};
        if (root.isCopy()) {
            // A copy's files are no devices: what they say stands for the probe.
            if (const auto held = copyHolders.find(port.path); held != copyHolders.end())
                port.holders = held->second;
            if (!port.holders.empty())
                port.state = SerialError::Busy;
            else if (!userMayOpen(port.path, root))
                port.state = SerialError::AccessDenied;
        } else {
            port.state = probeSerialDevice(file);
            if (port.state == SerialError::Busy)
                port.holders = otherPortHolders(file);
        }
        if (port.state == SerialError::AccessDenied)
            port.group = deviceGroup(port.path, root);
        listing.ports.push_back(std::move(port));
    }
    listing.adapters = findUsbAdapters(root);
    return listing;
}

}  // namespace korv::listing
