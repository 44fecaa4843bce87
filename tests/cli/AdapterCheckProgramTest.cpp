// korvantemis-flash --list over copies of machines laid out as the kernel
// lays out /sys, /proc and /dev: what a technician is told for each kind of
// adapter that gives no usable port.

#include <QJsonArray>
#include <algorithm>
#include <grp.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cli/FlashRunSupport.h"
#include "support/FakeMachine.h"
#include "support/Process.h"

namespace korv::test {
namespace {

// Builds the attribute files of a USB device, each value ending in a newline; busnum is always 1,
// so devnum 5 matches the holder path 001/005 in the brltty test.
Attributes usbDeviceFiles(const char* vendor, const char* product, const char* name, const char* devnum)
{
    return {{"idVendor", std::string(vendor) + "\n"},
            {"idProduct", std::string(product) + "\n"},
            {"product", std::string(name) + "\n"},
            {"busnum", "1\n"},
            {"devnum", std::string(devnum) + "\n"}};
}

// Runs the flash program with --list and the fake machine's root as --sysroot, any extra options
// appended, within kRunLimit.
Ran list(const FakeMachine& machine, std::vector<std::string> more = {})
{
    std::vector<std::string> args{"--list", "--sysroot", machine.root().file("")};
    args.insert(args.end(), more.begin(), more.end());
    return run(KORV_FLASH_PROGRAM, args, {}, kRunLimit);
}

// A device file open to everyone, as a port with nothing in its way.
void openToAll(const FakeMachine& machine, const std::string& tty)
{
    // Mode 0666 lets the test's own user open the node, so the port lists as free rather than not
    // permitted.
    ASSERT_EQ(::chmod(machine.path("dev/" + tty).c_str(), 0666), 0);
}

TEST(AdapterCheck, AnFtdiAdapterWithItsPortIsListedAsEver)
{
    const FakeMachine machine;
    // A vendor-class interface with ftdi_sio bound and a tty with its port_number file: a fully
    // working adapter.
    machine.usbDevice("1-1", usbDeviceFiles("0403", "6001", "FT232R USB UART", "2"));
    machine.usbInterface("1-1:1.0", "ff", "ff", "ftdi_sio");
    machine.file(machine.usbSerialTty("1-1:1.0", "ttyUSB0") + "/port_number", "0\n");
    openToAll(machine, "ttyUSB0");
    const Ran ran = list(machine);
    ASSERT_EQ(ran.status, 0) << ran.err;
    // One line for name, node and state, then indented lines for the USB id with product and for
    // the socket.
    EXPECT_EQ(ran.out,
              "COM33  /dev/ttyUSB0  free\n"
              "       0403:6001 FT232R USB UART\n"
              "       socket pci-0000:00:14.0-usb-0:1:1.0-port0\n")
        << ran.out;
}

TEST(AdapterCheck, ACh340WithoutItsDriverIsNamedWithTheModule)
{
    const FakeMachine machine;
    machine.usbDevice("1-2", usbDeviceFiles("1a86", "7523", "USB Serial", "3"));
    // An interface with no driver bound leaves the adapter without a port, and the listing names
    // ch341 as the module to load.
    machine.usbInterface("1-2:1.0", "ff", "01", "");
    const Ran ran = list(machine);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(contains(ran.out,
                         "No serial ports found.\nUSB serial adapters that give no port:\n"
                         "1a86:7523 USB Serial, chip CH340, plugged in at USB 1-2\n"))
        << ran.out;
    EXPECT_TRUE(contains(ran.out, "sudo modprobe ch341")) << ran.out;
}

TEST(AdapterCheck, ABrailleDaemonHoldingACp2102IsNamed)
{
    const FakeMachine machine;
    machine.usbDevice("1-3", usbDeviceFiles("10c4", "ea60", "CP2102 USB to UART Bridge Controller", "5"));
    // The interface is bound to usbfs, and process 812 has the USB device node open, which makes
    // brltty the holder; systemd's open file does not touch the adapter.
    machine.usbInterface("1-3:1.0", "ff", "00", "usbfs");
    machine.process(1, "systemd", {"/dev/null"});
    machine.process(812, "brltty", {"/dev/null", "/dev/bus/usb/001/005"});
    const Ran ran = list(machine);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(contains(ran.out, "10c4:ea60 CP2102 USB to UART Bridge Controller, chip CP2102/CP2104")) << ran.out;
    EXPECT_TRUE(contains(ran.out, "brltty holds it through usbfs")) << ran.out;
    EXPECT_TRUE(contains(ran.out, "sudo systemctl mask brltty-udev.service brltty.service")) << ran.out;

    const Ran json = list(machine, {"--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const std::vector<std::string> lines = linesOf(json.out);
    // With --json and no port listed, the only line is the adapter's.
    ASSERT_EQ(lines.size(), 1u) << json.out;
    const QJsonObject adapter = parsedJson(lines.front());
    EXPECT_EQ(field(adapter, "type"), "adapter");
    EXPECT_EQ(field(adapter, "usb_id"), "10c4:ea60");
    EXPECT_EQ(field(adapter, "problem"), "held-through-usbfs");
    EXPECT_EQ(field(adapter, "needed_driver"), "cp210x");
    EXPECT_EQ(adapter.value("holders").toArray().at(0).toObject().value("pid").toInt(), 812);
}

TEST(AdapterCheck, AModemManagerOnACdcAcmPortGetsItsRule)
{
    const FakeMachine machine;
    machine.usbDevice("1-4", usbDeviceFiles("2341", "0043", "Arduino Uno", "6"));
    // Two cdc_acm interfaces, only the first with a tty; ModemManager holding that tty makes the
    // port busy.
    machine.usbInterface("1-4:1.0", "02", "02", "cdc_acm");
    machine.usbInterface("1-4:1.1", "0a", "00", "cdc_acm");
    machine.acmTty("1-4:1.0", "ttyACM0");
    openToAll(machine, "ttyACM0");
    machine.process(640, "ModemManager", {"/dev/ttyACM0"});
    const Ran ran = list(machine);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(contains(ran.out, "COM65  /dev/ttyACM0  busy, held by ModemManager (pid 640)\n")) << ran.out;
    EXPECT_TRUE(contains(ran.out,
                         "ATTRS{idVendor}==\"2341\", ATTRS{idProduct}==\"0043\", "
                         "ENV{ID_MM_DEVICE_IGNORE}=\"1\""))
        << ran.out;
    // The adapter does give a port, so no adapters-without-port section appears.
    EXPECT_FALSE(contains(ran.out, "USB serial adapters that give no port")) << ran.out;

    const Ran json = list(machine, {"--json"});
    const std::vector<std::string> lines = linesOf(json.out);
    // Two JSON lines: the port first, then its adapter, whose problem is none because it gives a
    // port.
    ASSERT_EQ(lines.size(), 2u) << json.out;
    const QJsonObject port = parsedJson(lines[0]);
    EXPECT_EQ(field(port, "state"), "busy");
    EXPECT_EQ(field(port, "chip"), "CDC-ACM");
    const QJsonObject adapter = parsedJson(lines[1]);
    EXPECT_EQ(field(adapter, "problem"), "none");
    EXPECT_EQ(adapter.value("ports").toArray().at(0).toString().toStdString(), "/dev/ttyACM0");
}

// The group is the copy's, named as the copy's group file names it.
TEST(AdapterCheck, APortOfAGroupTheUserIsNotInNamesTheGroup)
{
    const FakeMachine machine;
    machine.usbDevice("1-5", usbDeviceFiles("0403", "6001", "FT232R USB UART", "7"));
    machine.usbInterface("1-5:1.0", "ff", "ff", "ftdi_sio");
    machine.usbSerialTty("1-5:1.0", "ttyUSB3");
    // getgroups(0, nullptr) gives the count and the second call fills the list, with negative
    // results taken as zero. The effective gid is added, then strangers counts up from 54321 until
    // it is none of ours.
    std::vector<gid_t> ours(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    ours.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(ours.size()), ours.data()), 0)));
    ours.push_back(::getegid());
    gid_t strangers = 54321;
    while (std::find(ours.begin(), ours.end(), strangers) != ours.end())
        ++strangers;
    const std::string node = machine.path("dev/ttyUSB3");
    // Giving the node to a group we are not in needs privileges; without them the test is skipped
    // rather than failed.
    if (::chown(node.c_str(), 0, strangers) != 0)
        GTEST_SKIP() << "giving a file to a group of others needs privileges";
    ASSERT_EQ(::chmod(node.c_str(), 0660), 0);
    // The copy's group file names that gid dialout, and the message must use that name, not the
    // host's.
    machine.file("etc/group", "root:x:0:\ndialout:x:" + std::to_string(strangers) + ":\n");
    const Ran ran = list(machine);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(contains(ran.out,
                         "COM36  /dev/ttyUSB3  not permitted: join the group 'dialout' "
                         "(sudo usermod -aG dialout \"$USER\"), then log out and in again\n"))
        << ran.out;
}

}  // namespace
}  // namespace korv::test
