#pragma once

#include <string>

#include "ports/DeviceNode.h"

namespace korv {

// Windows' own present devices, through the device-setup API: every device
// the USB bus enumerates (the devices and their interfaces), and every one
// of the Ports class (an adapter's port may be a device of its own, below
// the USB device).
class SetupApiDeviceTree final : public DeviceTree {
public:
    std::vector<DeviceNode> presentDevices() const override;
};

// Windows' own words for the status a device's driver reported when it
// failed (an NTSTATUS): ntdll's, or those of the Win32 error it stands for;
// empty when there are none.
std::string deviceStatusText(long status);

}  // namespace korv
