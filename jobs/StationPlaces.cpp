#include "jobs/StationPlaces.h"

#include <filesystem>

#include "host/Host.h"
#include "ports/PortMap.h"
#include "ports/PortSocket.h"
#include "serial/PortChoice.h"

namespace korv::jobs {
namespace {

using station::SlotPlace;

// The device a path leads to; none while it leads nowhere. Windows' ports
// are names, not files: they stand for themselves.
std::optional<std::string> deviceOf(const std::string& path)
{
    if (!path.starts_with("/"))
        return path;
    std::error_code error;
    const std::filesystem::path device = std::filesystem::canonical(host::pathFromUtf8(path), error);
    if (error)
        return std::nullopt;
    return host::utf8FromPath(device);
}

struct Port {
    int number = 0;
    Place place;
    std::string socket;
};

// The port number of a device, when the port map has it under any path.
std::optional<int> numberOf(const std::vector<Port>& ports, const std::string& device)
{
    for (const Port& port : ports) {
        if (port.place.device == device)
            return port.number;
    }
    return std::nullopt;
}

std::optional<Place> placeAt(const std::vector<Port>& ports, const std::string& path)
{
    const std::optional<std::string> device = deviceOf(path);
    if (!device)
        return std::nullopt;
    return Place{path, *device, numberOf(ports, *device)};
}

}  // namespace

std::vector<std::optional<Place>> findPlaces(const std::vector<station::Slot>& slots)
{
    std::vector<Port> ports;
    const PortMap map = PortMap::fromSystem();
    for (const auto& [number, path] : map.entries()) {
        // A port counts as there only while its device node is.
        if (const std::optional<std::string> device = deviceOf(path))
            ports.push_back({number, {path, *device, number}, {}});
    }
    const bool bySocket = std::any_of(slots.begin(), slots.end(), [](const station::Slot& slot) {
        return slot.place.kind == SlotPlace::Kind::Socket;
    });
    if (bySocket) {
        for (Port& port : ports)
            port.socket = portSocket(port.place.path);
    }

    std::vector<std::optional<Place>> places;
    for (const station::Slot& slot : slots) {
        std::optional<Place> place;
        switch (slot.place.kind) {
        case SlotPlace::Kind::Port: {
            const std::optional<PortChoice> choice = PortChoice::fromName(slot.place.value);
            for (const Port& port : ports) {
                if (choice && port.number == choice->number())
                    place = port.place;
            }
            break;
        }
        case SlotPlace::Kind::Device:
            place = placeAt(ports, slot.place.value);
            break;
        case SlotPlace::Kind::Socket:
            for (const Port& port : ports) {
                if (port.socket == slot.place.value)
                    place = port.place;
            }
            // A socket's link that no port of the map leads to is opened by itself.
            if (!place) {
                if (const std::optional<std::string> link = socketLink(slot.place.value))
                    place = placeAt(ports, *link);
            }
            break;
        }
        places.push_back(place);
    }
    return places;
}

}  // namespace korv::jobs
