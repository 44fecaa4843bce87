#pragma once

#include "serial/SerialDevice.h"

namespace korv {

// When a Windows error came: the same code means another thing on a port
// being opened than on one already open.
enum class Win32Stage {
    Opening,  // opening the device, or probing it
    InUse,    // reading, writing or setting up an open port
};

// The one place where Windows' error codes (GetLastError()) become ours,
// with the system's own words for them.
SerialFailure failureFromWin32(unsigned long code, Win32Stage stage);

}  // namespace korv
