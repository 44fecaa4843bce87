#pragma once

#include <map>
#include <vector>

#include "jobs/Place.h"
#include "station/Station.h"

namespace korv::jobs {

// Where each slot's adapter is found now, by the slot's index in the file's
// order; a slot whose socket, port or device has no adapter now is left out.
// A slot is opened by the port map's entry that leads to its adapter, so
// that the job names its port as the user knows it; a socket's link that no
// entry leads to is opened by itself.
std::map<int, Place> findPlaces(const std::vector<station::Slot>& slots);

}  // namespace korv::jobs
