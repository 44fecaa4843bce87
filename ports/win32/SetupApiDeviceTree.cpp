#include "ports/win32/SetupApiDeviceTree.h"

#include <set>

#include <windows.h>

// Ahead of every header that declares a GUID or a property key, so that
// those used here are defined here.
#include <initguid.h>

#include <cfgmgr32.h>
#include <devguid.h>
#include <devpkey.h>
#include <setupapi.h>

#include "text/win32/WideText.h"

namespace korv {
namespace {

// A device information set, destroyed when it goes.
class DeviceSet {
public:
    explicit DeviceSet(HDEVINFO set) : set_(set) {}
    ~DeviceSet()
    {
        if (set_ != INVALID_HANDLE_VALUE)
            SetupDiDestroyDeviceInfoList(set_);
    }
    DeviceSet(const DeviceSet&) = delete;
    DeviceSet& operator=(const DeviceSet&) = delete;

    HDEVINFO get() const { return set_; }

private:
    HDEVINFO set_;
};

// A device's registry property (SPDRP_...) as the registry would keep it:
// its type and bytes. None when the device has none.
std::optional<RegistryValue> property(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD which)
{
    DWORD type = 0;
    DWORD size = 0;
    SetupDiGetDeviceRegistryPropertyW(set, &device, which, &type, nullptr, 0, &size);
    if (size == 0)
        return std::nullopt;
    std::string bytes(size, '\0');
    // The property may change between the two calls: then it is left out.
    if (!SetupDiGetDeviceRegistryPropertyW(set, &device, which, &type, reinterpret_cast<BYTE*>(bytes.data()), size,
                                           &size))
        return std::nullopt;
    bytes.resize(std::min<std::size_t>(size, bytes.size()));
    return RegistryValue{static_cast<std::uint32_t>(type), std::move(bytes)};
}

std::string deviceId(DEVINST instance)
{
    wchar_t id[MAX_DEVICE_ID_LEN] = {};
    if (CM_Get_Device_IDW(instance, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS)
        return {};
    return utf8FromWide(id);
}

// What the driver reported when the device failed; Windows keeps it from
// Windows 8 on, and earlier ones have no such property.
std::string problemText(HDEVINFO set, SP_DEVINFO_DATA& device)
{
    DEVPROPTYPE type = 0;
    LONG status = 0;
    DWORD size = 0;
    if (!SetupDiGetDevicePropertyW(set, &device, &DEVPKEY_Device_ProblemStatus, &type, reinterpret_cast<BYTE*>(&status),
                                   sizeof status, &size, 0)
        || type != DEVPROP_TYPE_NTSTATUS || size != sizeof status || status == 0)
        return {};
    return deviceStatusText(status);
}

// A message of the table given, without the line break it ends in; empty
// when the table has none of that number.
std::wstring messageText(DWORD source, HMODULE table, DWORD number)
{
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(source | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, table,
                                        number, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (buffer == nullptr)
        return {};
    std::wstring text(buffer, length);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    return text;
}

DeviceNode nodeOf(HDEVINFO set, SP_DEVINFO_DATA& device)
{
    DeviceNode node;
    node.instanceId = deviceId(device.DevInst);
    DEVINST parent = 0;
    if (CM_Get_Parent(&parent, device.DevInst, 0) == CR_SUCCESS)
        node.parentId = deviceId(parent);
    node.hardwareIds = registryTexts(property(set, device, SPDRP_HARDWAREID));
    node.compatibleIds = registryTexts(property(set, device, SPDRP_COMPATIBLEIDS));
    node.description = registryText(property(set, device, SPDRP_DEVICEDESC));
    node.service = registryText(property(set, device, SPDRP_SERVICE));
    ULONG status = 0;
    ULONG problem = 0;
    if (CM_Get_DevNode_Status(&status, &problem, device.DevInst, 0) == CR_SUCCESS && (status & DN_HAS_PROBLEM) != 0) {
        node.problem = problem;
        node.problemText = problemText(set, device);
    }
    return node;
}

// Adds the set's devices that are not in nodes yet.
void addDevices(const DeviceSet& set, std::set<std::string>& seen, std::vector<DeviceNode>& nodes)
{
    if (set.get() == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set.get(), index, &device); ++index) {
        DeviceNode node = nodeOf(set.get(), device);
        if (!node.instanceId.empty() && seen.insert(node.instanceId).second)
            nodes.push_back(std::move(node));
    }
}

}  // namespace

std::vector<DeviceNode> SetupApiDeviceTree::presentDevices() const
{
    std::vector<DeviceNode> nodes;
    std::set<std::string> seen;
    addDevices(DeviceSet(SetupDiGetClassDevsW(nullptr, L"USB", nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT)), seen,
               nodes);
    addDevices(DeviceSet(SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT)), seen, nodes);
    return nodes;
}

std::string deviceLocationPath(const std::string& instanceId)
{
    // Far more than the levels between a port and its USB device.
    constexpr int kMaxLevels = 8;
    const DeviceSet set(SetupDiCreateDeviceInfoList(nullptr, nullptr));
    if (set.get() == INVALID_HANDLE_VALUE)
        return {};
    std::wstring id = wideFromUtf8(instanceId);
    for (int level = 0; level < kMaxLevels && !id.empty(); ++level) {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!SetupDiOpenDeviceInfoW(set.get(), id.c_str(), nullptr, 0, &device))
            return {};
        const std::vector<std::string> paths = registryTexts(property(set.get(), device, SPDRP_LOCATION_PATHS));
        if (!paths.empty())
            return usbLocationPath(paths);
        DEVINST parent = 0;
        if (CM_Get_Parent(&parent, device.DevInst, 0) != CR_SUCCESS)
            return {};
        id = wideFromUtf8(deviceId(parent));
    }
    return {};
}

std::string deviceStatusText(long status)
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || status == 0)
        return {};
    std::wstring text = messageText(FORMAT_MESSAGE_FROM_HMODULE, ntdll, static_cast<DWORD>(status));
    if (text.empty()) {
        // A status ntdll has no words for (Wine's has none at all) may
        // stand for a Win32 error, which has.
        using ToError = ULONG(WINAPI*)(LONG);
        const auto toError
            = reinterpret_cast<ToError>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlNtStatusToDosError")));
        const ULONG error = toError == nullptr ? ERROR_MR_MID_NOT_FOUND : toError(status);
        if (error != ERROR_MR_MID_NOT_FOUND && error != ERROR_SUCCESS)
            text = messageText(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error);
    }
    return utf8FromWide(text);
}

}  // namespace korv
