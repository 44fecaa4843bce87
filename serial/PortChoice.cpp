/*
 * Builds and reads a port choice held as a variant: an int for a port number, a string for a
 * device path.
 */
#include "serial/PortChoice.h"

#include "serial/PortName.h"

namespace korv {

std::optional<PortChoice> PortChoice::fromName(std::string_view name)
{
    // Gives 0 for "COM07", "COM3X" or "COM256", so fromName yields nothing for them.
    const int number = exactPortNumber(name);
    if (number == 0)
        return std::nullopt;
    return ofNumber(number);
}

std::optional<int> PortChoice::number() const
{
    if (const int* number = std::get_if<int>(&value_))
        return *number;
    return std::nullopt;
}

std::string PortChoice::devicePath() const
{
    if (const std::string* path = std::get_if<std::string>(&value_))
        return *path;
    return {};
}

std::string PortChoice::name() const
{
    // A number is spelled back in capitals, so "com7" shows as "COM7".
    if (const int* number = std::get_if<int>(&value_))
        return portNameOf(*number);
    return std::get<std::string>(value_);
}

}  // namespace korv
