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

// The socket of the present device instanceId ("FTDIBUS\VID_0403+...\0000")
// as usbLocationPath gives it: from the device's location paths, or from its
// nearest parent's that has some (an FTDI port's own device has none, the
// USB device above it has). Empty when Windows lists no such device.
std::string deviceLocationPath(const std::string& instanceId);

// Windows' own words for the status a device's driver reported when it
// failed (an NTSTATUS): ntdll's, or those of the Win32 error it stands for;
// empty when there are none.
std::string deviceStatusText(long status);

}  // namespace korv
