#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace korv {

// How the channel finds the device for the name it is asked to open.
class PortLookup {
public:
    using Find = std::function<std::optional<std::string>(std::string_view portName)>;

    // Port names, "COM<n>", checked by the name rule; each stands for the
    // device find gives for it, if any.
    static PortLookup byPortName(Find find) { return PortLookup(std::move(find)); }
    // The name is the device's own path and is opened as it stands: for a
    // device the user named directly. Such a port has no number.
    static PortLookup byDevicePath() { return PortLookup(nullptr); }

    bool byPath() const { return !find_; }
    // With byPortName: the device for a name that passed the name rule.
    std::optional<std::string> find(std::string_view portName) const { return find_(portName); }

private:
    explicit PortLookup(Find find) : find_(std::move(find)) {}

    Find find_;
};

}  // namespace korv
