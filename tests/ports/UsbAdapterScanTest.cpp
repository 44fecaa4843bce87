#include <algorithm>
#include <cctype>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

#include "ports/UsbAdapter.h"
#include "support/FakeMachine.h"
#include "support/OrdinaryUser.h"

namespace korv {

void PrintTo(const PortHolder& h, std::ostream* os)
{
    *os << "{" << h.pid << ", " << h.command << "}";
}

void PrintTo(const UsbAdapter& a, std::ostream* os)
{
    *os << "\n{" << a.location << ", " << a.usbId << ", chip " << (a.chip ? a.chip->chip : "none") << ", "
        << a.manufacturer << ", " << a.product << ", " << a.serialNumber << ", driver " << a.driver << ", problem "
        << static_cast<int>(a.problem) << ", ports";
    for (const std::string& port : a.ports)
        *os << " " << port;
    *os << ", holders";
    for (const PortHolder& h : a.holders)
        *os << " " << h.pid << "/" << h.command;
    *os << "}";
}

namespace {

namespace fs = std::filesystem;
using test::Attributes;
using test::FakeMachine;
using test::OrdinaryUser;
using Holders = std::vector<PortHolder>;

UsbAdapter adapter(const std::string& location, const std::string& usbId, const Attributes& strings,
                   const std::string& driver, AdapterProblem problem, std::vector<std::string> ports,
                   Holders holders = {})
{
    UsbAdapter a;
    a.location = location;
    a.usbId = usbId;
    const std::optional<UsbId> id = parseUsbId(usbId);
    a.chip = id ? knownAdapter(*id) : std::nullopt;
    if (!a.chip)
        a.chip = cdcAcmAdapter(id.value_or(UsbId{}));
    const auto string = [&strings](const char* name) {
        const auto found = strings.find(name);
        return found == strings.end() ? std::string() : found->second;
    };
    a.manufacturer = string("manufacturer");
    a.product = string("product");
    a.serialNumber = string("serial");
    a.driver = driver;
    a.problem = problem;
    a.ports = std::move(ports);
    a.holders = std::move(holders);
    return a;
}

// The sysfs files of a USB device: each string with the newline the kernel ends it with.
Attributes deviceFiles(const std::string& vendor, const std::string& product, const Attributes& strings,
                       const std::string& busnum = "1", const std::string& devnum = "2")
{
    Attributes files{{"idVendor", vendor + "\n"},
                     {"idProduct", product + "\n"},
                     {"busnum", busnum + "\n"},
                     {"devnum", devnum + "\n"}};
    for (const auto& [name, value] : strings)
        files[name] = value + "\n";
    return files;
}

// A desk of adapters, each in a state of its own, between devices that
// are none.
class UsbAdapterScan : public ::testing::Test {
protected:
    UsbAdapterScan()
    {
        machine.usbDevice("1-1", deviceFiles("05e3", "0610", {{"product", "USB2.0 Hub"}}));
        machine.usbInterface("1-1:1.0", "09", "00", "hub");

        machine.usbDevice("1-1.1", deviceFiles("1a86", "7523", ch340));
        machine.usbInterface("1-1.1:1.0", "ff", "01", "");

        machine.usbDevice("1-1.2", deviceFiles("10c4", "ea60", cp2102, "1", "5"));
        machine.usbInterface("1-1.2:1.0", "ff", "00", "usbfs");
        machine.process(812, "brltty", {"/dev/null", "/dev/bus/usb/001/005", "socket:[4242]"});

        machine.usbDevice("1-1.3", deviceFiles("0403", "6001", ft232));
        machine.usbInterface("1-1.3:1.0", "ff", "ff", "ftdi_sio");
        machine.usbSerialTty("1-1.3:1.0", "ttyUSB0");

        machine.usbDevice("1-1.4", deviceFiles("046d", "c31c", {{"product", "USB Keyboard"}}));
        machine.usbInterface("1-1.4:1.0", "03", "01", "usbhid");
        // Of the communications class, but a network card, not a serial port.
        machine.usbDevice("1-1.6", deviceFiles("0525", "a4a1", {{"product", "Ethernet Gadget"}}));
        machine.usbInterface("1-1.6:1.0", "02", "06", "cdc_ether");
        machine.usbInterface("1-1.6:1.1", "0a", "00", "cdc_ether");

        machine.usbDevice("1-2", deviceFiles("2341", "0043", uno));
        machine.usbInterface("1-2:1.0", "02", "02", "cdc_acm");
        machine.usbInterface("1-2:1.1", "0a", "00", "cdc_acm");
        machine.acmTty("1-2:1.0", "ttyACM0");
        machine.process(640, "ModemManager", {"/dev/null", "/dev/ttyACM0"});

        // A two-port chip whose second port a debugger claimed through usbfs.
        machine.usbDevice("1-10", deviceFiles("0403", "6010", ft2232, "1", "7"));
        machine.usbInterface("1-10:1.0", "ff", "ff", "ftdi_sio");
        machine.usbSerialTty("1-10:1.0", "ttyUSB1");
        machine.usbInterface("1-10:1.1", "ff", "ff", "usbfs");
        machine.process(1200, "openocd", {"/dev/bus/usb/001/007", "/dev/bus/usb/001/007"});

        // A debug probe whose serial interface is one among others; the
        // others' drivers are none of the port's business.
        machine.usbDevice("1-1.5", deviceFiles("0d28", "0204", probe));
        machine.usbInterface("1-1.5:1.0", "08", "06", "usb-storage");
        machine.usbInterface("1-1.5:1.1", "ff", "00", "");
        machine.usbInterface("1-1.5:1.2", "02", "02", "cdc_acm");
        machine.usbInterface("1-1.5:1.3", "0a", "00", "cdc_acm");
        machine.acmTty("1-1.5:1.2", "ttyACM1");

        machine.usbDevice("1-9", deviceFiles("1a86", "5523", {}));
        machine.usbInterface("1-9:1.0", "ff", "02", "i2c-ch341-usb");
    }

