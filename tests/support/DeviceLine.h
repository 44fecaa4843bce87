#pragma once

#include "serial/SerialDevice.h"
#include "update/Protocol.h"

namespace korv::test {

// The line the programs open their ports with.
inline const LineSettings kDeviceLine{protocol::kBitRate};

}  // namespace korv::test
