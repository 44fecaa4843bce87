#include "ports/PresentPorts.h"

#include <filesystem>
#include <system_error>

#include "host/Host.h"
#include "ports/PortSocket.h"

namespace korv {

std::optional<std::string> deviceBehind(const std::string& path)
{
    if (!path.starts_with("/"))
        return path;
    std::error_code error;
    const std::filesystem::path device = std::filesystem::canonical(host::pathFromUtf8(path), error);
    if (error)
        return std::nullopt;
    return host::utf8FromPath(device);
}

std::vector<PresentPort> presentPorts(const PortMap& map, WithSockets sockets)
{
    std::vector<PresentPort> ports;
    for (const auto& [number, path] : map.entries()) {
        std::optional<std::string> device = deviceBehind(path);
        if (!device)
            continue;
        PresentPort& port = ports.emplace_back(PresentPort{number, path, std::move(*device)});
        if (sockets == WithSockets::Yes)
            port.socket = portSocket(path);
    }
    return ports;
}

}  // namespace korv