    const Attributes ch340{{"product", "USB Serial"}};
    const Attributes cp2102{{"manufacturer", "Silicon Labs"},
                            {"product", "CP2102 USB to UART Bridge Controller"},
                            {"serial", "0001"}};
    const Attributes ft232{{"manufacturer", "FTDI"}, {"product", "FT232R USB UART"}, {"serial", "A50285BI"}};
    const Attributes uno{{"manufacturer", "Arduino (www.arduino.cc)"},
                         {"product", "Arduino Uno"},
                         {"serial", "7583335303535161E0B1"}};
    const Attributes probe{{"manufacturer", "ARM"}, {"product", "DAPLink CMSIS-DAP"}};
    const Attributes ft2232{{"manufacturer", "FTDI"}, {"product", "Dual RS232"}};
    FakeMachine machine;
};

TEST_F(UsbAdapterScan, ReportsEachAdapterWithWhatKeepsItFromAPort)
{
    const std::vector<UsbAdapter> expected{
        adapter("1-1.1", "1a86:7523", ch340, "", AdapterProblem::NoDriver, {}),
        adapter("1-1.2", "10c4:ea60", cp2102, "usbfs", AdapterProblem::HeldThroughUsbfs, {}, {{812, "brltty"}}),
        adapter("1-1.3", "0403:6001", ft232, "ftdi_sio", AdapterProblem::None, {"/dev/ttyUSB0"}),
        adapter("1-1.5", "0d28:0204", probe, "cdc_acm", AdapterProblem::None, {"/dev/ttyACM1"}),
        adapter("1-2", "2341:0043", uno, "cdc_acm", AdapterProblem::None, {"/dev/ttyACM0"}),
        adapter("1-9", "1a86:5523", {}, "i2c-ch341-usb", AdapterProblem::OtherDriver, {}),
        adapter("1-10", "0403:6010", ft2232, "usbfs", AdapterProblem::HeldThroughUsbfs, {"/dev/ttyUSB1"},
                {{1200, "openocd"}}),
    };
    EXPECT_EQ(findUsbAdapters(machine.root()), expected);
}

// A driver other than the chip's own that still gives a port (the generic
// usb-serial driver, a vendor's module) leaves the adapter usable: only one
// that gives no port is told as the other driver's.
TEST_F(UsbAdapterScan, AnotherDriverThatGivesAPortIsNoProblem)
{
    machine.usbDevice("1-3", deviceFiles("0403", "6001", ft232));
    machine.usbInterface("1-3:1.0", "ff", "ff", "usbserial_generic");
    machine.usbSerialTty("1-3:1.0", "ttyUSB2");
    machine.usbDevice("1-4", deviceFiles("10c4", "ea60", cp2102));
    machine.usbInterface("1-4:1.0", "ff", "00", "vendor_uart");

    std::vector<UsbAdapter> found;
    for (const UsbAdapter& a : findUsbAdapters(machine.root())) {
        if (a.location == "1-3" || a.location == "1-4")
            found.push_back(a);
    }
    EXPECT_EQ(found,
              (std::vector<UsbAdapter>{
                  adapter("1-3", "0403:6001", ft232, "usbserial_generic", AdapterProblem::None, {"/dev/ttyUSB2"}),
                  adapter("1-4", "10c4:ea60", cp2102, "vendor_uart", AdapterProblem::OtherDriver, {}),
              }));
}

TEST_F(UsbAdapterScan, ChipsAreKnownByTheirIdsOrByTheirClass)
{
    const std::vector<UsbAdapter> found = findUsbAdapters(machine.root());
    ASSERT_EQ(found.size(), 7u);
    EXPECT_EQ(found[0].chip->linuxDriver, "ch341");
    EXPECT_EQ(found[2].chip->chip, "FT232R/FT232BM");
    EXPECT_EQ(found[4].chip, cdcAcmAdapter({0x2341, 0x0043}));
    EXPECT_EQ(found[4].chip->linuxDriver, "cdc_acm");
}

TEST_F(UsbAdapterScan, CopyIsReadWhereverItLies)
{
    const std::vector<UsbAdapter> here = findUsbAdapters(machine.root());
    EXPECT_EQ(findUsbAdapters(SystemRoot(machine.path("") + "/")), here);
    EXPECT_EQ(findUsbAdapters(SystemRoot(machine.path("absent"))), std::vector<UsbAdapter>{});
}

TEST_F(UsbAdapterScan, ProgramHoldingAPortIsFoundInTheCopy)
{
    machine.process(641, "", {"/dev/ttyACM0"});  // ended before its name was read
    machine.process(642, "picocom", {"/dev/ttyACM00", "/dev/ttyACM", "/sys/dev/ttyACM0"});
    machine.link("proc/self", "641");

    EXPECT_EQ(findPortHolders("/dev/ttyACM0", machine.root()), (Holders{{640, "ModemManager"}, {641, ""}}));
    EXPECT_EQ(findPortHolders("/dev/ttyUSB0", machine.root()), Holders{});
    EXPECT_EQ(findPortHolders("/dev/bus/usb/001/007", machine.root()), (Holders{{1200, "openocd"}}));
    EXPECT_EQ(findPortHolders("", machine.root()), Holders{});
}

// Odd files as a copy may hold them, sent in by hand or caught while
// devices came and went: what cannot be read is unknown, and a device whose
// ids can be read is reported all the same.
TEST(UsbAdapterScanOddInput, LeavesUnreadableFieldsEmpty)
{
    const FakeMachine machine;
    // Gone while the copy was made: its link leads nowhere.
    machine.link("sys/bus/usb/devices/1-5", "../../../devices/pci0000:00/0000:00:14.0/usb1/1-5");
    machine.link("sys/bus/usb/devices/1-5:1.0", "../../../devices/pci0000:00/0000:00:14.0/usb1/1-5/1-5:1.0");
    // Ids that are no ids, on a device of the serial class.
    machine.usbDevice("1-1", {{"idVendor", "xyz!\n"}, {"idProduct", "6001\n"}, {"manufacturer", ""}});
    machine.usbInterface("1-1:1.0", "02", "02", "cdc_acm");
    // A known chip whose strings and numbers are empty or far too long, its
    // interface's class garbage and its driver link dangling.
    machine.usbDevice("1-2",
                      {{"idVendor", "10c4\n"},
                       {"idProduct", "ea60"},
                       {"manufacturer", std::string(10000, 'M')},
                       {"product", ""},
                       {"busnum", ""},
                       {"devnum", "5\n"}});
    const std::string interface = machine.usbInterface("1-2:1.0", "zz", "", "");
    machine.link(interface + "/driver", "../../../../../../bus/usb/drivers/usbfs");
    // Ids in files that cannot be read as such.
    machine.usbDevice("1-3", {{"idProduct", "7523\n"}});
    machine.file("sys/devices/pci0000:00/0000:00:14.0/usb1/1-3/idVendor/x", "");
    machine.usbDevice("1-4", {{"idVendor", "0403\n"}, {"idProduct", "\n"}});
    // A known chip not configured: no interfaces at all.
    machine.usbDevice("1-6", {{"idVendor", "067b\n"}, {"idProduct", "2303\n"}});
    // Processes: one without open files to read, one whose fd is a file,
    // one without a name, entries that are no processes.
    machine.file("proc/700/comm", "locked\n");
    machine.file("proc/701/fd", "");
    machine.process(702, "", {"/dev/bus/usb/001/005"});
    machine.process(99, "net", {});
    machine.file("proc/net/fd/0", "");
    machine.file("proc/99999999999999999999/comm", "toolong\n");

    UsbAdapter garbageIds = adapter("1-1", "", {}, "cdc_acm", AdapterProblem::None, {});
    UsbAdapter held = adapter("1-2", "10c4:ea60", {}, "usbfs", AdapterProblem::HeldThroughUsbfs, {});
    const UsbAdapter unconfigured = adapter("1-6", "067b:2303", {}, "", AdapterProblem::NoDriver, {});
    EXPECT_EQ(findUsbAdapters(machine.root()), (std::vector<UsbAdapter>{garbageIds, held, unconfigured}));
}

TEST(UsbAdapterScanMany, ThirtyTwoAdaptersInCountingOrder)
{
    const FakeMachine machine;
    std::vector<UsbAdapter> expected;
    for (int n = 32; n >= 1; --n) {
        const std::string location = "1-" + std::to_string(n);
        const std::string tty = "ttyUSB" + std::to_string(n - 1);
        machine.usbDevice(location, deviceFiles("0403", "6001", {}));
        machine.usbInterface(location + ":1.0", "ff", "ff", "ftdi_sio");
        machine.usbSerialTty(location + ":1.0", tty);
        machine.process(1000 + n, "minicom", {"/dev/" + tty});
        expected.insert(expected.begin(),
                        adapter(location, "0403:6001", {}, "ftdi_sio", AdapterProblem::None, {"/dev/" + tty}));
    }
    EXPECT_EQ(findUsbAdapters(machine.root()), expected);
}

std::vector<gid_t> ourGroups()
{
    std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)));
    groups.resize(static_cast<std::size_t>(::getgroups(static_cast<int>(groups.size()), groups.data())));
    groups.push_back(::getegid());
    return groups;
}

