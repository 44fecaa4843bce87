#include "ports/PortDetails.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "ports/PortSocket.h"
#include "ports/linux/SystemFiles.h"

namespace korv {
namespace {

namespace fs = std::filesystem;

// The device a tty's driver is worth naming for. Since Linux 6.5 the serial
// core puts a port and a controller device of its own, bound to its drivers
// "port" and "ctrl", between a UART's tty and the UART itself.
fs::path hardwareOf(fs::path device)
{
    while (linkTargetName(device / "subsystem") == "serial-base" && device != device.parent_path())
        device = device.parent_path();
    return device;
}

// The USB device a tty belongs to: the nearest directory at or above the
// tty's device that holds a vendor id. The USB interface lies in between,
// and for usb-serial adapters the adapter port's own directory below that.
std::optional<fs::path> usbDeviceAbove(fs::path dir)
{
    for (;;) {
        std::error_code ec;
        if (fs::exists(dir / "idVendor", ec))
            return dir;
        if (dir == dir.parent_path())
            return std::nullopt;
        dir = dir.parent_path();
    }
}

// FTDI's adapters keep the timer in their usb-serial port's directory. The
// program asks for low latency when it opens a port, which the driver
// carries out by setting the timer to 1 ms.
std::optional<LatencyTimer> latencyTimerAt(const fs::path& device)
{
    std::error_code ec;
    const fs::path file = device / "latency_timer";
    if (!fs::exists(file, ec))
        return std::nullopt;
    LatencyTimer timer;
    timer.loweredWhileOpen = true;
    const std::string text = readSystemValue(file);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size() && !text.empty())
        timer.milliseconds = latencyTimerOf(value);
    return timer;
}

void addUsbDetails(const fs::path& usbDevice, PortDetails& details)
{
    const std::string vendor = readSystemValue(usbDevice / "idVendor");
    const std::string product = readSystemValue(usbDevice / "idProduct");
    if (!vendor.empty() && !product.empty())
        details.usbId = vendor + ":" + product;
    details.manufacturer = readSystemValue(usbDevice / "manufacturer");
    details.product = readSystemValue(usbDevice / "product");
    details.serialNumber = readSystemValue(usbDevice / "serial");
}

std::optional<struct stat> statOf(const std::string& devicePath, const SystemRoot& root)
{
    struct stat file {};
    if (::stat(root.file(devicePath).c_str(), &file) != 0)
        return std::nullopt;
    return file;
}

// The name a group file in the format of /etc/group ("dialout:x:20:") gives
// gid; empty when it names none. Read up to a size no group file reaches.
std::string groupNameIn(const fs::path& groupFile, gid_t gid)
{
    constexpr std::size_t kLimit = 1 << 20;
    std::ifstream in(groupFile, std::ios::binary);
    std::string text(kLimit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::string_view line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(std::min(line.size() + 1, rest.size()));
        const std::size_t nameEnd = line.find(':');
        const std::size_t passwordEnd = nameEnd == std::string_view::npos ? nameEnd : line.find(':', nameEnd + 1);
        if (nameEnd == 0 || passwordEnd == std::string_view::npos)
            continue;
        std::string_view number = line.substr(passwordEnd + 1);
        number = number.substr(0, number.find(':'));
        gid_t value = 0;
        const auto [stop, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (!number.empty() && error == std::errc() && stop == number.data() + number.size() && value == gid)
            return std::string(line.substr(0, nameEnd));
    }
    return {};
}

std::string groupName(gid_t gid)
{
    std::string buffer(4096, '\0');
    group entry{};
    group* found = nullptr;
    int result = 0;
    // Groups with long member lists need more room than the usual size.
    while ((result = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE
           && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    return result == 0 && found != nullptr ? std::string(found->gr_name) : std::string();
}

// Whether the calling process is in group gid, as its primary or a
// supplementary group.
bool inOurGroups(gid_t gid)
{
    if (gid == ::getegid())
        return true;
    const int size = ::getgroups(0, nullptr);
    if (size <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(size));
    const int count = ::getgroups(size, groups.data());
    if (count < 0)
        return false;
    groups.resize(static_cast<std::size_t>(count));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

}  // namespace

PortDetails describePort(const std::string& devicePath, const SystemRoot& root)
{
    PortDetails details;
    std::error_code ec;
    details.kernelName = fs::weakly_canonical(devicePath, ec).filename().string();
    if (details.kernelName.empty())
        return details;
    details.socket = portSocket(devicePath, root);
    const fs::path device = fs::canonical(fs::path(root.file("/sys/class/tty")) / details.kernelName / "device", ec);
    if (ec)
        return details;
    details.driver = linkTargetName(hardwareOf(device) / "driver");
    details.latencyTimer = latencyTimerAt(device);
    if (const std::optional<fs::path> usbDevice = usbDeviceAbove(device))
        addUsbDetails(*usbDevice, details);
    return details;
}

std::map<std::string, std::vector<PortHolder>> findPortHolders(const std::vector<std::string>& devicePaths,
                                                               const SystemRoot& root)
{
    // The files to look for, by what their descriptors' links read and, on
    // this machine, by the file itself.
    std::set<std::string> paths;
    std::map<std::pair<dev_t, ino_t>, std::string> files;
    for (const std::string& path : devicePaths) {
        if (path.empty())
            continue;
        if (root.isCopy()) {
            paths.insert(path);
        } else if (const std::optional<struct stat> device = statOf(path, root)) {
            paths.insert(path);
            files.emplace(std::pair(device->st_dev, device->st_ino), path);
        }
    }
    if (paths.empty())
        return {};
    // stat follows each descriptor's link to the open file itself, so on
    // this machine the file is recognised whatever path it was opened by.
    return holdersByOpenFile(root.file("/proc"), [&](const fs::path& fd, std::string_view target) {
        if (const auto named = paths.find(std::string(target)); named != paths.end())
            return *named;
        struct stat open {};
        if (!files.empty() && ::stat(fd.c_str(), &open) == 0) {
            if (const auto file = files.find(std::pair(open.st_dev, open.st_ino)); file != files.end())
                return file->second;
        }
        return std::string();
    });
}

std::vector<PortHolder> findPortHolders(const std::string& devicePath, const SystemRoot& root)
{
    auto held = findPortHolders(std::vector<std::string>{devicePath}, root);
    const auto found = held.find(devicePath);
    return found == held.end() ? std::vector<PortHolder>() : std::move(found->second);
}

std::vector<PortHolder> otherPortHolders(const std::string& devicePath)
{
    std::vector<PortHolder> holders = findPortHolders(devicePath);
    std::erase_if(holders, [](const PortHolder& h) { return h.pid == getpid(); });
    return holders;
}

std::string deviceGroup(const std::string& devicePath, const SystemRoot& root)
{
    const std::optional<struct stat> device = statOf(devicePath, root);
    if (!device)
        return {};
    std::string name;
    if (root.isCopy())
        name = groupNameIn(root.file("/etc/group"), device->st_gid);
    if (name.empty())
        name = groupName(device->st_gid);
    return name.empty() ? std::to_string(device->st_gid) : name;
}

bool inDeviceGroup(const std::string& devicePath, const SystemRoot& root)
{
    const std::optional<struct stat> device = statOf(devicePath, root);
    return device && inOurGroups(device->st_gid);
}

bool userMayOpen(const std::string& devicePath, const SystemRoot& root)
{
    const std::optional<struct stat> device = statOf(devicePath, root);
    if (!device)
        return true;
    const uid_t user = ::geteuid();
    constexpr mode_t kReadWrite = S_IROTH | S_IWOTH;
    if (root.isCopy()) {
        // A copy's modes are only as good as the way it was made; what it
        // tells for sure is whose group a device is in. Its superuser and
        // its root-owned devices say nothing of a user's access.
        if ((device->st_mode & kReadWrite) == kReadWrite || inOurGroups(device->st_gid))
            return true;
        return user != 0 && device->st_uid == user && ((device->st_mode >> 6) & kReadWrite) == kReadWrite;
    }
    if (user == 0)
        return true;
    // As the kernel does, the first class the process falls in decides,
    // though a later one might allow more.
    mode_t allowed = device->st_mode;
    if (device->st_uid == user)
        allowed >>= 6;
    else if (inOurGroups(device->st_gid))
        allowed >>= 3;
    return (allowed & kReadWrite) == kReadWrite;
}

}  // namespace korv
