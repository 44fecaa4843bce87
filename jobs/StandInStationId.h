#pragma once

#include <string>

namespace korv::jobs {

// A station file without station_id (written by an older version) that
// could not take one: the id the station uses instead, and why the file
// was not written. A face tells it once, at the start. A header of its
// own, for the faces that show it without the station's whole start-up.
struct StandInStationId {
    std::string id;           // derivedStationId() of this computer and the file
    std::string stationFile;  // as given
    int error = 0;            // the errno of the failed write
};

}  // namespace korv::jobs
