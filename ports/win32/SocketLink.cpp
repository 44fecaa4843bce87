#include "ports/PortSocket.h"

namespace korv {

std::optional<std::string> socketLink(const std::string&, const SystemRoot&)
{
    return std::nullopt;
}

}  // namespace korv
