#pragma once

#include <optional>
#include <string>

namespace korv::jobs {

// Where a watched adapter is found now: a port by its number, or a slot's
// adapter wherever the slot's place leads.
struct Place {
    std::string path;           // what it is opened by
    std::string device;         // the device that path leads to through any links
    std::optional<int> number;  // its port number, when the port map has it

    // A link moved to another device in one step is another device.
    friend bool operator==(const Place&, const Place&) = default;
};

}  // namespace korv::jobs
