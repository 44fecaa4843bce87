// The USB serial adapters among the devices Windows' configuration manager
// lists, with what its registry says of each: the chip, the driver, the
// problem that keeps it from giving a port, or its ports.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "ports/DeviceNode.h"
#include "support/FakeRegistry.h"

namespace korv {

// GoogleTest finds this PrintTo by argument-dependent lookup in UsbAdapter's namespace. It prints
// a whole adapter when an EXPECT_EQ on adapters fails, so every compared field appears in the
// message. An empty chip prints as "unknown", and the problem enum prints as its integer.
void PrintTo(const UsbAdapter& a, std::ostream* os)
{
    *os << "{" << a.usbId << " " << (a.chip ? a.chip->chip : "unknown") << ", " << a.manufacturer << ", " << a.product
        << ", " << a.serialNumber << ", " << a.location << ", driver " << a.driver << " by " << a.driverProvider << " "
        << a.driverVersion << ", ports";
    for (const std::string& port : a.ports)
        *os << " " << port;
    *os << ", problem " << static_cast<int>(a.problem) << " " << a.problemCode << " " << a.problemText << "}";
}

namespace {

using test::FakeRegistry;
using test::kEnum;
using test::kPortsClass;
using test::text;

// The devices the test gives, as the configuration manager would.
class FakeTree final : public DeviceTree {
public:
    // Takes the nodes by value and moves them in, so a test can hand over a vector and then
    // reverse its own copy.
    explicit FakeTree(std::vector<DeviceNode> nodes) : nodes_(std::move(nodes)) {}
    // Returns a copy in the order given. The first test checks that this order does not change the
    // result.
    std::vector<DeviceNode> presentDevices() const override { return nodes_; }

private:
    std::vector<DeviceNode> nodes_;
};

// The id's last part is the serial number the tests expect back, "A50285BI".
const std::string kFtdi = "USB\\VID_0403&PID_6001\\A50285BI";
// Made by the FTDI bus driver, with its own enumerator and separators. It is tied to kFtdi only
// through parentId in ftdiPort().
const std::string kFtdiPort = "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000";
// The last parts of the CH340, PL2303 and Leonardo interface ids contain '&', and the tests expect
// no serial number from them. CP2102's "0001" is expected as one.
const std::string kCh340 = "USB\\VID_1A86&PID_7523\\5&2A3B7C&0&2";
const std::string kPl2303 = "USB\\VID_067B&PID_2303\\6&1D0E3F&0&1";
const std::string kCp2102 = "USB\\VID_10C4&PID_EA60\\0001";
const std::string kLeonardo = "USB\\VID_2341&PID_8036\\6&3A1B2C&0&3";
// Interface ids carry MI_ and the interface number. kLeonardoSerial is the location expected for
// the Arduino adapter.
const std::string kLeonardoSerial = "USB\\VID_2341&PID_8036&MI_00\\7&1C2F&0&0000";
const std::string kLeonardoHid = "USB\\VID_2341&PID_8036&MI_02\\7&1C2F&0&0002";
const std::string kMouse = "USB\\VID_046D&PID_C52B\\5&2A3B4C5D&0&2";

// A working adapter with a vendor class (FF); the test expects its chip from knownAdapter for
// 0403:6001. Designated initializers must follow DeviceNode's member order, here and in every
// builder below.
DeviceNode ftdi()
{
    return {.instanceId = kFtdi,
            .hardwareIds = {"USB\\VID_0403&PID_6001&REV_0600", "USB\\VID_0403&PID_6001"},
            .compatibleIds = {"USB\\Class_FF&SubClass_FF&Prot_FF", "USB\\Class_FF"},
            .description = "USB Serial Converter",
            .service = "FTDIBUS"};
}

// The expected adapter takes its product from the parent's description, not from this port's "USB
// Serial Port".
DeviceNode ftdiPort()
{
    return {.instanceId = kFtdiPort,
            .parentId = kFtdi,
            .hardwareIds = {"FTDIBUS\\COMPORT&VID_0403&PID_6001"},
            .description = "USB Serial Port",
            .service = "FTDISER"};
}

// No service and a failed install: the expected adapter has an empty driver, NoDriver and problem
// code 28.
DeviceNode ch340()
{
    return {.instanceId = kCh340,
            .hardwareIds = {"USB\\VID_1A86&PID_7523&REV_0264", "USB\\VID_1A86&PID_7523"},
            .description = "USB2.0-Serial",
            .problem = kProblemFailedInstall};
}

// Has a service but failed to start: expected as DriverCannotStart with code 10. It has no port
// node under it.
DeviceNode pl2303()
{
    return {.instanceId = kPl2303,
            .hardwareIds = {"USB\\VID_067B&PID_2303&REV_0400", "USB\\VID_067B&PID_2303"},
            .description = "Prolific USB-to-Serial Comm Port",
            .service = "Ser2pl",
            .problem = kProblemFailedStart};
}

// Disabled with its service present: expected as Disabled with code 22. machine() holds no keys
// for it, so manufacturer and provider stay empty.
DeviceNode cp2102()
{
    return {.instanceId = kCp2102,
            .hardwareIds = {"USB\\VID_10C4&PID_EA60&REV_0100", "USB\\VID_10C4&PID_EA60"},
            .description = "Silicon Labs CP210x USB to UART Bridge",
            .service = "silabser",
            .problem = kProblemDisabled};
}

// An Arduino Leonardo: a composite device whose first interface is CDC-ACM.
std::vector<DeviceNode> leonardo()
{
    // The parent runs usbccgp and has no port of its own. The expected adapter is interface 00,
    // which has the CDC-ACM class (02, subclass 02). Interface 02 is HID (class 03) and gives
    // nothing.
    return {{.instanceId = kLeonardo,
             .hardwareIds = {"USB\\VID_2341&PID_8036&REV_0100", "USB\\VID_2341&PID_8036"},
             .compatibleIds = {"USB\\Class_EF&SubClass_02&Prot_01", "USB\\COMPOSITE"},
             .description = "USB Composite Device",
             .service = "usbccgp"},
            {.instanceId = kLeonardoSerial,
             .parentId = kLeonardo,
             .hardwareIds = {"USB\\VID_2341&PID_8036&REV_0100&MI_00", "USB\\VID_2341&PID_8036&MI_00"},
             .compatibleIds = {"USB\\Class_02&SubClass_02&Prot_01", "USB\\Class_02&SubClass_02", "USB\\Class_02"},
             .description = "Arduino Leonardo",
             .service = "usbser"},
            {.instanceId = kLeonardoHid,
             .parentId = kLeonardo,
             .hardwareIds = {"USB\\VID_2341&PID_8036&REV_0100&MI_02", "USB\\VID_2341&PID_8036&MI_02"},
             .compatibleIds = {"USB\\Class_03&SubClass_00&Prot_00", "USB\\Class_03"},
             .description = "USB Input Device",
             .service = "HidUsb"}};
}

// Devices that are no serial adapter: a mouse, and a port that is no USB device.
std::vector<DeviceNode> others()
{
    // A USB mouse of the HID class, and a port whose enumerator is ACPI rather than USB; the tests
    // expect no adapter from either.
    return {{.instanceId = kMouse,
             .hardwareIds = {"USB\\VID_046D&PID_C52B&REV_1201", "USB\\VID_046D&PID_C52B"},
             .compatibleIds = {"USB\\Class_03&SubClass_01&Prot_02", "USB\\Class_03"},
             .service = "HidUsb"},
            {.instanceId = "ACPI\\PNP0501\\0",
             .hardwareIds = {"ACPI\\PNP0501", "*PNP0501"},
             .description = "Communications Port",
             .service = "Serial"}};
}

// The registry's keys for the devices above, and an FTDI port of an
// adapter unplugged long ago, which Windows keeps.
FakeRegistry machine()
{
    // Device values sit under kEnum plus the instance id. A Driver value names a key under
    // Control\Class, which holds ProviderName and DriverVersion.
    FakeRegistry r;
    r.set(kEnum + kFtdi, "Mfg", text(u"FTDI"));
    r.set(kEnum + kFtdi, "Driver", text(u"{36fc9e60-c465-11cf-8056-444553540000}\\0012"));
    // This is the path named by the Driver value above with the Control\Class prefix. Changing
    // only one of the two loses the expected provider and version.
    r.set("SYSTEM\\CurrentControlSet\\Control\\Class\\{36fc9e60-c465-11cf-8056-444553540000}\\0012", "ProviderName",
          text(u"FTDI"));
    r.set("SYSTEM\\CurrentControlSet\\Control\\Class\\{36fc9e60-c465-11cf-8056-444553540000}\\0012", "DriverVersion",
          text(u"2.12.36.4"));
    // A port's name sits in the Device Parameters subkey of the port node, not of the adapter
    // node.
    r.set(kEnum + kFtdiPort + "\\Device Parameters", "PortName", text(u"COM3"));
    // Same vendor and product as kFtdi, but under an instance that no node in the tree has.
    // Finding ports by searching the registry would therefore fail the first test.
    r.set(kEnum + "FTDIBUS\\VID_0403+PID_6001+A9XYZ01A\\0000\\Device Parameters", "PortName", text(u"COM4"));

    r.set(kEnum + kPl2303, "Mfg", text(u"Prolific"));
    r.set(kEnum + kPl2303, "Driver", text(u"{4d36e978-e325-11ce-bfc1-08002be10318}\\0005"));
    r.set(kPortsClass + "0005", "ProviderName", text(u"Prolific"));
    r.set(kPortsClass + "0005", "DriverVersion", text(u"3.8.39.0"));

    // The test expects the manufacturer to be the text after the ';' in this indirect string.
    r.set(kEnum + kLeonardoSerial, "Mfg", text(u"@oem12.inf,%mfgname%;Arduino LLC (www.arduino.cc)"));
    r.set(kEnum + kLeonardoSerial, "Driver", text(u"{4d36e978-e325-11ce-bfc1-08002be10318}\\0006"));
    // On the composite Leonardo, the port name is kept on the interface node.
    r.set(kEnum + kLeonardoSerial + "\\Device Parameters", "PortName", text(u"COM5"));
    r.set(kPortsClass + "0006", "ProviderName", text(u"Arduino LLC (www.arduino.cc)"));
    r.set(kPortsClass + "0006", "DriverVersion", text(u"1.0.0.0"));
    // The HID interface has a Device Parameters key with no PortName, and it is expected to add no
    // port.
    r.set(kEnum + kLeonardoHid + "\\Device Parameters", "SelectiveSuspendEnabled", test::dword(1));
    return r;
}

// Puts the FTDI port before its own adapter and the other nodes out of instance order. This checks
// that parents need not come before their children.
std::vector<DeviceNode> everyDevice()
{
    std::vector<DeviceNode> nodes = others();
    // The temporary vector from leonardo() lives until the loop ends, so its nodes may be moved
    // from.
    for (DeviceNode& node : leonardo())
        nodes.push_back(std::move(node));
    for (DeviceNode node : {ftdiPort(), pl2303(), ch340(), ftdi(), cp2102()})
        nodes.push_back(std::move(node));
    return nodes;
}

// Sets only the fields that every expected adapter fills. The other fields keep UsbAdapter's
// defaults, which the tests compare as unknown.
UsbAdapter adapter(const std::string& usbId, std::optional<KnownAdapter> chip, const std::string& location)
{
    UsbAdapter a;
    a.usbId = usbId;
    a.chip = chip;
    a.location = location;
    return a;
}

TEST(UsbSerialAdapters, EveryAdapterWithItsDriverAndItsProblemOrItsPorts)
{
    // usbId is vendor:product in lower-case hex, and location is the adapter's instance id.
    UsbAdapter working = adapter("0403:6001", knownAdapter({0x0403, 0x6001}), kFtdi);
    working.manufacturer = "FTDI";
    working.product = "USB Serial Converter";
    working.serialNumber = "A50285BI";
    working.driver = "FTDIBUS";
    working.driverProvider = "FTDI";
    working.driverVersion = "2.12.36.4";
    working.ports = {"COM3"};  // not COM4, which the registry keeps for a device no longer there

    // No serialNumber, since the instance id's last part has '&' in it.
    UsbAdapter prolific = adapter("067b:2303", knownAdapter({0x067b, 0x2303}), kPl2303);
    prolific.manufacturer = "Prolific";
    prolific.product = "Prolific USB-to-Serial Comm Port";
    prolific.driver = "Ser2pl";
    prolific.driverProvider = "Prolific";
    prolific.driverVersion = "3.8.39.0";
    prolific.problem = AdapterProblem::DriverCannotStart;
    prolific.problemCode = 10;

    UsbAdapter silabs = adapter("10c4:ea60", knownAdapter({0x10c4, 0xea60}), kCp2102);
    silabs.product = "Silicon Labs CP210x USB to UART Bridge";
    silabs.serialNumber = "0001";
    silabs.driver = "silabser";
    silabs.problem = AdapterProblem::Disabled;
    silabs.problemCode = 22;

    // Nothing in the registry and no service, so only the id, chip, location, description and
    // problem are expected.
    UsbAdapter wch = adapter("1a86:7523", knownAdapter({0x1a86, 0x7523}), kCh340);
    wch.product = "USB2.0-Serial";
    wch.problem = AdapterProblem::NoDriver;
    wch.problemCode = 28;

    // The chip comes from cdcAcmAdapter, not from knownAdapter. The location is the interface, not
    // the composite parent.
    UsbAdapter arduino = adapter("2341:8036", cdcAcmAdapter({0x2341, 0x8036}), kLeonardoSerial);
    arduino.manufacturer = "Arduino LLC (www.arduino.cc)";
    arduino.product = "Arduino Leonardo";
    arduino.driver = "usbser";
    arduino.driverProvider = "Arduino LLC (www.arduino.cc)";
    arduino.driverVersion = "1.0.0.0";
    arduino.ports = {"COM5"};

    // In the order of their instance ids, whatever order the tree gives.
    const std::vector<UsbAdapter> expected{working, prolific, silabs, wch, arduino};
    // The instance ids first differ at the vendor: 0403 < 067B < 10C4 < 1A86 < 2341. That gives
    // the order of expected.
    std::vector<DeviceNode> nodes = everyDevice();
    EXPECT_EQ(usbSerialAdapters(FakeTree(nodes), machine()), expected);
    // Reversing puts every adapter before its port, and every other node in the opposite order;
    // the result must not change.
    std::reverse(nodes.begin(), nodes.end());
    EXPECT_EQ(usbSerialAdapters(FakeTree(nodes), machine()), expected);
}

TEST(UsbSerialAdapters, NoAdapterAmongOtherDevices)
{
    // The mouse and the ACPI port give nothing even with the full registry. An empty tree gives an
    // empty list.
    EXPECT_TRUE(usbSerialAdapters(FakeTree(others()), machine()).empty());
    EXPECT_TRUE(usbSerialAdapters(FakeTree({}), machine()).empty());
    // A port device without its USB device is no adapter of its own.
    EXPECT_TRUE(usbSerialAdapters(FakeTree({ftdiPort()}), machine()).empty());
}

// One row: a name for the case, the problem number set on the adapter node (nullopt for none),
// Windows' text for it, and the kind expected.
struct ProblemCase {
    const char* what;
    std::optional<unsigned long> number;
    std::string text;
    AdapterProblem expected;
};

// Prints only the row's name, so a failure names its case.
void PrintTo(const ProblemCase& c, std::ostream* os)
{
    *os << c.what;
}

class ProblemNumber : public ::testing::TestWithParam<ProblemCase> {};

// Device Manager's number, kept with Windows' words, tells what keeps the
// adapter from giving a port, and an adapter with a problem has none.
TEST_P(ProblemNumber, TellsWhyThereIsNoPort)
{
    // Starts from the working FTDI adapter with its COM3 port present, so a missing port can come
    // only from the problem.
    DeviceNode node = ftdi();
    node.problem = GetParam().number;
    node.problemText = GetParam().text;
    const std::vector<UsbAdapter> adapters = usbSerialAdapters(FakeTree({node, ftdiPort()}), machine());
    ASSERT_EQ(adapters.size(), 1U);
    EXPECT_EQ(adapters[0].problem, GetParam().expected);
    // With no problem the code must read 0. Otherwise the number must pass through unchanged, even
    // when the kind is OtherProblem.
    EXPECT_EQ(adapters[0].problemCode, GetParam().number.value_or(0));
    EXPECT_EQ(adapters[0].problemText, GetParam().text);
    // Every row with a number expects no ports, though the port node and its PortName exist.
    EXPECT_EQ(adapters[0].ports, GetParam().number ? std::vector<std::string>{} : std::vector<std::string>{"COM3"});
}

// Only 28, 10 and 22 expect a named kind; 1, 43 and 57 expect OtherProblem. Row 43 also checks
// that the text is kept as given. The lambda names each case after `what`, so each name must be a
// valid GoogleTest name.
INSTANTIATE_TEST_SUITE_P(Values, ProblemNumber,
                         ::testing::Values(ProblemCase{"none", std::nullopt, "", AdapterProblem::None},
                                           ProblemCase{"noDriver", 28, "", AdapterProblem::NoDriver},
                                           ProblemCase{"cannotStart", 10, "", AdapterProblem::DriverCannotStart},
                                           ProblemCase{"disabled", 22, "", AdapterProblem::Disabled},
                                           ProblemCase{
                                               "stoppedAfterAFault", 43,
                                               "{Device Failure} The device reported a problem and was stopped.",
                                               AdapterProblem::OtherProblem},
                                           ProblemCase{"first", 1, "", AdapterProblem::OtherProblem},
                                           ProblemCase{"aboveTheKnown", 57, "", AdapterProblem::OtherProblem}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(UsbSerialAdapters, APortDeviceWithoutDriverIsTheAdaptersProblem)
{
    // The port node, not the adapter, lacks a driver. The adapter is expected to report NoDriver,
    // keep its own FTDIBUS driver and list no port.
    DeviceNode port = ftdiPort();
    port.service.clear();
    port.problem = kProblemFailedInstall;
    const std::vector<UsbAdapter> adapters = usbSerialAdapters(FakeTree({ftdi(), port}), machine());
    ASSERT_EQ(adapters.size(), 1U);
    EXPECT_EQ(adapters[0].problem, AdapterProblem::NoDriver);
    EXPECT_EQ(adapters[0].driver, "FTDIBUS");
    EXPECT_TRUE(adapters[0].ports.empty());
}

// A CP2105: one composite device the table knows, with a port on each
// interface; its interfaces are no adapters of their own, even one that
// has the CDC-ACM class.
TEST(UsbSerialAdapters, AKnownCompositeDeviceHasItsInterfacesPorts)
{
    // The composite node has no description. The last part of its id, "00F1A2B3", is expected as
    // the serial number.
    const std::string device = "USB\\VID_10C4&PID_EA70\\00F1A2B3";
    std::vector<DeviceNode> nodes{{.instanceId = device,
                                   .hardwareIds = {"USB\\VID_10C4&PID_EA70&REV_0100", "USB\\VID_10C4&PID_EA70"},
                                   .compatibleIds = {"USB\\DevClass_00&SubClass_00", "USB\\COMPOSITE"},
                                   .service = "usbccgp"}};
    FakeRegistry r;
    for (const char* number : {"00", "01"}) {
        // For example, "01" gives "USB\VID_10C4&PID_EA70&MI_01\7&2B3C&0&0001".
        const std::string interface = "USB\\VID_10C4&PID_EA70&MI_" + std::string(number) + "\\7&2B3C&0&00" + number;
        nodes.push_back({.instanceId = interface,
                         .parentId = device,
                         .hardwareIds = {"USB\\VID_10C4&PID_EA70&MI_" + std::string(number)},
                         .compatibleIds = {number == std::string("00") ? "USB\\Class_02&SubClass_02&Prot_01"
                                                                       : "USB\\Class_FF&SubClass_00&Prot_00"},
                         .service = "silabser"});
        // COM12 is set on interface 00 and COM11 on 01. The expected list follows interface order,
        // not name order, which would put "COM11" first.
        r.set(kEnum + interface + "\\Device Parameters", "PortName",
              text(number == std::string("00") ? u"COM12" : u"COM11"));
    }
    const std::vector<UsbAdapter> adapters = usbSerialAdapters(FakeTree(nodes), r);
    ASSERT_EQ(adapters.size(), 1U);
    // The location is the composite device itself, unlike the Leonardo, whose adapter is its
    // interface.
    EXPECT_EQ(adapters[0].location, device);
    EXPECT_EQ(adapters[0].chip->chip, "CP2105");
    EXPECT_EQ(adapters[0].serialNumber, "00F1A2B3");
    EXPECT_EQ(adapters[0].ports, (std::vector<std::string>{"COM12", "COM11"}));
}

// A device of the CDC-ACM class with ids of its own maker's, on the device
// itself rather than on an interface.
TEST(UsbSerialAdapters, ACdcAcmDeviceIsKnownByItsClassInAnyLetterCase)
{
    const std::string uno = "USB\\VID_2341&PID_0043\\85735313233351E0B1B1";
    // Class 02 with subclass 02 matches with or without Prot_01, in any letter case.
    for (const char* compatible :
         {"USB\\Class_02&SubClass_02&Prot_01", "USB\\CLASS_02&SUBCLASS_02", "usb\\class_02&subclass_02"}) {
        SCOPED_TRACE(compatible);
        // A fresh registry each pass, holding only the Uno's port name.
        FakeRegistry r;
        r.set(kEnum + uno + "\\Device Parameters", "PortName", text(u"COM4"));
        const std::vector<UsbAdapter> adapters = usbSerialAdapters(FakeTree({{.instanceId = uno,
                                                                              .hardwareIds = {"USB\\VID_2341&PID_0043"},
                                                                              .compatibleIds = {compatible},
                                                                              .service = "usbser"}}),
                                                                   r);
        ASSERT_EQ(adapters.size(), 1U);
        // The chip is built by cdcAcmAdapter from the hardware id's numbers, and usbId comes out
        // in lower case.
        EXPECT_EQ(adapters[0].chip, cdcAcmAdapter({0x2341, 0x0043}));
        EXPECT_EQ(adapters[0].usbId, "2341:0043");
        EXPECT_EQ(adapters[0].ports, std::vector<std::string>{"COM4"});
    }
    // Other classes and subclasses are no serial port.
    for (const char* compatible :
         {"USB\\Class_02&SubClass_0A", "USB\\Class_02", "USB\\Class_02&SubClass_022", "USB\\Class_0A&SubClass_02"}) {
        SCOPED_TRACE(compatible);
        // None of these has class 02 with subclass 02 as whole two-digit fields; "022" has an
        // extra digit. No service and an empty registry are given.
        EXPECT_TRUE(usbSerialAdapters(FakeTree({{.instanceId = uno,
                                                 .hardwareIds = {"USB\\VID_2341&PID_0043"},
                                                 .compatibleIds = {compatible}}}),
                                      FakeRegistry())
                        .empty());
    }
}

// Values of the wrong type or size are shown as unknown, and a port name
// of the wrong type names no port.
TEST(UsbSerialAdapters, ValuesOfTheWrongTypeOrSizeAreUnknown)
{
    // Mfg is a DWORD, not a string. Driver is REG_MULTI_SZ, so it is not expected to lead to the
    // driver's key.
    FakeRegistry r;
    r.set(kEnum + kFtdi, "Mfg", test::dword(7));
    r.set(kEnum + kFtdi, "Driver", text(u"{36fc9e60-c465-11cf-8056-444553540000}\\0012", kRegMultiSz));
    // Seven bytes is an odd count, so it cannot hold whole 16-bit characters despite the kRegSz
    // type.
    r.set(kEnum + kFtdiPort + "\\Device Parameters", "PortName",
          RegistryValue{kRegSz,
                        std::string("C\0O\0M\0"
                                    "3",
                                    7)});
    // A copy, so Mfg stays a DWORD. Driver now has the right type, but the provider is five bytes
    // long and the version and port name are DWORDs.
    FakeRegistry odd = r;
    odd.set(kEnum + kFtdi, "Driver", text(u"{36fc9e60-c465-11cf-8056-444553540000}\\0012"));
    odd.set("SYSTEM\\CurrentControlSet\\Control\\Class\\{36fc9e60-c465-11cf-8056-444553540000}\\0012", "ProviderName",
            RegistryValue{kRegSz, std::string("F\0T\0D", 5)});
    odd.set("SYSTEM\\CurrentControlSet\\Control\\Class\\{36fc9e60-c465-11cf-8056-444553540000}\\0012", "DriverVersion",
            test::dword(2));
    odd.set(kEnum + kFtdiPort + "\\Device Parameters", "PortName", test::dword(3));
    // Both registries must give the same adapter: product, serial and driver from the nodes alone.
    // Manufacturer, provider, version and ports stay empty, and there is no problem.
    for (const FakeRegistry* registry : {&r, &odd}) {
        const std::vector<UsbAdapter> adapters = usbSerialAdapters(FakeTree({ftdi(), ftdiPort()}), *registry);
        ASSERT_EQ(adapters.size(), 1U);
        UsbAdapter expected = adapter("0403:6001", knownAdapter({0x0403, 0x6001}), kFtdi);
        expected.product = "USB Serial Converter";
        expected.serialNumber = "A50285BI";
        expected.driver = "FTDIBUS";
        EXPECT_EQ(adapters[0], expected);
    }
}

// Ids the configuration manager gives in another case, or only in the
// instance's name, are the same ids.
TEST(UsbSerialAdapters, TheIdsComeFromTheHardwareIdsOrTheInstance)
{
    DeviceNode lower = ch340();
    // Lower case in the hardware id still gives "1a86:7523".
    lower.hardwareIds = {"usb\\vid_1a86&pid_7523&rev_0264"};
    DeviceNode bare = ch340();
    // With no hardware ids, the vendor and product must come from the instance id.
    bare.hardwareIds.clear();
    DeviceNode odd = ch340();
    // "1A8G" is not hex and "PID_75" has two digits, not four. The expected id matches the one in
    // the instance id.
    odd.hardwareIds = {"USB\\VID_1A8G&PID_7523", "USB\\VID_1A86&PID_75"};
    // Each variant, with an empty registry, must give the same usbId and the CH340 chip.
    for (const DeviceNode& node : {lower, bare, odd}) {
        const std::vector<UsbAdapter> adapters = usbSerialAdapters(FakeTree({node}), FakeRegistry());
        ASSERT_EQ(adapters.size(), 1U);
        EXPECT_EQ(adapters[0].usbId, "1a86:7523");
        EXPECT_EQ(adapters[0].chip->chip, "CH340");
    }
}

}  // namespace
}  // namespace korv
