#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ports/PortDetails.h"
#include "ports/PortSocket.h"
#include "support/Pty.h"

namespace korv {
namespace {

// A tty as sysfs shows it: its device's directory below sys/devices, and
// for a usb-serial port the port number the driver gives it.
struct SysfsTty {
    std::string deviceDir;  // below sys/devices
    std::string name;
    std::optional<std::string> portNumber{};
};

// A root with sys/ and dev/ as the kernel and udev lay them out: each tty
// listed in sys/class/tty with its device link, its node in dev/.
class FakeRoot {
public:
    FakeRoot()
    {
        root_.dir("sys/class/tty");
        root_.dir("sys/bus/pci");
        root_.dir("sys/bus/platform");
        root_.dir("dev/serial/by-path");
    }

    SystemRoot root() const { return SystemRoot(root_.path()); }
    std::string path(const std::string& inRoot) const { return root_.path() + "/" + inRoot; }
    const test::TempDir& dir() const { return root_; }

    void tty(const SysfsTty& tty) const
    {
        const std::string device = "sys/devices/" + tty.deviceDir;
        root_.dir(device);
        const std::string dir = device + "/tty/" + tty.name;
        root_.link("sys/class/tty/" + tty.name, root_.dir(dir));
        root_.link(dir + "/device", "../..");
        if (tty.portNumber)
            root_.file(device + "/port_number", *tty.portNumber + "\n");
        root_.file("dev/" + tty.name);
    }

    // The device at dir below sys/devices as one of the platform bus.
    void onPlatform(const std::string& dir) const
    {
        root_.dir("sys/devices/" + dir);
        root_.link("sys/devices/" + dir + "/subsystem", path("sys/bus/platform"));
    }

    // A link in dev/serial/by-path to a tty's node, relative as udev makes it.
    void byPath(const std::string& name, const std::string& tty) const
    {
        root_.link("dev/serial/by-path/" + name, "../../" + tty);
    }

private:
    test::TempDir root_;
};

struct ComputedCase {
    const char* what;
    SysfsTty tty;
    std::vector<std::string> platformDevices;  // below sys/devices
    const char* expected;
};

void PrintTo(const ComputedCase& c, std::ostream* os)
{
    *os << c.what;
}

class ComputedSocket : public ::testing::TestWithParam<ComputedCase> {};

// Without udev's links, the name is made from sysfs as udev makes it, so a
// station file written on one machine holds on another.
TEST_P(ComputedSocket, IsUdevsByPathName)
{
    const FakeRoot system;
    for (const std::string& dir : GetParam().platformDevices)
        system.onPlatform(dir);
    system.tty(GetParam().tty);
    const std::string node = system.path("dev/" + GetParam().tty.name);
    EXPECT_EQ(portSocket(node, system.root()), GetParam().expected);
    EXPECT_EQ(describePort(node, system.root()).socket, GetParam().expected);
}

const char* const kXhci = "pci0000:00/0000:00:14.0/usb1";

INSTANTIATE_TEST_SUITE_P(
    Devices, ComputedSocket,
    ::testing::Values(ComputedCase{"usb serial adapter",
                                   {std::string(kXhci) + "/1-2/1-2:1.0/ttyUSB0", "ttyUSB0", "0"},
                                   {},
                                   "pci-0000:00:14.0-usb-0:2:1.0-port0"},
                      ComputedCase{"second port of a dual adapter",
                                   {std::string(kXhci) + "/1-2/1-2:1.1/ttyUSB1", "ttyUSB1", "1"},
                                   {},
                                   "pci-0000:00:14.0-usb-0:2:1.1-port1"},
                      ComputedCase{"cdc acm device",
                                   {std::string(kXhci) + "/1-3/1-3:1.0", "ttyACM0"},
                                   {},
                                   "pci-0000:00:14.0-usb-0:3:1.0"},
                      ComputedCase{"behind two hubs",
                                   {std::string(kXhci) + "/1-1/1-1.4/1-1.4.2/1-1.4.2:1.0/ttyUSB2", "ttyUSB2", "0"},
                                   {},
                                   "pci-0000:00:14.0-usb-0:1.4.2:1.0-port0"},
                      ComputedCase{"acm behind a hub",
                                   {std::string(kXhci) + "/1-1/1-1.3/1-1.3:1.2", "ttyACM1"},
                                   {},
                                   "pci-0000:00:14.0-usb-0:1.3:1.2"},
                      ComputedCase{"controller behind a pci bridge",
                                   {"pci0000:00/0000:00:1c.0/0000:03:00.0/usb3/3-1/3-1:1.0/ttyUSB3", "ttyUSB3", "0"},
                                   {},
                                   "pci-0000:03:00.0-usb-0:1:1.0-port0"},
                      ComputedCase{"platform controller",
                                   {"platform/soc/3f980000.usb/usb1/1-1/1-1.3/1-1.3:1.0/ttyUSB4", "ttyUSB4", "0"},
                                   {"platform/soc", "platform/soc/3f980000.usb"},
                                   "platform-3f980000.usb-usb-0:1.3:1.0-port0"},
                      ComputedCase{"usb serial port without a port number",
                                   {std::string(kXhci) + "/1-5/1-5:1.0/ttyUSB5", "ttyUSB5"},
                                   {},
                                   "pci-0000:00:14.0-usb-0:5:1.0"},
                      ComputedCase{"platform uart", {"platform/serial8250", "ttyS0"}, {"platform/serial8250"}, ""},
                      ComputedCase{"pci uart", {"pci0000:00/0000:00:16.3", "ttyS4"}, {}, ""}),
    [](const auto& info) {
        std::string n = info.param.what;
        for (char& c : n)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return n;
    });

// The by-path names below are ones sysfs would not give ("usb-0:9"), so each
// result shows where it came from.
class SocketLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        system.tty({std::string(kXhci) + "/1-2/1-2:1.0/ttyUSB0", "ttyUSB0", "0"});
        system.tty({std::string(kXhci) + "/1-3/1-3:1.0/ttyUSB1", "ttyUSB1", "0"});
    }

