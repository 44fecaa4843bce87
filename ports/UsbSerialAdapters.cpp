#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "ports/DeviceNode.h"

namespace korv {
namespace {

constexpr std::string_view kUsbEnumerator = "USB\\";
// An interface of a composite device: "USB\VID_2341&PID_8036&MI_00\7&1C2F&0&0000".
constexpr std::string_view kInterfaceTag = "&MI_";
// A CDC-ACM interface's compatible id, which Windows also lists with the protocol after it.
constexpr std::string_view kCdcAcmClass = "USB\\CLASS_02&SUBCLASS_02";
constexpr const char* kDeviceParameters = "\\Device Parameters";

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool isUsb(const DeviceNode& node)
{
    return upper(node.instanceId).starts_with(kUsbEnumerator);
}

bool isInterface(const DeviceNode& node)
{
    return upper(node.instanceId).find(kInterfaceTag) != std::string::npos;
}

bool isCdcAcm(const DeviceNode& node)
{
    return std::any_of(node.compatibleIds.begin(), node.compatibleIds.end(), [](const std::string& id) {
        const std::string name = upper(id);
        return name.starts_with(kCdcAcmClass)
            && (name.size() == kCdcAcmClass.size() || name[kCdcAcmClass.size()] == '&');
    });
}

// "1a86:7523" from the hardware ids, or else from the instance's device part.
std::string usbIdOfNode(const DeviceNode& node)
{
    for (const std::string& id : node.hardwareIds) {
        std::string usbId = usbIdOf(id);
        if (!usbId.empty())
            return usbId;
    }
    return usbIdOf(node.instanceId.substr(0, node.instanceId.rfind('\\')));
}

// A device's serial number is the last part of its instance id; Windows
// makes up one with '&' in it for a device that has none.
std::string serialNumberOf(const DeviceNode& node)
{
    if (isInterface(node))
        return {};
    const std::string serial = node.instanceId.substr(node.instanceId.rfind('\\') + 1);
    return serial.find('&') == std::string::npos ? serial : std::string();
}

AdapterProblem problemOf(unsigned long number)
{
    switch (number) {
    case kProblemFailedInstall:
        return AdapterProblem::NoDriver;
    case kProblemFailedStart:
        return AdapterProblem::DriverCannotStart;
    case kProblemDisabled:
        return AdapterProblem::Disabled;
    default:
        return AdapterProblem::OtherProblem;
    }
}

// The present devices below each instance (upper-cased, as Windows matches
// them), in the order of their instance ids.
using Children = std::map<std::string, std::vector<const DeviceNode*>>;

// The instance and every present device below it, each once, the instance first.
std::vector<const DeviceNode*> withDescendants(const DeviceNode& node, const Children& children)
{
    std::vector<const DeviceNode*> found{&node};
    std::set<std::string> seen{upper(node.instanceId)};
    for (std::size_t next = 0; next < found.size(); ++next) {
        const auto below = children.find(upper(found[next]->instanceId));
        if (below == children.end())
            continue;
        for (const DeviceNode* child : below->second) {
            if (seen.insert(upper(child->instanceId)).second)
                found.push_back(child);
        }
    }
    return found;
}

UsbAdapter adapterOf(const DeviceNode& node, const std::string& usbId, const KnownAdapter& chip,
                     const Children& children, const RegistryView& registry)
{
    PortDetails details;
    addInstanceDetails(registry, node.instanceId, details);
    UsbAdapter adapter;
    adapter.usbId = usbId;
    adapter.chip = chip;
    adapter.manufacturer = details.manufacturer;
    adapter.product = node.description.empty() ? details.friendlyName : node.description;
    adapter.serialNumber = serialNumberOf(node);
    adapter.location = node.instanceId;
    adapter.driver = node.service;
    adapter.driverProvider = details.driverProvider;
    adapter.driverVersion = details.driverVersion;

    // The adapter's port may be a device of its own below it (FTDI's), and
    // that device, rather than the adapter, may be the one without a driver.
    const std::vector<const DeviceNode*> devices = withDescendants(node, children);
    const auto troubled = std::find_if(devices.begin(), devices.end(),
                                       [](const DeviceNode* device) { return device->problem.has_value(); });
    if (troubled != devices.end()) {
        adapter.problem = problemOf(*(*troubled)->problem);
        adapter.problemCode = *(*troubled)->problem;
        adapter.problemText = (*troubled)->problemText;
        return adapter;
    }
    for (const DeviceNode* device : devices) {
        std::string port = registryText(
            registry.value(kDeviceInstanceKeys + ("\\" + device->instanceId) + kDeviceParameters, "PortName"));
        if (!port.empty())
            adapter.ports.push_back(std::move(port));
    }
    return adapter;
}

}  // namespace

std::vector<UsbAdapter> usbSerialAdapters(const DeviceTree& tree, const RegistryView& registry)
{
    std::vector<DeviceNode> nodes = tree.presentDevices();
    std::sort(nodes.begin(), nodes.end(),
              [](const DeviceNode& a, const DeviceNode& b) { return a.instanceId < b.instanceId; });
    Children children;
    for (const DeviceNode& node : nodes) {
        if (!node.parentId.empty())
            children[upper(node.parentId)].push_back(&node);
    }

    // A composite device the table knows is one adapter with its interfaces'
    // ports; only an interface with the CDC-ACM class stands for its device.
    std::map<std::string, KnownAdapter> known;
    for (const DeviceNode& node : nodes) {
        if (!isUsb(node) || isInterface(node))
            continue;
        const std::optional<UsbId> id = parseUsbId(usbIdOfNode(node));
        if (const std::optional<KnownAdapter> chip = id ? knownAdapter(*id) : std::nullopt)
            known.emplace(upper(node.instanceId), *chip);
    }
    std::vector<UsbAdapter> adapters;
    for (const DeviceNode& node : nodes) {
        if (!isUsb(node))
            continue;
        const std::string usbId = usbIdOfNode(node);
        const std::optional<UsbId> id = parseUsbId(usbId);
        if (!id)
            continue;
        if (const auto chip = known.find(upper(node.instanceId)); chip != known.end())
            adapters.push_back(adapterOf(node, usbId, chip->second, children, registry));
        else if (isCdcAcm(node) && !known.contains(upper(node.parentId)))
            adapters.push_back(adapterOf(node, usbId, cdcAcmAdapter(*id), children, registry));
    }
    return adapters;
}

}  // namespace korv
