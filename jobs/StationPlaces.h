#pragma once

#include <optional>
#include <string>
#include <vector>

#include "station/Station.h"

namespace korv::jobs {

// Where a slot's adapter is found now.
struct Place {
    std::string path;           // what it is opened by
    std::string device;         // the device that path leads to through any links
    std::optional<int> number;  // its port number, when the port map has it

    // A link moved to another device in one step is another device.
    friend bool operator==(const Place&, const Place&) = default;
};

// For each slot, in order, its adapter's place, or none when no adapter is
// in its socket (on its port, at its path) now.
std::vector<std::optional<Place>> findPlaces(const std::vector<station::Slot>& slots);

}  // namespace korv::jobs
