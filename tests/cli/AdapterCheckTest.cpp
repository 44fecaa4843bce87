// What --list says of adapters that give no port, and of ports that a modem
// manager or the file's group keeps from the user; as text and as JSON.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/AdapterAdvice.h"
#include "console/LatencyWarning.h"
#include "console/ListingJson.h"
#include "console/ListingText.h"
#include "lang/Translate.h"
#include "listing/PortListing.h"

namespace korv::cli {

using namespace korv::console;
using namespace korv::listing;
namespace {

// Builds an adapter from its USB id text; the chip is looked up only when the id parses, and every
// other field keeps its default.
UsbAdapter adapter(const char* usbId, AdapterProblem problem)
{
    UsbAdapter a;
    a.usbId = usbId;
    const std::optional<UsbId> id = parseUsbId(usbId);
    a.chip = id ? knownAdapter(*id) : std::nullopt;
    a.problem = problem;
    return a;
}

// Takes the chip from cdcAcmAdapter instead of the knownAdapter lookup.
UsbAdapter cdcAcm(AdapterProblem problem)
{
    UsbAdapter a = adapter("2341:0043", problem);
    a.chip = cdcAcmAdapter({0x2341, 0x0043});
    return a;
}

// Copies the adapter, applies one change and returns the copy, so a case can be written in a
// single expression.
UsbAdapter with(UsbAdapter a, const std::function<void(UsbAdapter&)>& change)
{
    change(a);
    return a;
}

struct AdviceCase {
    const char* what;
    AdviceSystem system;
    UsbAdapter adapter;
    std::vector<const char*> says;  // each must be in the advice; none: no advice at all
    const char* never = nullptr;    // and this must not
};

TEST(AdapterAdvice, WhyAnAdapterGivesNoPortAndWhatFixesIt)
{
    using enum AdapterProblem;
    // Each case gives a system, an adapter and its problem; an empty says list expects no advice
    // at all, and never names text that must be absent, such as modprobe in Windows advice.
    const AdviceCase cases[] = {
        {"Linux: a CH340 without its driver",
         AdviceSystem::Linux,
         adapter("1a86:7523", NoDriver),
         {"no driver has taken it", "the kernel driver ch341", "sudo modprobe ch341"}},
        {"Linux: a CDC-ACM device without its driver",
         AdviceSystem::Linux,
         cdcAcm(NoDriver),
         {"sudo modprobe cdc_acm"}},
        {"Linux: a CP2102 that the braille daemon holds",
         AdviceSystem::Linux,
         with(adapter("10c4:ea60", HeldThroughUsbfs),
              [](UsbAdapter& a) {
                  // brltty as the holder brings the advice to mask its services and to plug the
                  // adapter in again.
                  a.holders = {{812, "brltty"}};
              }),
         {"brltty holds it through usbfs", "sudo systemctl mask brltty-udev.service brltty.service",
          "unplug the adapter and plug it in again"}},
        {"Linux: another program holds it through usbfs",
         AdviceSystem::Linux,
         with(adapter("10c4:ea60", HeldThroughUsbfs),
              [](UsbAdapter& a) {
                  // Any other holder is named with its pid and asked to close, and brltty must not
                  // be mentioned.
                  a.holders = {{7, "probe"}};
              }),
         {"probe (pid 7) holds it through usbfs", "close that program"},
         "brltty"},
        {"Linux: a holder that only root may see",
         AdviceSystem::Linux,
         adapter("10c4:ea60", HeldThroughUsbfs),
         {"a program holds it through usbfs", "sudo korvantemis-flash --list"}},
        {"Linux: another driver took it",
         AdviceSystem::Linux,
         with(adapter("10c4:ea60", OtherDriver), [](UsbAdapter& a) { a.driver = "usbserial_generic"; }),
         {"usbserial_generic has taken it instead of cp210x", "sudo modprobe -r usbserial_generic"}},
        {"Windows: a CH340 without a driver",
         AdviceSystem::Windows,
         adapter("1a86:7523", NoDriver),
         {"code 28", "install the WCH CH341SER driver"},
         "modprobe"},
        {"Windows: a CDC-ACM device without a driver",
         AdviceSystem::Windows,
         cdcAcm(NoDriver),
         {"code 28", "usbser.sys"}},
        {"Windows: an old PL2303 refused",
         AdviceSystem::Windows,
         with(adapter("067b:2303", DriverCannotStart),
              [](UsbAdapter& a) {
                  a.driverProvider = "Prolific";
                  a.driverVersion = "3.8.39.0";
              }),
         {"its driver (Prolific 3.8.39.0) cannot start it", "code 10", "older PL2303 chips"}},
        {"Windows: an FTDI its driver cannot start",
         AdviceSystem::Windows,
         with(adapter("0403:6001", DriverCannotStart), [](UsbAdapter& a) { a.driver = "FTDIBUS"; }),
         {"its driver (FTDIBUS) cannot start it", "install the driver again"},
         "PL2303"},
        {"Windows: a disabled CP2102",
         AdviceSystem::Windows,
         adapter("10c4:ea60", Disabled),
         {"disabled (Device Manager: code 22)", "Enable device"}},
        {"Windows: any other problem, in Windows' words",
         AdviceSystem::Windows,
         with(adapter("0403:6001", OtherProblem),
              [](UsbAdapter& a) {
                  a.problemCode = 43;
                  a.problemText = "The device reported a problem.";
              }),
         {"problem code 43 (The device reported a problem.)"}},
        {"a working adapter with its port",
         AdviceSystem::Linux,
         with(adapter("0403:6001", None), [](UsbAdapter& a) { a.ports = {"/dev/ttyUSB0"}; }),
         {}},
        {"a driver that gives no port",
         AdviceSystem::Linux,
         with(adapter("0403:6001", None), [](UsbAdapter& a) { a.driver = "ftdi_sio"; }),
         {"no port, although ftdi_sio has taken it"}},
    };
    // All cases run in one test; the trace names the case that fails.
    for (const AdviceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::string> advice = adapterAdvice(c.adapter, c.system);
        // An empty says list means adapterAdvice must return nullopt, as for a working adapter
        // with its port.
        if (c.says.empty()) {
            EXPECT_EQ(advice, std::nullopt);
            continue;
        }
        // ASSERT ends the whole test at the first case without advice, because the checks below
        // dereference it.
        ASSERT_TRUE(advice.has_value());
        for (const char* part : c.says)
            EXPECT_NE(advice->find(part), std::string::npos) << *advice;
        if (c.never != nullptr) {
            EXPECT_EQ(advice->find(c.never), std::string::npos) << *advice;
        }
    }
}

TEST(AdapterAdvice, AModemManagerOnThePortAndHowToKeepItAway)
{
    // A busy port whose only holder is ModemManager gets a udev rule built from its USB id.
    ListedPort port{"COM65",           "/dev/ttyACM0",          {.kernelName = "ttyACM0", .usbId = "2341:0043"},
                    SerialError::Busy, {{640, "ModemManager"}}, {}};
    const std::optional<std::string> advice = modemManagerAdvice(port);
    ASSERT_TRUE(advice.has_value());
    EXPECT_NE(advice->find("ATTRS{idVendor}==\"2341\", ATTRS{idProduct}==\"0043\", ENV{ID_MM_DEVICE_IGNORE}=\"1\""),
              std::string::npos)
        << *advice;
    // Without a USB id no rule can be written, so the advice falls back to stopping the service.
    port.details.usbId.clear();
    EXPECT_NE(modemManagerAdvice(port).value_or("").find("sudo systemctl stop ModemManager"), std::string::npos);
    // With any other holder there is no ModemManager advice.
    port.holders = {{99, "screen"}};
    EXPECT_EQ(modemManagerAdvice(port), std::nullopt);
}

// A machine with nothing unusual lists its ports as it always did; the
// adapters that give no port follow.
TEST(AdapterListing, TheAdaptersWithoutAPortFollowThePorts)
{
    const std::vector<ListedPort> ports{
        {"COM33", "/dev/ttyUSB0", {.kernelName = "ttyUSB0", .driver = "ftdi_sio"}, SerialError::None, {}, {}}};
    UsbAdapter working = adapter("0403:6001", AdapterProblem::None);
    working.ports = {"/dev/ttyUSB0"};
    // A working adapter with its port adds nothing: the listing equals the one of the ports alone.
    EXPECT_EQ(listingText(ports, {working}), listingText(ports));
    EXPECT_EQ(listingText(ports), "COM33  /dev/ttyUSB0  free\n       (ftdi_sio)\n");

    UsbAdapter missing = adapter("1a86:7523", AdapterProblem::NoDriver);
    missing.manufacturer = "QinHeng Electronics";
    missing.product = "USB Serial";
    missing.location = "1-1.2";
    // The wording of the location differs per system, so the expected line follows kThisSystem.
    const std::string where = kThisSystem == AdviceSystem::Linux ? ", plugged in at USB 1-1.2" : ", device 1-1.2";
    // With no ports the listing opens with the no-ports line and the adapters heading; the working
    // adapter is left out, and the missing one gets its advice on an indented line.
    const std::string text = listingText({}, {working, missing});
    EXPECT_EQ(text,
              "No serial ports found.\n"
              "USB serial adapters that give no port:\n"
              "1a86:7523 QinHeng Electronics USB Serial, chip CH340"
                  + where + "\n       " + *adapterAdvice(missing, kThisSystem) + "\n");
}

TEST(AdapterListing, AModemManagerOnAPortGetsALine)
{
    const std::vector<ListedPort> ports{{"COM65",
                                         "/dev/ttyACM0",
                                         {.kernelName = "ttyACM0", .usbId = "2341:0043"},
                                         SerialError::Busy,
                                         {{640, "ModemManager"}},
                                         {}}};
    const std::string text = listingText(ports);
    EXPECT_NE(text.find("busy, held by ModemManager (pid 640)\n"), std::string::npos) << text;
    // The ModemManager advice follows the port as an indented line of its own.
    EXPECT_NE(text.find("\n       " + *modemManagerAdvice(ports.front()) + "\n"), std::string::npos) << text;
}

// Scripts read every key of every object, known or not.
TEST(AdapterListing, OneJsonObjectPerPortAndPerAdapter)
{
    // One port kept from the user by the group dialout, one adapter held through usbfs and one
    // whose driver cannot start.
    Listing listing;
    listing.ports.push_back({"COM34",
                             "/dev/ttyUSB1",
                             {.kernelName = "ttyUSB1",
                              .driver = "ftdi_sio",
                              .usbId = "0403:6001",
                              .manufacturer = "FTDI",
                              .product = "FT232R USB UART",
                              .socket = "pci-0000:00:14.0-usb-0:1.3:1.0-port0",
                              .latencyTimer = LatencyTimer{16, true}},
                             SerialError::AccessDenied,
                             {},
                             "dialout"});
    UsbAdapter held = adapter("10c4:ea60", AdapterProblem::HeldThroughUsbfs);
    held.product = "CP2102 USB to UART Bridge Controller";
    held.location = "1-1.3";
    held.driver = "usbfs";
    held.holders = {{812, "brltty"}};
    listing.adapters.push_back(held);
    UsbAdapter refused = adapter("067b:2303", AdapterProblem::DriverCannotStart);
    refused.problemCode = 10;
    listing.adapters.push_back(refused);

    const std::vector<std::string> lines = listingJson(listing);
    // One line per port, then one per adapter: three in all.
    ASSERT_EQ(lines.size(), 3u);
    // Fields without a value are written as null rather than left out, and the chip name comes
    // from the USB id lookup.
    EXPECT_EQ(lines[0],
              "{\"type\":\"port\",\"port\":\"COM34\",\"path\":\"/dev/ttyUSB1\",\"state\":\"not-permitted\","
              "\"usb_id\":\"0403:6001\",\"chip\":\"FT232R/FT232BM\",\"manufacturer\":\"FTDI\","
              "\"product\":\"FT232R USB UART\",\"serial\":null,\"socket\":\"pci-0000:00:14.0-usb-0:1.3:1.0-port0\","
              "\"driver\":\"ftdi_sio\",\"driver_provider\":null,"
              "\"driver_version\":null,\"latency_timer_ms\":16,\"holders\":[],\"group\":\"dialout\","
              "\"advice\":[\"join the group 'dialout' (sudo usermod -aG dialout \\\"$USER\\\"), then log out and in "
              "again\"]}");
    // needed_driver and advice are taken from the same functions for kThisSystem, so the expected
    // line holds on either system.
    EXPECT_EQ(lines[1],
              "{\"type\":\"adapter\",\"usb_id\":\"10c4:ea60\",\"chip\":\"CP2102/CP2104\",\"manufacturer\":null,"
              "\"product\":\"CP2102 USB to UART Bridge Controller\",\"serial\":null,\"location\":\"1-1.3\","
              "\"driver\":\"usbfs\",\"driver_provider\":null,\"driver_version\":null,\"needed_driver\":\""
                  + neededDriver(held, kThisSystem)
                  + "\",\"ports\":[],\"problem\":\"held-through-usbfs\",\"problem_code\":null,\"problem_text\":null,"
                    "\"holders\":[{\"pid\":812,\"command\":\"brltty\"}],\"advice\":[\""
                  + *adapterAdvice(held, kThisSystem) + "\"]}");
    // When the problem code is set, it is written as a number, not as text.
    EXPECT_NE(lines[2].find("\"problem\":\"driver-cannot-start\",\"problem_code\":10,"), std::string::npos) << lines[2];
}

// One test's language; the texts as written again after it.
class LanguageInUse {
public:
    // The language is set for the object's lifetime only.
    explicit LanguageInUse(std::string_view language) { lang::useLanguage(language); }
    // The empty language restores the texts as written, even when an ASSERT ends the test early.
    ~LanguageInUse() { lang::useLanguage(""); }
    // Not copyable, so a copy cannot restore the language a second time.
    LanguageInUse(const LanguageInUse&) = delete;
    LanguageInUse& operator=(const LanguageInUse&) = delete;
};

struct RussianCase {
    const char* what;
    std::string text;
    std::vector<const char*> says;  // each must be in the text, commands and figures as written
};

// The person at the bench reads Russian; commands, names, figures and the
// JSON's keys and values stay as they are.
TEST(AdapterListing, InRussianWithCommandsAndFiguresAsTheyAre)
{
    // A Windows-style port with a 16 ms latency timer; its friendly name appears in the Device
    // Manager route of the warning.
    const ListedPort slow{
        "COM3",
        "\\\\.\\COM3",
        {.usbId = "0403:6001", .friendlyName = "USB Serial Port (COM3)", .latencyTimer = LatencyTimer{16, false}},
        SerialError::None,
        {},
        {}};
    UsbAdapter missing = adapter("1a86:7523", AdapterProblem::NoDriver);
    missing.location = "1-1.2";
    // The language is switched after the port and adapter are built but before any text is
    // produced from them.
    const LanguageInUse russian("ru");
    ASSERT_EQ(lang::languageInUse(), "ru");
    // The JSON comes from the same port and adapter, while Russian is in use.
    const std::vector<std::string> json = listingJson({{slow}, {missing}});
    ASSERT_EQ(json.size(), 2u);
    // Each case pairs one produced text with the parts it must contain.
    const RussianCase cases[] = {
        {"the listing",
         listingText({slow}, {missing}),
         {"COM3   \\\\.\\COM3  свободен\n", "внимание: таймер задержки адаптера — 16 мс: каждый из 508 ответов",
          "примерно на 4.1 с дольше (самое большее на 8.1 с)",
          "Диспетчер устройств \u2192 Порты (COM и LPT) \u2192 USB Serial Port (COM3) \u2192",
          "\nАдаптеры USB–COM, у которых нет порта:\n1a86:7523, микросхема CH340, ", "нет порта"}},
        {"Linux's remedy",
         *adapterAdvice(missing, AdviceSystem::Linux),
         {"нет порта: ни один драйвер его не взял; порт из него делает драйвер ядра ch341: sudo modprobe ch341 ("}},
        {"Windows' remedy",
         *adapterAdvice(missing, AdviceSystem::Windows),
         {"(Диспетчер устройств: код 28); установите WCH CH341SER driver (ch341s64.sys), затем"}},
        {"the port as JSON", json[0], {"\"state\":\"free\"", "\"advice\":[\"таймер задержки адаптера — 16 мс"}},
        {"the adapter as JSON", json[1], {"\"problem\":\"no-driver\"", "\"advice\":[\"нет порта: "}},
    };
    for (const RussianCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* part : c.says)
            EXPECT_NE(c.text.find(part), std::string::npos) << c.text;
        // Every text, JSON values included, must be free of these English words.
        for (const char* english : {"no port", "latency timer", "warning:", "Device Manager", ", chip "})
            EXPECT_EQ(c.text.find(english), std::string::npos) << c.text;
    }
}

}  // namespace
}  // namespace korv::cli
