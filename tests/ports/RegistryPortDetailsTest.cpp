// What Windows' registry says about a port, read from keys laid out as
// Windows keeps them: a device instance below Enum with its Device
// Parameters, and its driver's key below Control\Class.

#include <gtest/gtest.h>

#include <ostream>

#include "ports/RegistryPortDetails.h"
#include "support/FakeRegistry.h"

namespace korv {

void PrintTo(const PortDetails& d, std::ostream* os)
{
    *os << "{" << d.kernelName << ", " << d.driver << ", " << d.usbId << ", " << d.manufacturer << ", "
        << d.friendlyName << ", " << d.driverProvider << " " << d.driverVersion << ", latency ";
    if (!d.latencyTimer)
        *os << "none";
    else if (!d.latencyTimer->milliseconds)
        *os << "unknown";
    else
        *os << *d.latencyTimer->milliseconds;
    *os << "}";
}

namespace {

using test::dword;
using test::FakeRegistry;
using test::kEnum;
using test::kPortsClass;
using test::multiText;
using test::text;

const std::string kFtdiPort = "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000";
const std::string kArduino = "USB\\VID_2341&PID_0043\\85735313233351E0B1B1";

// An FTDI adapter as COM3 and an Arduino (CDC ACM) as COM4, each with its
// driver's key, and the keys of other devices around them.
FakeRegistry machine()
{
    FakeRegistry r;
    r.set(kEnum + "ACPI\\PNP0501\\0", "FriendlyName", text(u"Communications Port (COM1)"));
    r.set(kEnum + "ACPI\\PNP0501\\0\\Device Parameters", "PortName", text(u"COM1"));
    r.set(kEnum + "USB\\VID_0403&PID_6001\\A50285BI", "Service", text(u"FTDIBUS"));
    r.set(kEnum + "USB\\VID_046D&PID_C52B\\5&2A3B4C5D&0&2", "Service", text(u"HidUsb"));

    r.set(kEnum + kFtdiPort, "FriendlyName", text(u"USB Serial Port (COM3)"));
    r.set(kEnum + kFtdiPort, "Mfg", text(u"FTDI"));
    r.set(kEnum + kFtdiPort, "Service", text(u"FTDISER"));
    r.set(kEnum + kFtdiPort, "HardwareID", multiText({u"FTDIBUS\\COMPORT&VID_0403&PID_6001"}));
    r.set(kEnum + kFtdiPort, "Driver", text(u"{4d36e978-e325-11ce-bfc1-08002be10318}\\0003"));
    r.set(kEnum + kFtdiPort + "\\Device Parameters", "PortName", text(u"COM3"));
    r.set(kEnum + kFtdiPort + "\\Device Parameters", "LatencyTimer", dword(16));
    r.set(kPortsClass + "0003", "ProviderName", text(u"FTDI"));
    r.set(kPortsClass + "0003", "DriverVersion", text(u"2.12.36.4"));

    r.set(kEnum + kArduino, "FriendlyName", text(u"Arduino Uno (COM4)"));
    r.set(kEnum + kArduino, "Mfg", text(u"@oem12.inf,%mfgname%;Arduino LLC (www.arduino.cc)"));
    r.set(kEnum + kArduino, "Service", text(u"usbser"));
    r.set(kEnum + kArduino, "Driver", text(u"{4d36e978-e325-11ce-bfc1-08002be10318}\\0004"));
    r.set(kEnum + kArduino + "\\Device Parameters", "PortName", text(u"COM4"));
    r.set(kPortsClass + "0004", "ProviderName", text(u"Arduino LLC (www.arduino.cc)"));
    r.set(kPortsClass + "0004", "DriverVersion", text(u"1.0.0.0"));
    return r;
}

PortDetails detailsOf(const FakeRegistry& registry, const std::string& port)
{
    PortDetails details;
    if (const std::optional<std::string> instance = findPortInstance(registry, port))
        addInstanceDetails(registry, *instance, details);
    return details;
}

TEST(RegistryPortDetails, FindsTheInstanceThatWasGivenThePortName)
{
    const FakeRegistry r = machine();
    EXPECT_EQ(findPortInstance(r, "COM3"), kFtdiPort);
    EXPECT_EQ(findPortInstance(r, "com4"), kArduino);
    EXPECT_EQ(findPortInstance(r, "COM1"), "ACPI\\PNP0501\\0");
    EXPECT_EQ(findPortInstance(r, "COM5"), std::nullopt);
    EXPECT_EQ(findPortInstance(r, "COM"), std::nullopt);
    EXPECT_EQ(findPortInstance(FakeRegistry(), "COM3"), std::nullopt);
}

TEST(RegistryPortDetails, AnFtdiAdapterWithItsDriverAndLatencyTimer)
{
    PortDetails expected;
    expected.friendlyName = "USB Serial Port (COM3)";
    expected.manufacturer = "FTDI";
    expected.driver = "FTDISER";
    expected.usbId = "0403:6001";
    expected.driverProvider = "FTDI";
    expected.driverVersion = "2.12.36.4";
    expected.latencyTimer = LatencyTimer{16, false};
    EXPECT_EQ(detailsOf(machine(), "COM3"), expected);
}

TEST(RegistryPortDetails, ADeviceWithoutLatencyTimerAndWithTheDriversOwnStrings)
{
    PortDetails expected;
    expected.friendlyName = "Arduino Uno (COM4)";
    expected.manufacturer = "Arduino LLC (www.arduino.cc)";
    expected.driver = "usbser";
    expected.usbId = "2341:0043";  // from the instance's own name: it has no hardware ids here
    expected.driverProvider = "Arduino LLC (www.arduino.cc)";
    expected.driverVersion = "1.0.0.0";
    EXPECT_EQ(detailsOf(machine(), "COM4"), expected);
}

TEST(RegistryPortDetails, APortWithoutUsbIdsOrDriverKey)
{
    const PortDetails details = detailsOf(machine(), "COM1");
    EXPECT_EQ(details, (PortDetails{.friendlyName = "Communications Port (COM1)"}));
}

struct TimerCase {
    const char* what;
    std::optional<RegistryValue> value;  // none: no value at all
    std::optional<int> expected;
};

void PrintTo(const TimerCase& c, std::ostream* os)
{
    *os << c.what;
}

class LatencyTimerValue : public ::testing::TestWithParam<TimerCase> {};

// Whatever the value holds, the timer is a number only when the value is
// one the adapter can have.
TEST_P(LatencyTimerValue, IsShownOnlyWhenItIsATimer)
{
    FakeRegistry r = machine();
    const std::string parameters = kEnum + kFtdiPort + "\\Device Parameters";
    if (GetParam().value)
        r.set(parameters, "LatencyTimer", *GetParam().value);
    else
        r = [] {
            FakeRegistry without;
            without.set(kEnum + kFtdiPort, "Service", text(u"FTDISER"));
            without.set(kEnum + kFtdiPort + "\\Device Parameters", "PortName", text(u"COM3"));
            return without;
        }();
    const PortDetails details = detailsOf(r, "COM3");
    ASSERT_TRUE(details.latencyTimer.has_value());
    EXPECT_EQ(details.latencyTimer->milliseconds, GetParam().expected);
    EXPECT_FALSE(details.latencyTimer->loweredWhileOpen);
}

INSTANTIATE_TEST_SUITE_P(
    Values, LatencyTimerValue,
    ::testing::Values(TimerCase{"one", dword(1), 1}, TimerCase{"highest", dword(255), 255},
                      TimerCase{"zero", dword(0), std::nullopt}, TimerCase{"above255", dword(256), std::nullopt},
                      TimerCase{"huge", dword(0xFFFFFFFF), std::nullopt},
                      TimerCase{"string", text(u"16"), std::nullopt},
                      TimerCase{"binary", RegistryValue{3, std::string("\x10\0\0\0", 4)}, std::nullopt},
                      TimerCase{"short", RegistryValue{kRegDword, std::string("\x10\0", 2)}, std::nullopt},
                      TimerCase{"long", RegistryValue{kRegDword, std::string("\x10\0\0\0\0\0\0\0", 8)}, std::nullopt},
                      TimerCase{"qword", RegistryValue{11, std::string("\x10\0\0\0\0\0\0\0", 8)}, std::nullopt},
                      TimerCase{"empty", RegistryValue{kRegDword, ""}, std::nullopt},
                      TimerCase{"missing", std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.what); });

struct LocationCase {
    const char* what;
    std::string key;  // below Enum, where the value is written
    RegistryValue value;
    std::string expected;
};

void PrintTo(const LocationCase& c, std::ostream* os)
{
    *os << c.what;
}

class LocationPathsValue : public ::testing::TestWithParam<LocationCase> {};

// The stand-in for the device tree's location paths: the port's own key's
// first one, when it runs through the USB bus.
TEST_P(LocationPathsValue, GivesTheSocketOfAUsbPort)
{
    FakeRegistry r = machine();
    r.set(kEnum + GetParam().key, "LocationPaths", GetParam().value);
    EXPECT_EQ(registryLocationPath(r, kFtdiPort), GetParam().expected);
}

const std::u16string kSocket = u"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(1)";
const std::u16string kAcpi = u"ACPI(_SB_)#ACPI(PCI0)#ACPI(LPCB)#ACPI(UAR1)";

INSTANTIATE_TEST_SUITE_P(
    Values, LocationPathsValue,
    ::testing::Values(
        LocationCase{"one", kFtdiPort, multiText({kSocket}), "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(1)"},
        LocationCase{"firstOfTwo", kFtdiPort, multiText({u"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)", kSocket}),
                     "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)"},
        LocationCase{"notUsb", kFtdiPort, multiText({kAcpi, kSocket}), ""},
        LocationCase{"empty", kFtdiPort, multiText({}), ""}, LocationCase{"string", kFtdiPort, text(kSocket), ""},
        LocationCase{"anotherInstance", "USB\\VID_0403&PID_6001\\A50285BI", multiText({kSocket}), ""}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(RegistryPortDetails, AnFtdiAdapterIsKnownByItsBusItsServicesOrItsVendor)
{
    FakeRegistry vendor;
    const std::string usb = "USB\\VID_0403&PID_6010\\FT4232";
    vendor.set(kEnum + usb + "\\Device Parameters", "PortName", text(u"COM6"));
    vendor.set(kEnum + usb + "\\Device Parameters", "LatencyTimer", dword(4));
    EXPECT_EQ(detailsOf(vendor, "COM6").latencyTimer, (LatencyTimer{4, false}));

    for (const char* service : {"FTDIBUS", "ftdiser"}) {
        SCOPED_TRACE(service);
        FakeRegistry r;
        const std::string usb = "USB\\VID_0403&PID_6015\\DN01ABCD";
        r.set(kEnum + usb, "Service", text(std::u16string(service, service + std::char_traits<char>::length(service))));
        r.set(kEnum + usb + "\\Device Parameters", "PortName", text(u"COM9"));
        r.set(kEnum + usb + "\\Device Parameters", "LatencyTimer", dword(2));
        EXPECT_EQ(detailsOf(r, "COM9").latencyTimer, (LatencyTimer{2, false}));
    }
    FakeRegistry bus;
    bus.set(kEnum + kFtdiPort + "\\Device Parameters", "PortName", text(u"COM3"));
    bus.set(kEnum + kFtdiPort + "\\Device Parameters", "LatencyTimer", dword(8));
    EXPECT_EQ(detailsOf(bus, "COM3").latencyTimer, (LatencyTimer{8, false}));
    // Another driver's value of that name is not an FTDI timer.
    FakeRegistry other = machine();
    other.set(kEnum + kArduino + "\\Device Parameters", "LatencyTimer", dword(16));
    EXPECT_EQ(detailsOf(other, "COM4").latencyTimer, std::nullopt);
}

struct TextCase {
    const char* what;
    RegistryValue value;
    std::string expected;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.what;
}

class StringValue : public ::testing::TestWithParam<TextCase> {};

TEST_P(StringValue, IsTextOnlyWhenItIsAString)
{
    EXPECT_EQ(registryText(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, StringValue,
    ::testing::Values(TextCase{"plain", text(u"USB Serial Port (COM3)"), "USB Serial Port (COM3)"},
                      TextCase{"cyrillic", text(u"\u041F\u043E\u0440\u0442 (COM3)"), "\u041F\u043E\u0440\u0442 (COM3)"},
                      TextCase{"beyondTheBasicPlane", text(u"\U0001F50C"), "\U0001F50C"},
                      TextCase{"loneSurrogate", text(u"a\xD800z"), "a\uFFFDz"},
                      // Each length of UTF-8 at its edges, written out byte by byte.
                      TextCase{"lastOfOneByte", text(u"\x7F"), "\x7F"},
                      TextCase{"firstOfTwoBytes", text(u"\x80"),
                               "\xC2"
                               "\x80"},
                      TextCase{"lastOfTwoBytes", text(u"\x7FF"),
                               "\xDF"
                               "\xBF"},
                      TextCase{"firstOfThreeBytes", text(u"\x800"),
                               "\xE0"
                               "\xA0"
                               "\x80"},
                      TextCase{"beforeTheSurrogates", text(u"\xD7FF"),
                               "\xED"
                               "\x9F"
                               "\xBF"},
                      TextCase{"afterTheSurrogates", text(u"\xE000"),
                               "\xEE"
                               "\x80"
                               "\x80"},
                      TextCase{"lastOfThreeBytes", text(u"\xFFFF"),
                               "\xEF"
                               "\xBF"
                               "\xBF"},
                      TextCase{"firstPair", text(u"\xD800\xDC00"),
                               "\xF0"
                               "\x90"
                               "\x80"
                               "\x80"},
                      TextCase{"lastPair", text(u"\xDBFF\xDFFF"),
                               "\xF4"
                               "\x8F"
                               "\xBF"
                               "\xBF"},
                      TextCase{"loneLowSurrogate", text(u"a\xDC00z"),
                               "a\xEF"
                               "\xBF"
                               "\xBD"
                               "z"},
                      TextCase{"highSurrogateLast", text(u"a\xD800"),
                               "a\xEF"
                               "\xBF"
                               "\xBD"},
                      TextCase{"pairReversed", text(u"\xDC00\xD800"),
                               "\xEF"
                               "\xBF"
                               "\xBD"
                               "\xEF"
                               "\xBF"
                               "\xBD"},
                      TextCase{"highBeforeAPair", text(u"\xD800\xD83D\xDD0C"),
                               "\xEF"
                               "\xBF"
                               "\xBD"
                               "\xF0"
                               "\x9F"
                               "\x94"
                               "\x8C"},
                      TextCase{"noTerminator",
                               RegistryValue{kRegSz,
                                             std::string("C\0O\0M\0"
                                                         "3\0",
                                                         8)},
                               "COM3"},
                      TextCase{"cutAtItsZero", text(std::u16string(u"COM3\0junk", 9)), "COM3"},
                      TextCase{"oddSize",
                               RegistryValue{kRegSz,
                                             std::string("C\0O\0M\0"
                                                         "3",
                                                         7)},
                               ""},
                      TextCase{"dword", dword(0x4D4F43), ""}, TextCase{"expandable", text(u"COM3", 2), ""},
                      TextCase{"multi", multiText({u"COM3"}), ""}, TextCase{"empty", RegistryValue{kRegSz, ""}, ""}),
    [](const auto& info) { return std::string(info.param.what); });

class DriverString : public ::testing::TestWithParam<TextCase> {};

// The maker and the driver's provider as a driver keeps them: plain text,
// or an indirect string ("@file,%key%;default") shown by its default text.
TEST_P(DriverString, IsShownAsWindowsShowsItWithoutTheDriversFiles)
{
    FakeRegistry r = machine();
    r.set(kEnum + kArduino, "Mfg", GetParam().value);
    r.set(kPortsClass + "0004", "ProviderName", GetParam().value);
    const PortDetails details = detailsOf(r, "COM4");
    EXPECT_EQ(details.manufacturer, GetParam().expected);
    EXPECT_EQ(details.driverProvider, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, DriverString,
    ::testing::Values(
        TextCase{"plain", text(u"FTDI"), "FTDI"},
        TextCase{"indirect", text(u"@oem12.inf,%mfgname%;Arduino LLC (www.arduino.cc)"),
                 "Arduino LLC (www.arduino.cc)"},
        TextCase{"defaultWithSemicolons", text(u"@oem12.inf,%desc%;Name; its second part;third"),
                 "Name; its second part;third"},
        TextCase{"fromASystemFile", text(u"@%SystemRoot%\\system32\\drivers\\usbser.sys,-100;USB Serial Device"),
                 "USB Serial Device"},
        TextCase{"emptyDefault", text(u"@oem12.inf,%desc%;"), ""},
        TextCase{"noDefault", text(u"@oem12.inf,%desc%"), ""},
        TextCase{"notIndirect", text(u"oem12.inf;ftdiport.inf;ftdibus.inf"), "oem12.inf;ftdiport.inf;ftdibus.inf"},
        TextCase{"atInside", text(u"FTDI @oem12.inf;x"), "FTDI @oem12.inf;x"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(RegistryPortDetails, ValuesOfTheWrongTypeAreLeftOut)
{
    FakeRegistry r;
    r.set(kEnum + kFtdiPort, "FriendlyName", dword(3));
    r.set(kEnum + kFtdiPort, "Service", text(u"FTDISER", kRegMultiSz));
    r.set(kEnum + kFtdiPort, "HardwareID", text(u"USB\\VID_1234&PID_5678"));
    r.set(kEnum + kFtdiPort, "Driver", dword(3));
    r.set(kEnum + kFtdiPort + "\\Device Parameters", "PortName", text(u"COM3"));
    r.set(kEnum + kFtdiPort + "\\Device Parameters", "LatencyTimer", text(u"16"));
    // The ids come from the instance's name, not from the hardware ids of the wrong type.
    EXPECT_EQ(detailsOf(r, "COM3"), (PortDetails{.usbId = "0403:6001", .latencyTimer = LatencyTimer{}}));
    // A port name of the wrong type names no port.
    FakeRegistry wrongName;
    wrongName.set(kEnum + kFtdiPort + "\\Device Parameters", "PortName", text(u"COM3", kRegMultiSz));
    EXPECT_EQ(findPortInstance(wrongName, "COM3"), std::nullopt);
}

}  // namespace
}  // namespace korv
