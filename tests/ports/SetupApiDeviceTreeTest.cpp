// Windows' own device tree, read through the device-setup API. Under Wine
// there may be no USB device at all: only what holds on any machine is
// checked.

#include <gtest/gtest.h>

#include <set>

#include "ports/UsbAdapter.h"
#include "ports/win32/SetupApiDeviceTree.h"

namespace korv {
namespace {

TEST(SetupApiDeviceTree, EachPresentDeviceOnceWithItsInstanceId)
{
    const std::vector<DeviceNode> nodes = SetupApiDeviceTree().presentDevices();
    std::set<std::string> ids;
    for (const DeviceNode& node : nodes) {
        EXPECT_FALSE(node.instanceId.empty());
        EXPECT_TRUE(ids.insert(node.instanceId).second) << node.instanceId;
        EXPECT_NE(node.parentId, node.instanceId);
    }
}

TEST(SetupApiDeviceTree, TheAdaptersFoundHaveTheirIdsAndLocation)
{
    for (const UsbAdapter& adapter : findUsbAdapters(SystemRoot())) {
        EXPECT_TRUE(parseUsbId(adapter.usbId).has_value()) << adapter.usbId;
        EXPECT_TRUE(adapter.chip.has_value());
        EXPECT_FALSE(adapter.location.empty());
    }
}

// The words for a driver's failure status: Windows' own, as one line
// without the line break its tables end each message in.
TEST(SetupApiDeviceTree, ADriversStatusInWindowsOwnWords)
{
    for (const unsigned long status :
         {0xC000009DUL, 0xC0000001UL, 0xC00000BBUL}) {  // not connected, unsuccessful, not supported
        SCOPED_TRACE(status);
        const std::string text = deviceStatusText(static_cast<long>(status));
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(text.back(), ' ');
    }
    // Success, and a status nothing knows, have none: neither one of
    // Windows' own kind nor one a driver's maker made up.
    EXPECT_EQ(deviceStatusText(0), "");
    EXPECT_EQ(deviceStatusText(static_cast<long>(0xC0FF1234UL)), "");
    EXPECT_EQ(deviceStatusText(static_cast<long>(0xE0AB1234UL)), "");
}

}  // namespace
}  // namespace korv
