#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ports/SystemRoot.h"

namespace korv {

// How long a USB serial adapter (FTDI's) holds a short reply before it
// passes it on. The adapter takes 1 to 255 ms; anything else read from the
// system is no timer, and the milliseconds are then unknown.
struct LatencyTimer {
    std::optional<int> milliseconds{};
    bool loweredWhileOpen = false;  // this program sets it to 1 ms itself while it has the port open

    friend bool operator==(const LatencyTimer&, const LatencyTimer&) = default;
};

inline constexpr int kLatencyTimerMaxMs = 255;

// The timer's milliseconds of a value read from the system, or none when
// the value is no timer.
inline std::optional<int> latencyTimerOf(long long value)
{
    if (value < 1 || value > kLatencyTimerMaxMs)
        return std::nullopt;
    return static_cast<int>(value);
}

// What the system says about the device behind a port, for a listing of
// ports. Each field is empty when unknown or unreadable. The initialisers let
// a partial description be written {.kernelName = "ttyS0"} without warnings.
struct PortDetails {
    std::string kernelName{};    // "ttyUSB0": the last part of the resolved device path
    std::string driver{};        // "ftdi_sio", "cdc_acm", "serial8250", "FTDIBUS": the UART's or adapter's own
    std::string usbId{};         // "0403:6001": vendor:product, as the system writes them
    std::string manufacturer{};  // these three as the USB device reports them
    std::string product{};
    std::string serialNumber{};
    // Where the adapter is plugged in, as a station file binds a slot to it:
    // udev's by-path name on Linux ("pci-0000:00:14.0-usb-0:1.2:1.0-port0"),
    // the device's first location path on Windows
    // ("PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(1)"); empty when not USB.
    std::string socket{};
    std::string friendlyName{};    // "USB Serial Port (COM3)": Windows' name for the device
    std::string driverProvider{};  // "FTDI": who made the installed driver, and its version
    std::string driverVersion{};
    std::optional<LatencyTimer> latencyTimer{};  // only for adapters that have one

    friend bool operator==(const PortDetails&, const PortDetails&) = default;
};

// The device at devicePath, symbolic links resolved first (port map entries
// are usually links): where it lies here, as the port map gives it. root is
// the machine whose /sys (and /dev/serial/by-path, for the socket) tell
// about it.
PortDetails describePort(const std::string& devicePath, const SystemRoot& root = {});

// A process that has a device open.
struct PortHolder {
    int pid = 0;
    std::string command;  // the process's short name ("minicom"), empty when unknown

    friend bool operator==(const PortHolder&, const PortHolder&) = default;
};

// The processes, in ascending pid, that have the device at devicePath (as
// the examined machine names it) open, the calling one included: found by
// looking through every process's open files in root's /proc. A process
// holds it when one of its descriptors' links reads devicePath; on this
// machine also when the descriptor is that file under another path. Processes
// whose open files cannot be read are left out, so without privileges the
// list may be incomplete. On this machine none when devicePath does not exist;
// a copy's device files are no devices, and need not be there.
std::vector<PortHolder> findPortHolders(const std::string& devicePath, const SystemRoot& root = {});
// The same for several devices in one look through the processes: each
// device that some process holds, with its holders.
std::map<std::string, std::vector<PortHolder>> findPortHolders(const std::vector<std::string>& devicePaths,
                                                               const SystemRoot& root = {});

// The processes other than this one that have the device on this machine open.
std::vector<PortHolder> otherPortHolders(const std::string& devicePath);

// The name of the group owning the device file ("dialout"): in a copy as
// the copy's /etc/group names it, else as this machine does; the group's
// number when neither names it, empty when the file cannot be read.
std::string deviceGroup(const std::string& devicePath, const SystemRoot& root = {});
// Whether the calling process belongs to that group, as its primary or a
// supplementary group. A group joined since the login does not count yet.
bool inDeviceGroup(const std::string& devicePath, const SystemRoot& root = {});
// Whether the calling process may open the device for reading and writing,
// as its owner, group and mode say. In a copy the device is judged by what a
// copy tells for sure, its group: open to the process when it is in that
// group or the bits for others allow it, or when it owns the file as a user
// other than the superuser; the superuser's privilege counts for nothing
// there. True when the file cannot be read: then there is nothing to say.
bool userMayOpen(const std::string& devicePath, const SystemRoot& root = {});

}  // namespace korv
