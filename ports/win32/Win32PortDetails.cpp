#include "ports/PortDetails.h"

#include <map>
#include <optional>
#include <windows.h>
// After windows.h, and in this order: the class GUIDs are defined here.
#include <cfgmgr32.h>
#include <devguid.h>
#include <initguid.h>
#include <setupapi.h>

#include "ports/PortSocket.h"
#include "ports/RegistryPortDetails.h"
#include "ports/win32/SetupApiDeviceTree.h"
#include "ports/win32/SystemRegistry.h"
#include "text/win32/WideText.h"

namespace korv {
namespace {

// "COM7" of "\\.\COM7".
std::wstring portNameOfPath(const std::string& devicePath)
{
    const std::size_t slash = devicePath.find_last_of('\\');
    const std::string name = slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
    return std::wstring(name.begin(), name.end());
}

// The port name the device was given ("COM7"), from its own registry key.
std::wstring assignedPortName(HDEVINFO set, SP_DEVINFO_DATA& device)
{
    const HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE)
        return {};
    wchar_t name[64] = {};
    DWORD size = sizeof name - sizeof name[0];
    DWORD type = 0;
    const bool read
        = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return read && type == REG_SZ ? std::wstring(name) : std::wstring();
}

// Where the device-setup API lists ports, the present device that has
// portName ("USB\VID_2341&PID_0043\85735313"); it alone counts, since the
// registry also keeps devices unplugged long ago. Where it lists none
// (Wine), the registry is searched instead.
std::optional<std::string> portInstance(const std::wstring& portName, const RegistryView& registry)
{
    const HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return findPortInstance(registry, utf8FromWide(portName));
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    DWORD index = 0;
    std::optional<std::string> found;
    for (; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
        if (_wcsicmp(assignedPortName(set, device).c_str(), portName.c_str()) != 0)
            continue;
        wchar_t id[MAX_DEVICE_ID_LEN] = {};
        if (SetupDiGetDeviceInstanceIdW(set, &device, id, MAX_DEVICE_ID_LEN, nullptr))
            found = utf8FromWide(id);
        break;
    }
    SetupDiDestroyDeviceInfoList(set);
    if (index == 0)
        return findPortInstance(registry, utf8FromWide(portName));
    return found;
}

// Where the device-setup API gives no location path (Wine lists no
// devices), the registry's stand-in may.
std::string socketOf(const std::string& instance, const RegistryView& registry)
{
    std::string path = deviceLocationPath(instance);
    return path.empty() ? registryLocationPath(registry, instance) : path;
}

}  // namespace

std::string portSocket(const std::string& devicePath, const SystemRoot&)
{
    const SystemRegistry registry;
    const std::optional<std::string> instance = portInstance(portNameOfPath(devicePath), registry);
    return instance ? socketOf(*instance, registry) : std::string();
}

PortDetails describePort(const std::string& devicePath, const SystemRoot&)
{
    PortDetails details;
    const std::wstring portName = portNameOfPath(devicePath);
    // The device object behind the name ("\Device\Serial0"): its last part
    // stands where Linux gives the kernel's name.
    wchar_t target[512] = {};
    if (QueryDosDeviceW(portName.c_str(), target, sizeof target / sizeof target[0]) != 0) {
        const std::wstring object(target);
        details.kernelName = utf8FromWide(object.substr(object.find_last_of(L'\\') + 1));
    }
    const SystemRegistry registry;
    if (const std::optional<std::string> instance = portInstance(portName, registry)) {
        addInstanceDetails(registry, *instance, details);
        details.socket = socketOf(*instance, registry);
    }
    return details;
}

// Windows does not say which process holds a serial port open.
std::vector<PortHolder> findPortHolders(const std::string&, const SystemRoot&)
{
    return {};
}

std::map<std::string, std::vector<PortHolder>> findPortHolders(const std::vector<std::string>&, const SystemRoot&)
{
    return {};
}

// Windows tells no holders of a port.
std::vector<PortHolder> otherPortHolders(const std::string&)
{
    return {};
}

// Serial ports have no owning group on Windows.
std::string deviceGroup(const std::string&, const SystemRoot&)
{
    return {};
}

bool inDeviceGroup(const std::string&, const SystemRoot&)
{
    return false;
}

// Windows says why a port cannot be opened only when it is opened.
bool userMayOpen(const std::string&, const SystemRoot&)
{
    return true;
}

}  // namespace korv
