#include "ports/UsbAdapter.h"

#include "ports/win32/SetupApiDeviceTree.h"
#include "ports/win32/SystemRegistry.h"

namespace korv {

// Windows' device tree is read from the system itself: there is no copy
// of it below a root.
std::vector<UsbAdapter> findUsbAdapters(const SystemRoot&)
{
    return usbSerialAdapters(SetupApiDeviceTree(), SystemRegistry());
}

}  // namespace korv
