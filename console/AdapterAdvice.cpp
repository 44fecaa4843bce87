#include "console/AdapterAdvice.h"

#include "console/Reasons.h"
#include "lang/Translate.h"

namespace korv::console {

using listing::ListedPort;
namespace {

using lang::fill;
using lang::tr;

// The daemon for braille displays claims every CH340 and CP210x adapter,
// since some displays are built on those chips.
constexpr const char* kBrailleDaemon = "brltty";

bool heldByBrailleDaemon(const UsbAdapter& adapter)
{
    for (const PortHolder& holder : adapter.holders) {
        if (holder.command == kBrailleDaemon)
            return true;
    }
    return false;
}

std::string usbfsAdvice(const UsbAdapter& adapter)
{
    if (heldByBrailleDaemon(adapter))
        return fill(tr("no port: the braille display daemon %1 holds it through usbfs, as it takes every CH340 and "
                       "CP210x adapter; where no braille display is used, stop it taking adapters for good: %2 (or "
                       "remove the package %1), then unplug the adapter and plug it in again"),
                    {kBrailleDaemon, "sudo systemctl mask brltty-udev.service brltty.service"});
    if (adapter.holders.empty())
        return fill(tr("no port: a program holds it through usbfs, which keeps the serial driver away (which program "
                       "shows to root only: %1); close that program, then unplug the adapter and plug it in again"),
                    {"sudo korvantemis-flash --list"});
    return fill(tr("no port: %1 holds it through usbfs, which keeps the serial driver away; close that program, then "
                   "unplug the adapter and plug it in again"),
                {holderNames(adapter.holders)});
}

std::string linuxNoDriverAdvice(const UsbAdapter& adapter)
{
    const std::string driver = neededDriver(adapter, AdviceSystem::Linux);
    if (driver.empty())
        return tr("no port: no driver has taken it");
    return fill(tr("no port: no driver has taken it; the kernel driver %1 makes a port of it: %2 (where there is no "
                   "such module, install the distribution's package of extra kernel modules), then unplug the "
                   "adapter and plug it in again"),
                {driver, "sudo modprobe " + driver});
}

std::string windowsNoDriverAdvice(const UsbAdapter& adapter)
{
    const std::string driver = neededDriver(adapter, AdviceSystem::Windows);
    if (driver.empty())
        return tr("no port: Windows has no driver for it (Device Manager: code 28); install its maker's driver, then "
                  "unplug the adapter and plug it in again");
    return fill(tr("no port: Windows has no driver for it (Device Manager: code 28); install the %1, then unplug the "
                   "adapter and plug it in again"),
                {driver});
}

// What is known of the installed driver: its maker and version, or its name.
std::string installedDriver(const UsbAdapter& adapter)
{
    if (adapter.driverProvider.empty())
        return adapter.driverVersion.empty() ? adapter.driver : fill(tr("version %1"), {adapter.driverVersion});
    return adapter.driverVersion.empty() ? adapter.driverProvider
                                         : adapter.driverProvider + " " + adapter.driverVersion;
}

std::string cannotStartAdvice(const UsbAdapter& adapter)
{
    const std::string remedy = adapter.chip && adapter.chip->linuxDriver == "pl2303"
        ? tr("Prolific's newer drivers refuse the older PL2303 chips (PL2303HXA, PL2303X): install an older version "
             "of the driver that still takes them, or use an adapter with another chip")
        : tr("install the driver again or another version of it, then unplug the adapter and plug it in again");
    const std::string driver = installedDriver(adapter);
    if (driver.empty())
        return fill(tr("no port: its driver cannot start it (Device Manager: code 10); %1"), {remedy});
    return fill(tr("no port: its driver (%1) cannot start it (Device Manager: code 10); %2"), {driver, remedy});
}

std::string otherProblemAdvice(const UsbAdapter& adapter)
{
    const std::string code = std::to_string(adapter.problemCode);
    if (adapter.problemText.empty())
        return fill(tr("no port: Windows reports problem code %1; Device Manager shows the adapter with it"), {code});
    return fill(tr("no port: Windows reports problem code %1 (%2); Device Manager shows the adapter with it"),
                {code, adapter.problemText});
}

}  // namespace

std::string chipName(const UsbAdapter& adapter)
{
    return adapter.chip ? std::string(adapter.chip->chip) : std::string();
}

std::string neededDriver(const UsbAdapter& adapter, AdviceSystem system)
{
    if (!adapter.chip)
        return {};
    return std::string(system == AdviceSystem::Linux ? adapter.chip->linuxDriver : adapter.chip->windowsDriver);
}

std::optional<std::string> adapterAdvice(const UsbAdapter& adapter, AdviceSystem system)
{
    switch (adapter.problem) {
    case AdapterProblem::None:
        if (!adapter.ports.empty())
            return std::nullopt;
        if (adapter.driver.empty())
            return tr("no port, although its driver has taken it; unplug the adapter and plug it in again");
        return fill(tr("no port, although %1 has taken it; unplug the adapter and plug it in again"), {adapter.driver});
    case AdapterProblem::NoDriver:
        return system == AdviceSystem::Linux ? linuxNoDriverAdvice(adapter) : windowsNoDriverAdvice(adapter);
    case AdapterProblem::HeldThroughUsbfs:
        return usbfsAdvice(adapter);
    case AdapterProblem::OtherDriver: {
        const std::string driver = neededDriver(adapter, AdviceSystem::Linux);
        return fill(tr("no port: the driver %1 has taken it instead of %2; unload that driver (%3) and load %2 (%4), "
                       "then unplug the adapter and plug it in again"),
                    {adapter.driver, driver, "sudo modprobe -r " + adapter.driver, "sudo modprobe " + driver});
    }
    case AdapterProblem::DriverCannotStart:
        return cannotStartAdvice(adapter);
    case AdapterProblem::Disabled:
        return std::string(tr("no port: it is disabled (Device Manager: code 22); enable it: Device Manager \u2192 "
                              "the adapter \u2192 Enable device"));
    case AdapterProblem::OtherProblem:
        return otherProblemAdvice(adapter);
    }
    return std::nullopt;
}

std::optional<std::string> modemManagerAdvice(const ListedPort& port)
{
    if (!heldByModemManager(port.holders))
        return std::nullopt;
    const std::string& id = port.details.usbId;
    if (id.size() != 9 || id[4] != ':')
        return fill(tr("ModemManager has the port open to look for a modem on it, and the device may take what it "
                       "sends for an update; stop it while updating: %1"),
                    {"sudo systemctl stop ModemManager"});
    const std::string rule = "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"" + id.substr(0, 4) + "\", ATTRS{idProduct}==\""
        + id.substr(5) + "\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"";
    return fill(tr("ModemManager has the port open to look for a modem on it, and the device may take what it sends "
                   "for an update; keep it away from this adapter for good with a line in %1: %2, then %3 and plug "
                   "the adapter in again"),
                {"/etc/udev/rules.d/99-korvantemis.rules", rule, "sudo udevadm control --reload"});
}

}  // namespace korv::console
