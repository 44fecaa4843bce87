#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/PortDetails.h"

// What Windows' registry says about the device behind a port, read the way
// Windows keeps it: a key per device instance below
// SYSTEM\CurrentControlSet\Enum, "<enumerator>\<device>\<instance>", with the
// port's name and the adapter's settings in its "Device Parameters", and a key
// per installed driver below SYSTEM\CurrentControlSet\Control\Class, which
// the instance's "Driver" value names.
namespace korv {

// A value as the registry keeps it: its type and its bytes. Strings are
// UTF-16, little-endian, usually ending in a zero character.
struct RegistryValue {
    std::uint32_t type = 0;
    std::string bytes;
};

inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;

// Read access to the keys below HKEY_LOCAL_MACHINE. Paths are written with
// backslashes, names in UTF-8. On Windows the system's registry; tests fill
// one of their own.
class RegistryView {
public:
    virtual ~RegistryView() = default;
    RegistryView() = default;
    RegistryView(const RegistryView&) = default;
    RegistryView& operator=(const RegistryView&) = default;
    RegistryView(RegistryView&&) = default;
    RegistryView& operator=(RegistryView&&) = default;

    // The names of the keys right below path; none when path is no key.
    virtual std::vector<std::string> subkeys(const std::string& path) const = 0;
    // None when the key or the value does not exist.
    virtual std::optional<RegistryValue> value(const std::string& path, const std::string& name) const = 0;
};

inline constexpr const char* kDeviceInstanceKeys = "SYSTEM\\CurrentControlSet\\Enum";

// The device instance ("FTDIBUS\VID_0403+PID_6001+A50285BIA\0000") to which
// Windows gave portName ("COM3", any letter case), found by looking through
// every instance's Device Parameters; none when no instance has it.
std::optional<std::string> findPortInstance(const RegistryView& registry, std::string_view portName);

// Adds what the instance's keys say: its friendly name, maker, USB
// vendor:product, service, the driver's provider and version, and for an
// FTDI adapter its latency timer. A value of the wrong type or size counts
// as missing.
void addInstanceDetails(const RegistryView& registry, const std::string& instance, PortDetails& details);

// The socket of a device whose location paths are these
// ("PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(1)", as Windows lists them
// from the host controller down): the first, when it runs through the USB
// bus; empty otherwise (an on-board UART's "ACPI(_SB_)#...").
std::string usbLocationPath(const std::vector<std::string>& locationPaths);

// The socket that the registry's stand-in for the device tree gives an
// instance: its key's "LocationPaths" (REG_MULTI_SZ), as usbLocationPath
// takes them. Windows keeps no such value; where the device-setup API lists
// no devices (Wine), tests write it in the instance's key, so that a port
// there has a socket as it has on Windows.
std::string registryLocationPath(const RegistryView& registry, const std::string& instance);

// "0403:6001" of a device id that names its USB ids ("USB\VID_0403&PID_6001",
// "FTDIBUS\VID_0403+PID_6001+A5…"), lower case; empty when it names none.
std::string usbIdOf(std::string_view id);

// A string value's text in UTF-8, up to its first zero character; empty
// when there is no value or it is no string of whole UTF-16 characters.
std::string registryText(const std::optional<RegistryValue>& value);

// The strings of a multi-string value, in order; none when it is no list of
// whole UTF-16 strings.
std::vector<std::string> registryTexts(const std::optional<RegistryValue>& value);

}  // namespace korv