    std::string socketOf(const std::string& inRoot) const { return portSocket(system.path(inRoot), system.root()); }

    FakeRoot system;
};

TEST_F(SocketLinks, APortMapEntryThroughByPathNamesItsLink)
{
    system.byPath("pci-0000:00:14.0-usb-0:1:1.0-port0", "ttyUSB0");
    system.byPath("pci-0000:00:14.0-usb-0:9:1.0-port0", "ttyUSB0");
    system.dir().link("COM33", system.path("dev/serial/by-path/pci-0000:00:14.0-usb-0:9:1.0-port0"));
    EXPECT_EQ(socketOf("COM33"), "pci-0000:00:14.0-usb-0:9:1.0-port0");
}

TEST_F(SocketLinks, TheFirstByPathLinkOfTheChainCounts)
{
    system.dir().dir("elsewhere/by-path");
    system.dir().link("elsewhere/by-path/outer-port0", "../../dev/serial/by-path/inner-port0");
    system.byPath("inner-port0", "ttyUSB0");
    system.dir().link("COM33", system.path("elsewhere/by-path/outer-port0"));
    EXPECT_EQ(socketOf("COM33"), "outer-port0");
}

TEST_F(SocketLinks, ADeviceNodeIsFoundInTheByPathDirectory)
{
    system.byPath("pci-0000:00:14.0-usb-0:8:1.0-port0", "ttyUSB1");
    system.byPath("pci-0000:00:14.0-usb-0:9:1.0-port0", "ttyUSB0");
    EXPECT_EQ(socketOf("dev/ttyUSB0"), "pci-0000:00:14.0-usb-0:9:1.0-port0");
    EXPECT_EQ(socketOf("dev/ttyUSB1"), "pci-0000:00:14.0-usb-0:8:1.0-port0");
}

TEST_F(SocketLinks, ANameWithTheUsbRevisionIsTakenOnlyWhenItIsTheOnlyOne)
{
    system.byPath("pci-0000:00:14.0-usbv2-0:9:1.0-port0", "ttyUSB0");
    EXPECT_EQ(socketOf("dev/ttyUSB0"), "pci-0000:00:14.0-usbv2-0:9:1.0-port0");
    system.byPath("pci-0000:00:14.0-usb-0:9:1.0-port0", "ttyUSB0");
    EXPECT_EQ(socketOf("dev/ttyUSB0"), "pci-0000:00:14.0-usb-0:9:1.0-port0");
}

