#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace korv {

// A port as the user names it, taken apart once: a port number, COM1 to
// COM255, which the port map turns into a device, or a device's own path,
// opened as it stands.
class PortChoice {
public:
    static PortChoice ofNumber(int number) { return PortChoice(number); }
    static PortChoice ofDevice(std::string path) { return PortChoice(std::move(path)); }
    // Exactly "COM<n>" in any letter case, n = 1..255 without leading zeros;
    // nothing for any other text.
    static std::optional<PortChoice> fromName(std::string_view name);

    // The port number; nothing for a device path.
    std::optional<int> number() const;
    // The device path given; empty for a port number.
    std::string devicePath() const;
    // As the user sees it: "COM7", or the path.
    std::string name() const;

    friend bool operator==(const PortChoice&, const PortChoice&) = default;

private:
    explicit PortChoice(std::variant<int, std::string> value) : value_(std::move(value)) {}

    std::variant<int, std::string> value_;
};

}  // namespace korv
