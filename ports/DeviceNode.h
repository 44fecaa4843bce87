#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ports/RegistryPortDetails.h"
#include "ports/UsbAdapter.h"

namespace korv {

// A present device as Windows' configuration manager lists it. The
// initialisers let a test write {.instanceId = ..., .service = ...}.
struct DeviceNode {
    std::string instanceId{};                  // "USB\VID_1A86&PID_7523\5&2A3B7C&0&2"
    std::string parentId{};                    // the instance it hangs from: a port's adapter, an interface's device
    std::vector<std::string> hardwareIds{};    // "USB\VID_1A86&PID_7523&REV_0264", "USB\VID_1A86&PID_7523"
    std::vector<std::string> compatibleIds{};  // "USB\Class_02&SubClass_02&Prot_01", ...
    std::string description{};                 // Device Manager's name for it
    std::string service{};                     // the bound driver's service, empty for none
    std::optional<unsigned long> problem{};    // Device Manager's problem number; none when it has none
    std::string problemText{};                 // Windows' own words for the problem, when it has them

    friend bool operator==(const DeviceNode&, const DeviceNode&) = default;
};

// The configuration manager's present devices; Windows' own on Windows,
// a stand-in in tests.
class DeviceTree {
public:
    virtual ~DeviceTree() = default;
    DeviceTree() = default;
    DeviceTree(const DeviceTree&) = default;
    DeviceTree& operator=(const DeviceTree&) = default;
    DeviceTree(DeviceTree&&) = default;
    DeviceTree& operator=(DeviceTree&&) = default;

    virtual std::vector<DeviceNode> presentDevices() const = 0;
};

// Device Manager's problem numbers the listing explains in its own words.
inline constexpr unsigned long kProblemFailedStart = 10;    // CM_PROB_FAILED_START
inline constexpr unsigned long kProblemDisabled = 22;       // CM_PROB_DISABLED
inline constexpr unsigned long kProblemFailedInstall = 28;  // CM_PROB_FAILED_INSTALL

// The USB serial adapters among the devices: those whose USB ids the table
// of known chips holds, and those with a CDC-ACM interface; with the
// installed driver's maker and version from the registry, and each port
// that the registry gives them.
std::vector<UsbAdapter> usbSerialAdapters(const DeviceTree& tree, const RegistryView& registry);

}  // namespace korv