TEST_F(SocketLinks, WithoutALinkToTheDeviceTheNameIsMadeFromSysfs)
{
    system.byPath("pci-0000:00:14.0-usb-0:8:1.0-port0", "ttyUSB1");
    EXPECT_EQ(socketOf("dev/ttyUSB0"), "pci-0000:00:14.0-usb-0:2:1.0-port0");
}

// A real serial device (a pseudo-terminal, a character device as a tty is)
// reached by a port map's entry or by its own node, with the socket's link
// beside it or on the way to it, in a by-path directory of either name.
class SocketOfADevice : public ::testing::Test {
protected:
    void TearDown() override { ::unsetenv("KORVANTEMIS_BY_PATH"); }

    test::Pty device;
    FakeRoot system;
};

TEST_F(SocketOfADevice, IsFoundWhicheverWayTheLinksRun)
{
    ASSERT_TRUE(device.isOpen());
    const std::string socket = "pci-0000:00:14.0-usb-0:1.2:1.0-port0";
    const struct {
        const char* what;
        const char* byPath;     // the links' folder in the root; by KORVANTEMIS_BY_PATH unless it is udev's
        bool entryThroughLink;  // the entry leads to the socket's link, not to the device
        bool openedByEntry;     // else by the device's own node
    } cases[] = {
        {"entry and link lead to the device", "dev/serial/by-path", false, true},
        {"entry through the link", "dev/serial/by-path", true, true},
        {"the device node itself", "dev/serial/by-path", false, false},
        {"entry and link lead to the device, links in another folder", "sockets", false, true},
        {"entry through the link, links in another folder", "sockets", true, true},
        {"the device node itself, links in another folder", "sockets", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const test::TempDir ports;
        std::filesystem::create_directories(system.path(c.byPath));
        const std::string link = system.dir().link(std::string(c.byPath) + "/" + socket, device.slavePath());
        const std::string entry = ports.link("COM33", c.entryThroughLink ? link : device.slavePath());
        const std::string opened = c.openedByEntry ? entry : device.slavePath();
        const bool udevs = std::string(c.byPath) == "dev/serial/by-path";
        if (udevs) {
            EXPECT_EQ(portSocket(opened, system.root()), socket);
        } else {
            ASSERT_EQ(::setenv("KORVANTEMIS_BY_PATH", system.path(c.byPath).c_str(), 1), 0);
            EXPECT_EQ(portSocket(opened), socket);
            EXPECT_EQ(describePort(opened).socket, socket);
            ::unsetenv("KORVANTEMIS_BY_PATH");
        }
        std::filesystem::remove(link);
    }
}

// Of two links to the same device, the one the entry goes through names
// the socket, in the machine's by-path folder whatever its name.
TEST_F(SocketOfADevice, TheEntrysOwnLinkCountsInAFolderOfAnyName)
{
    ASSERT_TRUE(device.isOpen());
    const test::TempDir ports;
    system.dir().dir("sockets");
    system.dir().link("sockets/pci-0000:00:14.0-usb-0:1.1:1.0-port0", device.slavePath());
    const std::string link = system.dir().link("sockets/pci-0000:00:14.0-usb-0:1.2:1.0-port0", device.slavePath());
    ASSERT_EQ(::setenv("KORVANTEMIS_BY_PATH", system.path("sockets").c_str(), 1), 0);
    EXPECT_EQ(portSocket(ports.link("COM33", link)), "pci-0000:00:14.0-usb-0:1.2:1.0-port0");
}

// KORVANTEMIS_BY_PATH names this machine's by-path directory; a copy of
// another machine keeps to its own.
class ByPathVariable : public SocketLinks {
protected:
    void TearDown() override { ::unsetenv("KORVANTEMIS_BY_PATH"); }
};

TEST_F(ByPathVariable, NamesThisMachinesDirectory)
{
    const test::TempDir links;
    links.link("pci-0000:00:14.0-usb-0:7:1.0-port0", system.path("dev/ttyUSB0"));
    ASSERT_EQ(::setenv("KORVANTEMIS_BY_PATH", links.path().c_str(), 1), 0);
    EXPECT_EQ(portSocket(system.path("dev/ttyUSB0")), "pci-0000:00:14.0-usb-0:7:1.0-port0");
    EXPECT_EQ(socketOf("dev/ttyUSB0"), "pci-0000:00:14.0-usb-0:2:1.0-port0");
}

}  // namespace
}  // namespace korv
