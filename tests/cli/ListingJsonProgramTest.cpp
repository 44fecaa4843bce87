// korvantemis-flash --list --json as a program reading it sees it: one JSON
// object a line, with the states and fields the README names.

#include <QJsonArray>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "cli/FlashRunSupport.h"
#include "support/FakeMachine.h"
#include "support/Process.h"
#include "support/Pty.h"

namespace korv::test {
namespace {

// The listing's port lines by their port names.
std::map<std::string, QJsonObject> portsListed(const std::string& out)
{
    std::map<std::string, QJsonObject> ports;
    for (const std::string& line : linesOf(out)) {
        const QJsonObject object = parsedJson(line);
        if (field(object, "type") == "port")
            ports[field(object, "port")] = object;
    }
    return ports;
}

// A port whose device is no serial line (a file, a device of another kind)
// is told as "not-a-serial-port", beside a pseudo-terminal that is free.
TEST(ListingJson, AFileThatIsNoSerialDeviceIsNotASerialPort)
{
    TempDir dir;
    Pty device;
    ASSERT_TRUE(device.isOpen());
    dir.link("COM1", device.slavePath());
    dir.link("COM2", dir.file("plain-file", "not a device"));
    dir.link("COM3", "/dev/null");
    const Ran ran = run(KORV_FLASH_PROGRAM, {"--list", "--json"}, {"KORVANTEMIS_PORT_MAP=" + dir.path()}, kRunLimit);
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::map<std::string, QJsonObject> ports = portsListed(ran.out);
    const struct {
        const char* port;
        const char* state;
    } cases[] = {{"COM1", "free"}, {"COM2", "not-a-serial-port"}, {"COM3", "not-a-serial-port"}};
    for (const auto& c : cases) {
        const auto port = ports.find(c.port);
        ASSERT_NE(port, ports.end()) << c.port << " is not listed: " << ran.out;
        EXPECT_EQ(field(port->second, "state"), c.state) << c.port;
        EXPECT_EQ(field(port->second, "path"), dir.path() + "/" + c.port);
    }
}

// "--sysroot /" is this machine: its ports are found and probed as without
// the option (here those of the port directory), not read as a copy's files.
TEST(ListingJson, TheRootDirectoryAsSysrootIsThisMachine)
{
    TempDir dir;
    Pty device;
    ASSERT_TRUE(device.isOpen());
    dir.link("COM1", device.slavePath());
    ASSERT_TRUE(device.lockSlave());
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--list", "--json"},
                                                 std::vector<std::string>{"--list", "--json", "--sysroot", "/"}}) {
        SCOPED_TRACE(args.size());
        const Ran ran = run(KORV_FLASH_PROGRAM, args, {"KORVANTEMIS_PORT_MAP=" + dir.path()}, kRunLimit);
        ASSERT_EQ(ran.status, 0) << ran.err;
        const std::map<std::string, QJsonObject> ports = portsListed(ran.out);
        ASSERT_EQ(ports.size(), 1u) << ran.out;
        EXPECT_EQ(field(ports.begin()->second, "port"), "COM1");
        // Held here by this test: only a probe of the device itself finds that.
        EXPECT_EQ(field(ports.begin()->second, "state"), "busy") << ran.out;
    }
}

// Holders of a port are a JSON array of objects, however many there are:
// each line parses, and names every holder.
TEST(ListingJson, APortWithSeveralHoldersIsValidJson)
{
    const FakeMachine machine;
    machine.usbDevice("1-1", {{"idVendor", "0403\n"}, {"idProduct", "6001\n"}, {"product", "FT232R USB UART\n"}});
    machine.usbInterface("1-1:1.0", "ff", "ff", "ftdi_sio");
    machine.usbSerialTty("1-1:1.0", "ttyUSB0");
    machine.process(640, "ModemManager", {"/dev/ttyUSB0"});
    machine.process(812, "minicom", {"/dev/null", "/dev/ttyUSB0"});
    machine.process(900, "", {"/dev/ttyUSB0"});
    const Ran ran = run(KORV_FLASH_PROGRAM, {"--list", "--json", "--sysroot", machine.root().file("")}, {}, kRunLimit);
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::map<std::string, QJsonObject> ports = portsListed(ran.out);
    ASSERT_EQ(ports.size(), 1u) << ran.out;
    const QJsonObject& port = ports.begin()->second;
    EXPECT_EQ(field(port, "state"), "busy");
    const QJsonArray holders = port.value("holders").toArray();
    ASSERT_EQ(holders.size(), 3) << ran.out;
    const struct {
        int pid;
        const char* command;  // null: not known
    } expected[] = {{640, "ModemManager"}, {812, "minicom"}, {900, nullptr}};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject holder = holders.at(i).toObject();
        EXPECT_EQ(holder.value("pid").toInt(), expected[i].pid);
        if (expected[i].command != nullptr)
            EXPECT_EQ(field(holder, "command"), expected[i].command);
        else
            EXPECT_TRUE(holder.value("command").isNull()) << ran.out;
    }
}

