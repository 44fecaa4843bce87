#pragma once

#include <string>

#include "serial/SerialDevice.h"
#include "serial/win32/OverlappedIo.h"

namespace korv {

// openSerialDevice(), with query asked in place of ClearCommError() for the
// bytes the port has received: for tests.
OpenedDevice openSerialDevice(const std::string& path, CommStatusQuery query);

}  // namespace korv
