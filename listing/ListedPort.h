#pragma once

#include <string>
#include <vector>

#include "ports/PortDetails.h"
#include "serial/SerialDevice.h"

namespace korv::listing {

// One port as --list shows it.
struct ListedPort {
    std::string name;  // "COM33"
    std::string path;  // as the examined machine names it
    PortDetails details;
    SerialError state = SerialError::None;  // what an exclusive probe-open found, or a copy's files say
    std::vector<PortHolder> holders;        // the other programs that have it open, when looked for
    std::string group;                      // when not permitted: the device's group
};

}  // namespace korv::listing