// A group this process is not in and this machine does not name.
gid_t strangersGroup()
{
    const std::vector<gid_t> ours = ourGroups();
    gid_t gid = 54321;
    while (std::find(ours.begin(), ours.end(), gid) != ours.end() || ::getgrgid(gid) != nullptr)
        ++gid;
    return gid;
}

enum class Where { Copy, Here };
enum class User { Superuser, Ordinary };
enum class Owner { Root, User };
enum class Group { Ours, Strangers };

struct AccessCase {
    const char* what;
    Where where;
    User user;
    Owner owner;
    Group group;
    mode_t mode;
    bool mayOpen;
};

void PrintTo(const AccessCase& c, std::ostream* os)
{
    *os << c.what;
}

class DeviceAccess : public ::testing::TestWithParam<AccessCase> {};

TEST_P(DeviceAccess, FollowsOwnerGroupAndModeBits)
{
    const AccessCase& c = GetParam();
    if (c.user == User::Superuser && ::geteuid() != 0)
        GTEST_SKIP() << "the case is the superuser's";
    const FakeMachine machine;
    const std::string node = machine.node("ttyUSB1");
    // The ordinary user must reach the node through the directories above.
    for (const char* dir : {"", "dev"})
        ::chmod(machine.path(dir).c_str(), 0755);
    const uid_t owner = c.owner == Owner::Root ? 0 : OrdinaryUser::uid();
    const gid_t group = c.group == Group::Ours ? ::getegid() : strangersGroup();
    if (::chown(node.c_str(), owner, group) != 0)
        GTEST_SKIP() << "giving a file to root or to a group of others needs privileges";
    ASSERT_EQ(::chmod(node.c_str(), c.mode), 0);
    const std::string device = c.where == Where::Copy ? "/dev/ttyUSB1" : node;
    const SystemRoot root = c.where == Where::Copy ? machine.root() : SystemRoot();

    std::optional<OrdinaryUser> ordinary;
    if (c.user == User::Ordinary) {
        ordinary.emplace();
        ASSERT_TRUE(ordinary->isOrdinary());
    }
    EXPECT_EQ(userMayOpen(device, root), c.mayOpen);
    EXPECT_TRUE(userMayOpen(c.where == Where::Copy ? "/dev/ttyUSB7" : node + "7", root)) << "missing file";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceAccess,
    ::testing::Values(
        AccessCase{"copy: root owns a device of a group not ours", Where::Copy, User::Superuser, Owner::Root,
                   Group::Strangers, 0660, false},
        AccessCase{"copy: root owns a device of our group", Where::Copy, User::Superuser, Owner::Root, Group::Ours,
                   0660, true},
        AccessCase{"copy: the superuser's privilege counts for nothing", Where::Copy, User::Superuser, Owner::Root,
                   Group::Strangers, 0600, false},
        AccessCase{"copy: others may", Where::Copy, User::Superuser, Owner::Root, Group::Strangers, 0666, true},
        AccessCase{"copy: our own device", Where::Copy, User::Ordinary, Owner::User, Group::Strangers, 0600, true},
        AccessCase{"copy: the owner's bits decide for the owner", Where::Copy, User::Ordinary, Owner::User,
                   Group::Strangers, 0060, false},
        AccessCase{"copy: our group's device, whatever the copy made its bits", Where::Copy, User::Ordinary,
                   Owner::Root, Group::Ours, 0600, true},
        AccessCase{"copy: others reading only is not enough", Where::Copy, User::Ordinary, Owner::Root,
                   Group::Strangers, 0664, false},
        AccessCase{"copy: others writing only is not enough", Where::Copy, User::Ordinary, Owner::Root,
                   Group::Strangers, 0662, false},
        AccessCase{"here: the superuser may open anything", Where::Here, User::Superuser, Owner::Root, Group::Strangers,
                   0000, true},
        AccessCase{"here: a device of a group not ours", Where::Here, User::Ordinary, Owner::Root, Group::Strangers,
                   0660, false},
        AccessCase{"here: a device of our group", Where::Here, User::Ordinary, Owner::Root, Group::Ours, 0660, true},
        AccessCase{"here: our own device", Where::Here, User::Ordinary, Owner::User, Group::Ours, 0600, true},
        AccessCase{"here: the owner's bits decide for the owner", Where::Here, User::Ordinary, Owner::User, Group::Ours,
                   0060, false}),
    [](const auto& info) {
        std::string n = info.param.what;
        for (char& c : n)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return n;
    });

