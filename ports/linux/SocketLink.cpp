#include <cstdlib>
#include <filesystem>

#include "ports/PortSocket.h"
#include "ports/linux/ByPathDirectory.h"

namespace korv {

std::string byPathDirectory(const SystemRoot& root)
{
    // Like the port map, the variable is this machine's: a copy has its own links.
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the program changes no variable
    const char* variable = root.isCopy() ? nullptr : std::getenv("KORVANTEMIS_BY_PATH");
    return variable != nullptr ? std::string(variable) : root.file("/dev/serial/by-path");
}

std::optional<std::string> socketLink(const std::string& socket, const SystemRoot& root)
{
    // A socket's name is one entry of the directory, never a path through it.
    if (socket.empty() || socket.find('/') != std::string::npos || socket == "." || socket == "..")
        return std::nullopt;
    const std::filesystem::path link = std::filesystem::path(byPathDirectory(root)) / socket;
    std::error_code error;
    if (!std::filesystem::exists(link, error))
        return std::nullopt;
    return link.string();
}

}  // namespace korv
