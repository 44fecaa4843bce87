#pragma once

#include <string>

#include "ports/SystemRoot.h"

namespace korv {

// Where udev keeps its by-path links to serial ports: this machine's
// KORVANTEMIS_BY_PATH when set, else root's /dev/serial/by-path.
std::string byPathDirectory(const SystemRoot& root);

}  // namespace korv
