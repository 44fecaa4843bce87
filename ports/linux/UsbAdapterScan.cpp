#include "ports/UsbAdapter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "ports/linux/SystemFiles.h"
#include "text/CountingOrder.h"

namespace korv {
namespace {

namespace fs = std::filesystem;

// Where the kernel's usb-serial drivers and the usbfs device nodes live.
constexpr std::string_view kUsbDevices = "/sys/bus/usb/devices";
constexpr std::string_view kUsbNodes = "/dev/bus/usb/";
// The kernel's name for an interface claimed through usbfs.
constexpr std::string_view kUsbfs = "usbfs";

// One interface of a USB device as sysfs shows it.
struct Interface {
    std::string name;  // "1-1.2:1.0"
    fs::path dir;
    std::optional<std::uint8_t> interfaceClass;
    std::optional<std::uint8_t> subclass;
    std::string driver;             // empty when none is bound
    std::vector<std::string> ttys;  // "ttyUSB0"

    bool isAbstractControlModel() const
    {
        return interfaceClass == kCommunicationsClass && subclass == kAbstractControlModel;
    }
};

// A byte sysfs writes as two hex digits ("02").
std::optional<std::uint8_t> hexByte(std::string_view text)
{
    std::uint8_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
    if (text.empty() || text.size() > 2 || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

std::optional<unsigned> decimal(std::string_view text)
{
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// The ttys a driver made of an interface: usb-serial drivers put their
// port's directory ("ttyUSB0") in the interface's, cdc_acm the tty's own
// below "tty".
std::vector<std::string> ttysOf(const fs::path& interface)
{
    std::vector<std::string> ttys;
    const auto collect = [&ttys](const fs::path& dir, bool viaClass) {
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            std::error_code kindError;
            if (name.size() > 3 && name.starts_with("tty") && (viaClass || it->is_directory(kindError)))
                ttys.push_back(name);
        }
    };
    collect(interface, false);
    collect(interface / "tty", true);
    std::sort(ttys.begin(), ttys.end(), countingLess);
    ttys.erase(std::unique(ttys.begin(), ttys.end()), ttys.end());
    return ttys;
}

Interface readInterface(const std::string& name, const fs::path& dir)
{
    Interface interface {
        name, dir, {}, {}, {}, {}
    };
    interface.interfaceClass = hexByte(readSystemValue(dir / "bInterfaceClass"));
    interface.subclass = hexByte(readSystemValue(dir / "bInterfaceSubClass"));
    interface.driver = linkTargetName(dir / "driver");
    interface.ttys = ttysOf(dir);
    return interface;
}

// The usbfs node of a device, "/dev/bus/usb/001/005", as the kernel names
// it from the bus and device numbers; empty when they cannot be read.
std::string usbfsNode(const fs::path& device)
{
    const std::optional<unsigned> bus = decimal(readSystemValue(device / "busnum"));
    const std::optional<unsigned> number = decimal(readSystemValue(device / "devnum"));
    if (!bus || !number)
        return {};
    const auto threeDigits = [](unsigned n) {
        const std::string digits = std::to_string(n);
        return std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
    };
    return std::string(kUsbNodes) + threeDigits(*bus) + "/" + threeDigits(*number);
}

// What keeps an interface from giving a port, by its driver and ttys.
AdapterProblem problemOf(const Interface& interface, std::string_view expectedDriver)
{
    if (interface.driver.empty())
        return AdapterProblem::NoDriver;
    if (interface.driver == kUsbfs)
        return AdapterProblem::HeldThroughUsbfs;
    if (interface.driver != expectedDriver && interface.ttys.empty())
        return AdapterProblem::OtherDriver;
    return AdapterProblem::None;
}

// The adapter a USB device is, with what its serial interfaces say; none
// when it is no serial adapter.
std::optional<UsbAdapter> adapterOf(const std::string& location, const fs::path& device,
                                    const std::vector<Interface>& interfaces)
{
    const std::string usbId = readSystemValue(device / "idVendor") + ":" + readSystemValue(device / "idProduct");
    const std::optional<UsbId> id = parseUsbId(usbId);
    std::optional<KnownAdapter> chip = id ? knownAdapter(*id) : std::nullopt;
    const bool byClass = !chip;
    if (byClass) {
        if (std::none_of(interfaces.begin(), interfaces.end(),
                         [](const Interface& i) { return i.isAbstractControlModel(); }))
            return std::nullopt;
        chip = cdcAcmAdapter(id.value_or(UsbId{}));
    }

    UsbAdapter adapter;
    adapter.usbId = id ? usbId : std::string();
    adapter.chip = chip;
    adapter.manufacturer = readSystemValue(device / "manufacturer");
    adapter.product = readSystemValue(device / "product");
    adapter.serialNumber = readSystemValue(device / "serial");
    adapter.location = location;
    // A device not configured has no interfaces, and so no driver either.
    adapter.problem = AdapterProblem::NoDriver;
    bool judged = false;
    for (const Interface& interface : interfaces) {
        if (byClass && !interface.isAbstractControlModel())
            continue;
        for (const std::string& tty : interface.ttys)
            adapter.ports.push_back("/dev/" + tty);
        const AdapterProblem problem = problemOf(interface, chip->linuxDriver);
        // The first interface with a problem tells it; else the first one.
        if (!judged || (adapter.problem == AdapterProblem::None && problem != AdapterProblem::None)) {
            adapter.problem = problem;
            adapter.driver = interface.driver;
            judged = true;
        }
    }
    std::sort(adapter.ports.begin(), adapter.ports.end(), countingLess);
    return adapter;
}

}  // namespace

std::vector<UsbAdapter> findUsbAdapters(const SystemRoot& root)
{
    // The bus lists devices ("1-1.2") and their interfaces ("1-1.2:1.0")
    // side by side; root hubs ("usb1") are no adapters.
    std::map<std::string, fs::path> devices;
    std::map<std::string, std::vector<Interface>> interfaces;
    std::error_code ec;
    for (fs::directory_iterator it(root.file(kUsbDevices), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::size_t colon = name.find(':');
        if (colon != std::string::npos)
            interfaces[name.substr(0, colon)].push_back(readInterface(name, it->path()));
        else if (!name.starts_with("usb"))
            devices.emplace(name, it->path());
    }

    std::vector<UsbAdapter> adapters;
    std::vector<std::string> usbfsNodes;
    for (auto& [location, device] : devices) {
        std::vector<Interface>& own = interfaces[location];
        std::sort(own.begin(), own.end(),
                  [](const Interface& a, const Interface& b) { return countingLess(a.name, b.name); });
        if (std::optional<UsbAdapter> adapter = adapterOf(location, device, own)) {
            const bool held = adapter->problem == AdapterProblem::HeldThroughUsbfs;
            usbfsNodes.push_back(held ? usbfsNode(device) : std::string());
            adapters.push_back(std::move(*adapter));
        }
    }

    // The process table is read once for all adapters held through usbfs.
    if (std::any_of(usbfsNodes.begin(), usbfsNodes.end(), [](const std::string& n) { return !n.empty(); })) {
        const std::set<std::string> wanted(usbfsNodes.begin(), usbfsNodes.end());
        const auto holders = holdersByOpenFile(root.file("/proc"), [&wanted](const fs::path&, std::string_view target) {
            if (!target.starts_with(kUsbNodes))
                return std::string();
            std::string node(target);
            return wanted.contains(node) ? node : std::string();
        });
        for (std::size_t i = 0; i < adapters.size(); ++i) {
            const auto found = holders.find(usbfsNodes[i]);
            if (found != holders.end())
                adapters[i].holders = found->second;
        }
    }

    std::stable_sort(adapters.begin(), adapters.end(),
                     [](const UsbAdapter& a, const UsbAdapter& b) { return countingLess(a.location, b.location); });
    return adapters;
}

}  // namespace korv
