#include "ports/RegistryPortDetails.h"

#include <algorithm>
#include <cctype>

#include "text/Encodings.h"

namespace korv {
namespace {

constexpr const char* kDriverKeys = "SYSTEM\\CurrentControlSet\\Control\\Class";
constexpr const char* kDeviceParameters = "Device Parameters";
// FTDI's driver: the bus service of the USB device, which enumerates the
// port's own instance, and the port service; and FTDI's USB vendor id.
constexpr std::string_view kFtdiBus = "FTDIBUS";
constexpr std::string_view kFtdiPort = "FTDISER";
constexpr std::string_view kFtdiVendor = "0403:";
constexpr std::size_t kDwordSize = 4;

// The UTF-16 units of bytes, little-endian; none when the size is odd.
std::optional<std::u16string> littleEndianUnits(const std::string& bytes)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    std::u16string units;
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i])
                                              | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return units;
}

std::optional<std::uint32_t> dwordOf(const std::optional<RegistryValue>& value)
{
    if (!value || value->type != kRegDword || value->bytes.size() != kDwordSize)
        return std::nullopt;
    std::uint32_t number = 0;
    for (std::size_t i = kDwordSize; i-- > 0;)
        number = (number << 8) | static_cast<unsigned char>(value->bytes[i]);
    return number;
}

bool equalNoCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
}

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The four hex digits after tag ("VID_") in a device id, lower case.
std::string hexAfter(std::string_view id, std::string_view tag)
{
    const std::size_t at = upper(id).find(tag);
    if (at == std::string::npos || at + tag.size() + 4 > id.size())
        return {};
    std::string digits;
    for (const char c : id.substr(at + tag.size(), 4)) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
        digits.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return digits;
}

// A driver's own strings are often kept as "@oem7.inf,%ftdi%;FTDI", an
// indirect string. No file it names is read here, so what is shown is what
// Windows falls back on: the default text after the first semicolon, the
// whole rest, semicolons and all. Other strings are shown as they are.
std::string shownText(std::string text)
{
    if (!text.empty() && text.front() == '@') {
        const std::size_t semicolon = text.find(';');
        return semicolon == std::string::npos ? std::string() : text.substr(semicolon + 1);
    }
    return text;
}

// path\name
std::string below(std::string path, const std::string& name)
{
    path += '\\';
    path += name;
    return path;
}

}  // namespace

std::string usbIdOf(std::string_view id)
{
    const std::string vendor = hexAfter(id, "VID_");
    const std::string product = hexAfter(id, "PID_");
    return vendor.empty() || product.empty() ? std::string() : vendor + ":" + product;
}

std::string registryText(const std::optional<RegistryValue>& value)
{
    if (!value || value->type != kRegSz)
        return {};
    const std::optional<std::u16string> units = littleEndianUnits(value->bytes);
    if (!units)
        return {};
    const std::u16string_view text(*units);
    return utf16ToUtf8(text.substr(0, std::min(text.find(u'\0'), text.size())));
}

std::vector<std::string> registryTexts(const std::optional<RegistryValue>& value)
{
    if (!value || value->type != kRegMultiSz)
        return {};
    const std::optional<std::u16string> units = littleEndianUnits(value->bytes);
    if (!units)
        return {};
    std::vector<std::string> texts;
    std::u16string_view rest = *units;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find(u'\0'), rest.size());
        if (end == 0)
            break;  // the empty string that ends the list
        texts.push_back(utf16ToUtf8(rest.substr(0, end)));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return texts;
}

std::string usbLocationPath(const std::vector<std::string>& locationPaths)
{
    if (locationPaths.empty() || locationPaths.front().find("#USB(") == std::string::npos)
        return {};
    return locationPaths.front();
}

std::string registryLocationPath(const RegistryView& registry, const std::string& instance)
{
    return usbLocationPath(registryTexts(registry.value(below(kDeviceInstanceKeys, instance), "LocationPaths")));
}

std::optional<std::string> findPortInstance(const RegistryView& registry, std::string_view portName)
{
    const std::string root = kDeviceInstanceKeys;
    for (const std::string& enumerator : registry.subkeys(root)) {
        for (const std::string& device : registry.subkeys(below(root, enumerator))) {
            const std::string deviceKey = below(enumerator, device);
            for (const std::string& instance : registry.subkeys(below(root, deviceKey))) {
                const std::string key = below(deviceKey, instance);
                if (equalNoCase(registryText(registry.value(below(below(root, key), kDeviceParameters), "PortName")),
                                portName))
                    return key;
            }
        }
    }
    return std::nullopt;
}

void addInstanceDetails(const RegistryView& registry, const std::string& instance, PortDetails& details)
{
    const std::string key = below(kDeviceInstanceKeys, instance);
    details.friendlyName = registryText(registry.value(key, "FriendlyName"));
    details.manufacturer = shownText(registryText(registry.value(key, "Mfg")));
    details.driver = registryText(registry.value(key, "Service"));
    for (const std::string& id : registryTexts(registry.value(key, "HardwareID"))) {
        details.usbId = usbIdOf(id);
        if (!details.usbId.empty())
            break;
    }
    if (details.usbId.empty())
        details.usbId = usbIdOf(instance.substr(0, instance.rfind('\\')));

    // "{4d36e978-e325-11ce-bfc1-08002be10318}\0003": the driver's key below the Class keys.
    const std::string driverKey = registryText(registry.value(key, "Driver"));
    if (!driverKey.empty()) {
        const std::string path = below(kDriverKeys, driverKey);
        details.driverProvider = shownText(registryText(registry.value(path, "ProviderName")));
        details.driverVersion = registryText(registry.value(path, "DriverVersion"));
    }

    const std::string_view enumerator = std::string_view(instance).substr(0, instance.find('\\'));
    if (equalNoCase(enumerator, kFtdiBus) || equalNoCase(details.driver, kFtdiBus)
        || equalNoCase(details.driver, kFtdiPort) || details.usbId.starts_with(kFtdiVendor)) {
        LatencyTimer timer;
        const std::optional<RegistryValue> value = registry.value(below(key, kDeviceParameters), "LatencyTimer");
        if (const std::optional<std::uint32_t> ms = dwordOf(value))
            timer.milliseconds = latencyTimerOf(*ms);
        details.latencyTimer = timer;
    }
}

}  // namespace korv