TEST(DeviceGroupInACopy, IsNamedAsTheCopyNamesIt)
{
    const FakeMachine machine;
    const std::string ours = std::to_string(::getegid());
    const std::string next = std::to_string(::getegid() + 1);
    machine.file("etc/group",
                 "users:x:" + next + ":\nbroken\n:x:" + ours + ":\nstaff:x:" + ours + "1:\ndialout:x:" + ours
                     + ":technician\n");
    machine.node("ttyUSB1");  // made by this process, so of its group

    EXPECT_EQ(deviceGroup("/dev/ttyUSB1", machine.root()), "dialout");
    EXPECT_TRUE(inDeviceGroup("/dev/ttyUSB1", machine.root()));
    EXPECT_EQ(deviceGroup("/dev/ttyUSB7", machine.root()), "");
    EXPECT_FALSE(inDeviceGroup("/dev/ttyUSB7", machine.root()));

    // Unnamed there, the group is named as this machine names it.
    machine.file("etc/group", "dialout:x:" + ours + "x:\n");
    const group* named = ::getgrgid(::getegid());
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(deviceGroup("/dev/ttyUSB1", machine.root()), named->gr_name);
}

TEST(DeviceGroupInACopy, NamedNowhereIsItsNumber)
{
    const FakeMachine machine;
    const gid_t strangers = strangersGroup();
    const std::string node = machine.node("ttyUSB1");
    if (::chown(node.c_str(), static_cast<uid_t>(-1), strangers) != 0)
        GTEST_SKIP() << "giving a file to a group of others needs privileges";

    EXPECT_EQ(deviceGroup("/dev/ttyUSB1", machine.root()), std::to_string(strangers));
    EXPECT_FALSE(inDeviceGroup("/dev/ttyUSB1", machine.root()));
}

}  // namespace
}  // namespace korv
