#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostream>
#include <sys/prctl.h>
#include <unistd.h>

#include "ports/PortDetails.h"
#include "support/Pty.h"

namespace korv {

void PrintTo(const PortDetails& d, std::ostream* os)
{
    *os << "{" << d.kernelName << ", " << d.driver << ", " << d.usbId << ", " << d.manufacturer << ", " << d.product
        << ", " << d.serialNumber << ", socket " << d.socket << ", latency ";
    if (!d.latencyTimer)
        *os << "none";
    else
        *os << (d.latencyTimer->milliseconds ? std::to_string(*d.latencyTimer->milliseconds) : "unknown")
            << (d.latencyTimer->loweredWhileOpen ? " lowered" : "");
    *os << "}";
}

void PrintTo(const PortHolder& h, std::ostream* os)
{
    *os << "{" << h.pid << ", " << h.command << "}";
}

namespace {

using Holders = std::vector<PortHolder>;
using Attributes = std::map<std::string, std::string>;

// A root directory with dev/ and a sys/ laid out as the kernel lays it out:
// sys/class/tty/<name> is a link to the tty's directory under sys/devices,
// whose device link leads to the directory of the device it belongs to. For
// a usb-serial adapter that is the adapter port below the USB interface, for
// a CDC ACM device the interface itself; the USB device holding the ids is
// the directory above the interface. A UART's tty may lead to the serial
// core's port device, below its controller device, below the UART.
class FakeSystem {
public:
    FakeSystem()
    {
        root_.dir("dev");
        root_.dir("sys/class/tty");
        const std::string hub = "pci0000:00/0000:00:14.0/usb1";
        usbDevice(hub,
                  {{"idVendor", "1d6b\n"},
                   {"idProduct", "0002\n"},
                   {"manufacturer", "Linux xhci-hcd\n"},
                   {"product", "xHCI Host Controller\n"},
                   {"serial", "0000:00:14.0\n"}});

        usbDevice(hub + "/1-2",
                  {{"idVendor", "0403\n"},
                   {"idProduct", "6001\n"},
                   {"manufacturer", "FTDI\n"},
                   {"product", "FT232R USB UART\n"},
                   {"serial", "A50285BI\n"}});
        bind(hub + "/1-2/1-2:1.0", "usb", "ftdi_sio");
        bind(hub + "/1-2/1-2:1.0/ttyUSB0", "usb-serial", "ftdi_sio");
        root_.file("sys/devices/" + hub + "/1-2/1-2:1.0/ttyUSB0/latency_timer", "16\n");
        root_.file("sys/devices/" + hub + "/1-2/1-2:1.0/ttyUSB0/port_number", "0\n");
        tty("ttyUSB0", hub + "/1-2/1-2:1.0/ttyUSB0");

        usbDevice(hub + "/1-4", {{"idVendor", "1a86\n"}, {"idProduct", "7523\n"}, {"product", "USB Serial  \n"}});
        bind(hub + "/1-4/1-4:1.0", "usb", "ch341");
        bind(hub + "/1-4/1-4:1.0/ttyUSB1", "usb-serial", "ch341");
        tty("ttyUSB1", hub + "/1-4/1-4:1.0/ttyUSB1");

        usbDevice(hub + "/1-3",
                  {{"idVendor", "2341\n"},
                   {"idProduct", "0043\n"},
                   {"manufacturer", "Arduino (www.arduino.cc)\n"},
                   {"product", "Arduino Uno\n"},
                   {"serial", "7583335303535161E0B1\n"}});
        bind(hub + "/1-3/1-3:1.0", "usb", "cdc_acm");
        tty("ttyACM0", hub + "/1-3/1-3:1.0");

        bind("platform/serial8250", "platform", "serial8250");
        tty("ttyS1", "platform/serial8250");

        bind("platform/fe201000.serial", "amba", "uart-pl011");
        bind("platform/fe201000.serial/fe201000.serial:0", "serial-base", "ctrl");
        bind("platform/fe201000.serial/fe201000.serial:0/fe201000.serial:0.0", "serial-base", "port");
        tty("ttyAMA0", "platform/fe201000.serial/fe201000.serial:0/fe201000.serial:0.0");

        // A virtual console: listed, but with no device behind it.
        root_.dir("sys/devices/virtual/tty/tty5");
        root_.link("sys/class/tty/tty5", root_.path() + "/sys/devices/virtual/tty/tty5");
        root_.file("dev/tty5");
        // A device node the kernel does not list (a node made by hand).
        root_.file("dev/ttyUSB9");
        // Port map entries link to stable names, which link to the node.
        root_.dir("dev/serial/by-id");
        const std::string byId
            = root_.link("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "../../ttyUSB0");
        root_.dir("ports");
        root_.link("ports/COM33", byId);
    }

    std::string path(const std::string& inRoot) const { return root_.path() + "/" + inRoot; }
    void setFile(const std::string& inRoot, const std::string& content) { root_.file(inRoot, content); }
    void removeFile(const std::string& inRoot) { std::filesystem::remove(path(inRoot)); }
    SystemRoot root() const { return SystemRoot(root_.path()); }

private:
    void usbDevice(const std::string& dir, const Attributes& attributes)
    {
        root_.dir("sys/devices/" + dir);
        for (const auto& [name, content] : attributes)
            root_.file("sys/devices/" + dir + "/" + name, content);
        bind(dir, "usb", "usb");
    }

    // The device at dir, on bus and bound to driver there.
    void bind(const std::string& dir, const std::string& bus, const std::string& driver)
    {
        const std::string device = "sys/devices/" + dir;
        root_.dir(device);
        root_.link(device + "/subsystem", root_.dir("sys/bus/" + bus));
        root_.link(device + "/driver", root_.dir("sys/bus/" + bus + "/drivers/" + driver));
    }

    // The tty name, whose device is at deviceDir, and its node.
    void tty(const std::string& name, const std::string& deviceDir)
    {
        const std::string inDevice = "sys/devices/" + deviceDir + "/tty/" + name;
        root_.link("sys/class/tty/" + name, root_.dir(inDevice));
        root_.link(inDevice + "/device", "../../../" + deviceDir.substr(deviceDir.rfind('/') + 1));
        root_.file("dev/" + name);
    }

    test::TempDir root_;
};

struct DescribeCase {
    const char* what;
    const char* path;  // in the fake system's root
    PortDetails expected;
};

void PrintTo(const DescribeCase& c, std::ostream* os)
{
    *os << c.what;
}

class DescribePort : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(DescribePort, ReportsWhatSysfsSays)
{
    const FakeSystem system;
    EXPECT_EQ(describePort(system.path(GetParam().path), system.root()), GetParam().expected);
}

const PortDetails ftdi{.kernelName = "ttyUSB0",
                       .driver = "ftdi_sio",
                       .usbId = "0403:6001",
                       .manufacturer = "FTDI",
                       .product = "FT232R USB UART",
                       .serialNumber = "A50285BI",
                       .socket = "pci-0000:00:14.0-usb-0:2:1.0-port0",
                       .latencyTimer = LatencyTimer{16, true}};

INSTANTIATE_TEST_SUITE_P(
    Devices, DescribePort,
    ::testing::Values(
        DescribeCase{"usb serial adapter", "dev/ttyUSB0", ftdi},
        DescribeCase{"adapter without serial number",
                     "dev/ttyUSB1",
                     {"ttyUSB1", "ch341", "1a86:7523", "", "USB Serial", "", "pci-0000:00:14.0-usb-0:4:1.0"}},
        DescribeCase{"cdc acm device",
                     "dev/ttyACM0",
                     {"ttyACM0", "cdc_acm", "2341:0043", "Arduino (www.arduino.cc)", "Arduino Uno",
                      "7583335303535161E0B1", "pci-0000:00:14.0-usb-0:3:1.0"}},
        DescribeCase{"platform uart", "dev/ttyS1", {.kernelName = "ttyS1", .driver = "serial8250"}},
        DescribeCase{"uart behind serial core ports", "dev/ttyAMA0", {.kernelName = "ttyAMA0", .driver = "uart-pl011"}},
        DescribeCase{"tty without device", "dev/tty5", {.kernelName = "tty5"}},
        DescribeCase{"node not in sysfs", "dev/ttyUSB9", {.kernelName = "ttyUSB9"}},
        DescribeCase{"missing node", "dev/ttyUSB3", {.kernelName = "ttyUSB3"}},
        DescribeCase{"port map link", "ports/COM33", ftdi}),
    [](const auto& info) {
        std::string n = info.param.what;
        for (char& c : n)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return n;
    });

TEST(DescribePort, MissingSysfsGivesOnlyTheKernelName)
{
    test::TempDir dir;
    EXPECT_EQ(describePort(dir.file("ttyUSB0"), SystemRoot(dir.path() + "/absent")),
              (PortDetails{.kernelName = "ttyUSB0"}));
}

struct LatencyCase {
    const char* what;
    std::optional<std::string> content;  // of latency_timer; none: the adapter has none
    std::optional<LatencyTimer> expected;
};

void PrintTo(const LatencyCase& c, std::ostream* os)
{
    *os << c.what;
}

class LatencyTimerFile : public ::testing::TestWithParam<LatencyCase> {};

// The timer the kernel shows for an FTDI adapter, a number only when it is
// one the adapter can have; lowered in any case while the port is in use.
TEST_P(LatencyTimerFile, IsShownOnlyWhenItIsATimer)
{
    FakeSystem system;
    const std::string file = "sys/class/tty/ttyUSB0/device/latency_timer";
    if (GetParam().content)
        system.setFile(file, *GetParam().content);
    else
        system.removeFile(file);
    EXPECT_EQ(describePort(system.path("dev/ttyUSB0"), system.root()).latencyTimer, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Contents, LatencyTimerFile,
                         ::testing::Values(LatencyCase{"sixteen", "16\n", LatencyTimer{16, true}},
                                           LatencyCase{"one", "1\n", LatencyTimer{1, true}},
                                           LatencyCase{"highest", "255\n", LatencyTimer{255, true}},
                                           LatencyCase{"zero", "0\n", LatencyTimer{std::nullopt, true}},
                                           LatencyCase{"above255", "256\n", LatencyTimer{std::nullopt, true}},
                                           LatencyCase{"negative", "-16\n", LatencyTimer{std::nullopt, true}},
                                           LatencyCase{"notANumber", "16ms\n", LatencyTimer{std::nullopt, true}},
                                           LatencyCase{"huge", "99999999999999999999\n",
                                                       LatencyTimer{std::nullopt, true}},
                                           LatencyCase{"empty", "", LatencyTimer{std::nullopt, true}},
                                           LatencyCase{"none", std::nullopt, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.what); });

// Gives this process a name of its own while it lives, so that its entry
// in the process table can be told by it.
class ProcessName {
public:
    explicit ProcessName(const char* name)
    {
        ::prctl(PR_GET_NAME, saved_);
        ::prctl(PR_SET_NAME, name);
    }
    ~ProcessName() { ::prctl(PR_SET_NAME, saved_); }
    ProcessName(const ProcessName&) = delete;
    ProcessName& operator=(const ProcessName&) = delete;

private:
    char saved_[16] = {};
};

TEST(PortHolders, FindsThisProcessHoldingAPseudoTerminal)
{
    const ProcessName name("korv-holder");
    test::Pty pty;
    ASSERT_TRUE(pty.isOpen());
    test::TempDir ports;
    const std::string com1 = ports.link("COM1", pty.slavePath());

    const Holders us{{static_cast<int>(::getpid()), "korv-holder"}};
    EXPECT_EQ(findPortHolders(pty.slavePath()), us);
    EXPECT_EQ(findPortHolders(com1), us);
}

TEST(PortHolders, OnlyWhileTheFileIsOpen)
{
    const ProcessName name("korv-holder");
    test::TempDir dir;
    const std::string file = dir.file("ttyUSB0");
    EXPECT_EQ(findPortHolders(file), Holders{});

    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(findPortHolders(file), (Holders{{static_cast<int>(::getpid()), "korv-holder"}}));
    ::close(fd);
    EXPECT_EQ(findPortHolders(file), Holders{});

    EXPECT_EQ(findPortHolders(dir.path() + "/absent"), Holders{});
}

// In a copy of another machine's files the descriptors' links are all there
// is to go by: their text names the device as that machine names it.
TEST(PortHolders, SkipsWhatCannotBeReadInACopiedProcessTable)
{
    test::TempDir root;
    const std::string device = "/dev/ttyUSB0";
    const auto process = [&](const std::string& pid, const std::map<std::string, std::string>& fds, const char* comm) {
        root.dir("proc/" + pid + "/fd");
        for (const auto& [fd, target] : fds)
            root.link("proc/" + pid + "/fd/" + fd, target);
        if (comm != nullptr)
            root.file("proc/" + pid + "/comm", comm);
    };
    process("100", {{"3", device}}, "minicom\n");
    process("205", {{"0", "/home/notes.txt"}, {"1", device}, {"2", device}}, "screen\n");
    process("31", {{"5", device}}, nullptr);  // ended before its name was read
    process("302", {{"4", "/dev/ttyUSB0 (deleted)"}}, "gone\n");
    process("303", {{"1", "/dev/ttyUSB00"}, {"2", root.path() + device}}, "editor\n");
    process("99999999999999999999", {{"1", device}}, "toolong\n");
    // Open files that cannot be listed, and a process that has ended.
    root.dir("proc/300");
    root.file("proc/300/fd");
    root.file("proc/300/comm", "locked\n");
    root.dir("proc/301");
    // Not processes, though they look like one.
    root.link("proc/self", "100");
    process("net", {{"1", device}}, "net\n");

    const Holders expected{{31, ""}, {100, "minicom"}, {205, "screen"}};
    EXPECT_EQ(findPortHolders(device, SystemRoot(root.path())), expected);
    EXPECT_EQ(findPortHolders(device, SystemRoot(root.path() + "/absent")), Holders{});
    // The copy's device files are no devices: the device need not be there.
    root.dir("dev");
    root.file("dev/ttyUSB0");
    EXPECT_EQ(findPortHolders(device, SystemRoot(root.path())), expected);
}

TEST(DeviceGroup, FileOfOurPrimaryGroup)
{
    test::TempDir dir;
    const std::string file = dir.file("ttyUSB0");
    ASSERT_EQ(::chown(file.c_str(), static_cast<uid_t>(-1), ::getegid()), 0);
    const group* primary = ::getgrgid(::getegid());
    ASSERT_NE(primary, nullptr);
    const std::string primaryName = primary->gr_name;

    for (const std::string& path : {file, dir.link("COM33", file)}) {
        EXPECT_EQ(deviceGroup(path), primaryName) << path;
        EXPECT_TRUE(inDeviceGroup(path)) << path;
    }
    EXPECT_EQ(deviceGroup(dir.path() + "/absent"), "");
    EXPECT_FALSE(inDeviceGroup(dir.path() + "/absent"));
}

std::vector<gid_t> ourSupplementaryGroups()
{
    std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)));
    groups.resize(static_cast<std::size_t>(::getgroups(static_cast<int>(groups.size()), groups.data())));
    return groups;
}

// A group in the group database that this process is not in.
std::optional<gid_t> namedGroupNotOurs()
{
    const std::vector<gid_t> ours = ourSupplementaryGroups();
    std::optional<gid_t> found;
    ::setgrent();
    while (const group* g = ::getgrent()) {
        if (g->gr_gid != ::getegid() && std::find(ours.begin(), ours.end(), g->gr_gid) == ours.end()) {
            found = g->gr_gid;
            break;
        }
    }
    ::endgrent();
    return found;
}

// Sets this process's supplementary groups while it lives.
class SupplementaryGroups {
public:
    explicit SupplementaryGroups(const std::vector<gid_t>& groups)
        : saved_(ourSupplementaryGroups()),
          set_(::setgroups(groups.size(), groups.data()) == 0)
    {
    }
    ~SupplementaryGroups()
    {
        if (set_)
            ::setgroups(saved_.size(), saved_.data());
    }
    SupplementaryGroups(const SupplementaryGroups&) = delete;
    SupplementaryGroups& operator=(const SupplementaryGroups&) = delete;
    bool set() const { return set_; }

private:
    std::vector<gid_t> saved_;
    bool set_;
};

TEST(DeviceGroup, OtherGroupCountsOnlyOnceJoined)
{
    const std::optional<gid_t> other = namedGroupNotOurs();
    if (!other)
        GTEST_SKIP() << "the group database has no group this process is not in";
    const std::string otherName = ::getgrgid(*other)->gr_name;
    test::TempDir dir;
    const std::string file = dir.file("ttyUSB0");
    if (::chown(file.c_str(), static_cast<uid_t>(-1), *other) != 0)
        GTEST_SKIP() << "giving a file to a group of others needs privileges";

    EXPECT_EQ(deviceGroup(file), otherName);
    EXPECT_FALSE(inDeviceGroup(file));

    std::vector<gid_t> joined = ourSupplementaryGroups();
    joined.push_back(*other);
    const SupplementaryGroups groups(joined);
    ASSERT_TRUE(groups.set());
    EXPECT_TRUE(inDeviceGroup(file));
    EXPECT_EQ(deviceGroup(file), otherName);
}

TEST(DeviceGroup, GroupWithoutNameIsItsNumber)
{
    constexpr gid_t unnamed = 54321;
    if (::getgrgid(unnamed) != nullptr)
        GTEST_SKIP() << "the group database names gid " << unnamed;
    test::TempDir dir;
    const std::string file = dir.file("ttyUSB0");
    if (::chown(file.c_str(), static_cast<uid_t>(-1), unnamed) != 0)
        GTEST_SKIP() << "giving a file to a group of others needs privileges";

    EXPECT_EQ(deviceGroup(file), std::to_string(unnamed));
    EXPECT_FALSE(inDeviceGroup(file));
}

}  // namespace
}  // namespace korv
