#include "jobs/StationPlaces.h"

#include <algorithm>
#include <variant>

#include "ports/PortMap.h"
#include "ports/PortSocket.h"
#include "ports/PresentPorts.h"

namespace korv::jobs {
namespace {

using station::DevicePlace;
using station::PortPlace;
using station::SocketPlace;

Place placeOf(const PresentPort& port)
{
    return {port.path, port.device, port.number};
}

// What path leads to now, under the number of the port that leads to the
// same device; none while it leads nowhere.
std::optional<Place> placeAt(const std::vector<PresentPort>& ports, const std::string& path)
{
    std::optional<std::string> device = deviceBehind(path);
    if (!device)
        return std::nullopt;
    const auto port
        = std::find_if(ports.begin(), ports.end(), [&](const PresentPort& p) { return p.device == *device; });
    return Place{path, std::move(*device), port == ports.end() ? std::nullopt : std::optional<int>(port->number)};
}

// The present port that matches, the last in number when several do.
template <typename Matches> std::optional<Place> portWhere(const std::vector<PresentPort>& ports, Matches matches)
{
    const auto port = std::find_if(ports.rbegin(), ports.rend(), matches);
    return port == ports.rend() ? std::nullopt : std::optional<Place>(placeOf(*port));
}

}  // namespace

std::map<int, Place> findPlaces(const std::vector<station::Slot>& slots)
{
    const bool bySocket = std::any_of(slots.begin(), slots.end(), [](const station::Slot& slot) {
        return std::holds_alternative<SocketPlace>(slot.place);
    });
    const std::vector<PresentPort> ports
        = presentPorts(PortMap::fromSystem(), bySocket ? WithSockets::Yes : WithSockets::No);

    std::map<int, Place> places;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        std::optional<Place> place;
        if (const auto* port = std::get_if<PortPlace>(&slots[i].place)) {
            place = portWhere(ports, [&](const PresentPort& p) { return p.number == port->number; });
        } else if (const auto* device = std::get_if<DevicePlace>(&slots[i].place)) {
            place = placeAt(ports, device->path);
        } else {
            const std::string& socket = std::get<SocketPlace>(slots[i].place).name;
            place = portWhere(ports, [&](const PresentPort& p) { return p.socket == socket; });
            // A socket's link that no port of the map leads to is opened by itself.
            if (!place) {
                if (const std::optional<std::string> link = socketLink(socket))
                    place = placeAt(ports, *link);
            }
        }
        if (place)
            places.emplace(static_cast<int>(i), std::move(*place));
    }
    return places;
}

}  // namespace korv::jobs
