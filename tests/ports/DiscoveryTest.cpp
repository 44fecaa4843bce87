/*
 * Builds a temporary directory of COM links to pseudo-terminals, a plain file and a dangling link,
 * then runs port discovery with one terminal locked and again after unlocking it. Each run should
 * list only openable, unlocked terminals, in numeric order.
 */
#include <gtest/gtest.h>

#include "ports/PortDiscovery.h"
#include "serial/Recorder.h"
#include "serial/SerialPortChannel.h"
#include "support/DeviceLine.h"
#include "support/Pty.h"

namespace korv {
namespace {

using Names = std::vector<std::string>;

Names discover(PortDiscovery& discovery)
{
    // Collects names in the order portFound fires during run.
    Names found;
    discovery.portFound.connect([&found](TData name) { found.push_back(name.toText()); });
    discovery.run();
    return found;
}

TEST(Discovery, ListsFreePortsInNumberOrderAndSkipsHeldOnes)
{
    test::DeliveryOn delivery;
    test::TempDir dir;
    test::Pty com1, com2, com3, com10;
    dir.link("COM10", com10.slavePath());
    dir.link("COM1", com1.slavePath());
    dir.link("COM2", com2.slavePath());
    // Linked in lower case, yet reported as "COM3".
    dir.link("com3", com3.slavePath());
    dir.link("COM4", dir.file("plain"));
    dir.link("COM9", dir.path() + "/absent");
    const auto before = com1.line();
    ASSERT_TRUE(before.has_value());

    ASSERT_TRUE(com2.lockSlave());
    const PortMap ports = PortMap::fromDirectory(dir.path());
    PortDiscovery discovery(ports);
    // COM10 comes after COM3 by number. COM2 is locked, COM4 is a plain file and COM9 dangles.
    EXPECT_EQ(discover(discovery), (Names{"COM1", "COM3", "COM10"}));

    // The probe leaves the line as it was, and the port free.
    const auto after = com1.line();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->outputRate, before->outputRate);
    EXPECT_EQ(after->rawInput, before->rawInput);
    // Opening COM1 after the probe checks that discovery released it.
    SerialPortChannel channel(ports.lookup(), test::kDeviceLine);
    test::Recorder recorder(channel);
    channel.portName.connect([] { return TData("COM1"); });
    channel.open();
    EXPECT_EQ(recorder.results(), std::vector<int>{1});
    channel.close();

    com2.unlockSlave();
    EXPECT_EQ(discover(discovery), (Names{"COM1", "COM2", "COM3", "COM10"}));
}

}  // namespace
}  // namespace korv