// Each port's USB socket, for a station file: udev's link when there is one
// (not the one with the USB revision), else the same name made from sysfs;
// none for a UART on the board. The text shows it under the port.
TEST(ListingJson, EachPortShowsItsSocket)
{
    const FakeMachine machine;
    machine.usbDevice("1-1.4.2", {{"idVendor", "0403\n"}, {"idProduct", "6001\n"}});
    machine.usbInterface("1-1.4.2:1.0", "ff", "ff", "ftdi_sio");
    machine.file(machine.usbSerialTty("1-1.4.2:1.0", "ttyUSB0") + "/port_number", "0\n");
    machine.usbDevice("1-3", {{"idVendor", "2341\n"}, {"idProduct", "0043\n"}});
    machine.usbInterface("1-3:1.0", "02", "02", "cdc_acm");
    machine.acmTty("1-3:1.0", "ttyACM0");
    std::filesystem::create_directories(machine.path("dev/serial/by-path"));
    machine.link("dev/serial/by-path/pci-0000:00:14.0-usbv2-0:3:1.0", "../../ttyACM0");
    machine.link("dev/serial/by-path/pci-0000:00:14.0-usb-0:3:1.0", "../../ttyACM0");
    machine.file("sys/devices/platform/serial8250/tty/ttyS0/dev", "4:64\n");
    machine.link("sys/devices/platform/serial8250/tty/ttyS0/device", "../..");
    machine.link("sys/class/tty/ttyS0", "../../devices/platform/serial8250/tty/ttyS0");
    machine.node("ttyS0");
    const struct {
        const char* port;
        const char* socket;  // null: none
    } cases[] = {{"COM33", "pci-0000:00:14.0-usb-0:1.4.2:1.0-port0"},
                 {"COM65", "pci-0000:00:14.0-usb-0:3:1.0"},
                 {"COM1", nullptr}};

    const Ran json = run(KORV_FLASH_PROGRAM, {"--list", "--json", "--sysroot", machine.root().file("")}, {}, kRunLimit);
    ASSERT_EQ(json.status, 0) << json.err;
    const std::map<std::string, QJsonObject> ports = portsListed(json.out);
    const Ran text = run(KORV_FLASH_PROGRAM, {"--list", "--sysroot", machine.root().file("")}, {}, kRunLimit);
    ASSERT_EQ(text.status, 0) << text.err;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        const auto port = ports.find(c.port);
        ASSERT_NE(port, ports.end()) << json.out;
        ASSERT_TRUE(port->second.contains("socket")) << json.out;
        if (c.socket == nullptr) {
            EXPECT_TRUE(port->second.value("socket").isNull()) << json.out;
        } else {
            EXPECT_EQ(field(port->second, "socket"), c.socket);
            // The line right below the port's own, or below what it is.
            const std::string line = "\n       socket " + std::string(c.socket) + "\n";
            const std::size_t at = text.out.find(std::string(c.port) + " ");
            ASSERT_NE(at, std::string::npos) << text.out;
            const std::size_t next = text.out.find("\nCOM", at);
            EXPECT_NE(text.out.substr(at, next == std::string::npos ? next : next - at + 1).find(line),
                      std::string::npos)
                << text.out;
        }
    }
}

}  // namespace
}  // namespace korv::test
