#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "ports/PortSocket.h"
#include "ports/linux/ByPathDirectory.h"
#include "ports/linux/SameFile.h"
#include "ports/linux/SystemFiles.h"

namespace korv {
namespace {

namespace fs = std::filesystem;

// Far more links than any chain of port names has; a loop of links ends here.
constexpr int kMaxLinks = 40;

bool allOf(std::string_view text, int (*isClass)(int))
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [isClass](char c) {
        return isClass(static_cast<unsigned char>(c)) != 0;
    });
}

bool isDecimal(std::string_view text)
{
    return allOf(text, [](int c) { return std::isdigit(c); });
}

// "1-1.4.2" (bus, then the port on each hub down from the root hub) or one of
// its interfaces, "1-1.4.2:1.0" (configuration, interface): the kernel's
// names for USB devices and interfaces.
bool isUsbName(std::string_view name)
{
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || !isDecimal(name.substr(0, dash)))
        return false;
    std::string_view ports = name.substr(dash + 1);
    if (const std::size_t colon = ports.find(':'); colon != std::string_view::npos) {
        const std::string_view interface = ports.substr(colon + 1);
        const std::size_t dot = interface.find('.');
        if (dot == std::string_view::npos || !isDecimal(interface.substr(0, dot))
            || !isDecimal(interface.substr(dot + 1)))
            return false;
        ports = ports.substr(0, colon);
    }
    for (std::size_t start = 0;;) {
        const std::size_t dot = ports.find('.', start);
        if (!isDecimal(ports.substr(start, dot - start)))
            return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

// "usb1": a root hub, the controller's own USB device.
bool isRootHubName(std::string_view name)
{
    return name.starts_with("usb") && isDecimal(name.substr(3));
}

// "0000:00:14.0": a PCI function, domain:bus:device.function in hex.
bool isPciName(std::string_view name)
{
    // size 0: any number of digits, as the domain may have more than four.
    const auto hex = [](std::string_view part, std::size_t size) {
        return (size == 0 || part.size() == size) && allOf(part, [](int c) { return std::isxdigit(c); });
    };
    const std::size_t first = name.find(':');
    const std::size_t second = first == std::string_view::npos ? first : name.find(':', first + 1);
    const std::size_t dot = second == std::string_view::npos ? second : name.find('.', second + 1);
    return dot != std::string_view::npos && hex(name.substr(0, first), 0)
        && hex(name.substr(first + 1, second - first - 1), 2) && hex(name.substr(second + 1, dot - second - 1), 2)
        && hex(name.substr(dot + 1), 1);
}

bool onBus(const fs::path& device, std::string_view bus)
{
    return linkTargetName(device / "subsystem") == bus;
}

// a) The name of the first link on the way from path to the device that
// lies in a by-path directory: one of that name, or the one the machine's
// links are kept in (byPathDir), whatever its name.
std::string byPathLinkInChain(fs::path path, const fs::path& byPathDir)
{
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(path, ec))
            return {};
        const fs::path dir = path.parent_path();
        if (dir.filename() == "by-path" || sameFile(dir, byPathDir))
            return path.filename().string();
        const fs::path target = fs::read_symlink(path, ec);
        if (ec)
            return {};
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return {};
}

// b) The by-path directory's link to the same file as devicePath. udev from
// version 253 on adds a second name with the USB revision in it
// ("pci-0000:00:14.0-usbv2-0:1.2:1.0-port0"); the one without is what
// earlier versions gave too, so it is the one a station file holds.
std::string byPathLinkTo(const fs::path& devicePath, const fs::path& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (sameFile(it->path(), devicePath))
            names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    const auto withoutRevision = std::find_if(
        names.begin(), names.end(), [](const std::string& n) { return n.find("-usbv") == std::string::npos; });
    if (withoutRevision != names.end())
        return *withoutRevision;
    return names.empty() ? std::string() : names.front();
}

// c) udev's by-path name made from sysfs. From the tty's device upward: the
// nearest USB interface or device gives "usb-0:" and its name after the bus
// ("usb-0:1.4.2:1.0"); above the USB devices and the root hub, the nearest
// PCI function gives "pci-0000:00:14.0" (the bridges above it add nothing),
// or a platform device its "platform-<name>". A usb-serial port adds its
// port number, as udev's serial rules do; a CDC ACM tty has none.
std::string computedByPath(const fs::path& device, const SystemRoot& root)
{
    const fs::path top = root.file("/sys/devices");
    fs::path dir = device;
    while (!isUsbName(dir.filename().string())) {
        if (dir == top || dir == dir.parent_path())
            return {};
        dir = dir.parent_path();
    }
    const std::string usb = dir.filename().string();
    std::vector<std::string> parts{"usb-0:" + usb.substr(usb.find('-') + 1)};  // from the device upward
    while (isUsbName(dir.filename().string()) || isRootHubName(dir.filename().string()))
        dir = dir.parent_path();
    while (dir != top && dir != dir.parent_path()) {
        const std::string name = dir.filename().string();
        if (onBus(dir, "pci") || isPciName(name)) {
            parts.push_back("pci-" + name);
            while (onBus(dir.parent_path(), "pci") || isPciName(dir.parent_path().filename().string()))
                dir = dir.parent_path();
        } else if (onBus(dir, "platform")) {
            parts.push_back("platform-" + name);
            while (onBus(dir.parent_path(), "platform"))
                dir = dir.parent_path();
        }
        dir = dir.parent_path();
    }
    std::string path;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        if (!path.empty())
            path += '-';
        path += *part;
    }
    const std::string port = readSystemValue(device / "port_number");
    if (!port.empty() && isDecimal(port)) {
        path += "-port";
        path += port;
    }
    return path;
}

}  // namespace

std::string portSocket(const std::string& devicePath, const SystemRoot& root)
{
    const std::string byPathDir = byPathDirectory(root);
    if (std::string name = byPathLinkInChain(devicePath, byPathDir); !name.empty())
        return name;
    if (std::string name = byPathLinkTo(devicePath, byPathDir); !name.empty())
        return name;
    std::error_code ec;
    const std::string kernelName = fs::weakly_canonical(devicePath, ec).filename().string();
    if (kernelName.empty())
        return {};
    const fs::path device = fs::canonical(fs::path(root.file("/sys/class/tty")) / kernelName / "device", ec);
    return ec ? std::string() : computedByPath(device, root);
}

}  // namespace korv
