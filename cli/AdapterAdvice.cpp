/*
 * Turns what was found about a USB serial adapter into one line of advice, or none when it reports
 * no problem and has a port. adapterAdvice picks the text by the adapter's problem and by the
 * system asked about. It hands the longer cases to helpers in the unnamed namespace, which use
 * neededDriver to look up the driver the recognised chip needs, and most advice ends with the
 * replug step. modemManagerAdvice does the same for a listed port that ModemManager holds open,
 * giving a udev rule when the port's USB id has the form vendor:product.
 */
#include "cli/AdapterAdvice.h"

#include "cli/Reasons.h"

namespace korv::cli {
namespace {

// Always appended after a comma, which is why it starts in lower case.
constexpr const char* kReplug = "then unplug the adapter and plug it in again";

// The daemon for braille displays claims every CH340 and CP210x adapter,
// since some displays are built on those chips.
constexpr const char* kBrailleDaemon = "brltty";

// Gives e.g. "minicom (pid 812)"; a holder with no command reads "a process (pid 812)".
std::string holderName(const PortHolder& holder)
{
    return (holder.command.empty() ? std::string("a process") : holder.command) + " (pid " + std::to_string(holder.pid)
        + ")";
}

// A holder matches only when its whole command equals the daemon's name, not a prefix of it.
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
    // Checked first: this daemon needs its units masked rather than a program closed.
    if (heldByBrailleDaemon(adapter))
        return "no port: the braille display daemon brltty holds it through usbfs, as it takes every CH340 and "
               "CP210x adapter; where no braille display is used, stop it taking adapters for good: sudo systemctl "
               "mask brltty-udev.service brltty.service (or remove the package brltty), "
            + std::string(kReplug);
    // With no holder known there are no names to join, so the text points to a listing run as root
    // instead.
    if (adapter.holders.empty())
        return "no port: a program holds it through usbfs, which keeps the serial driver away (which program shows "
               "to root only: sudo korvantemis-flash --list); close that program, "
            + std::string(kReplug);
    std::string names;
    // Joins every holder with commas, e.g. "a (pid 1), b (pid 2)".
    for (const PortHolder& holder : adapter.holders)
        names += (names.empty() ? "" : ", ") + holderName(holder);
    return "no port: " + names + " holds it through usbfs, which keeps the serial driver away; close that program, "
        + kReplug;
}

std::string linuxNoDriverAdvice(const UsbAdapter& adapter)
{
    // Empty when the chip is not recognised: no module can be named, so the advice stops at the
    // finding.
    const std::string driver = neededDriver(adapter, AdviceSystem::Linux);
    if (driver.empty())
        return "no port: no driver has taken it";
    return "no port: no driver has taken it; the kernel driver " + driver + " makes a port of it: sudo modprobe "
        + driver + " (where there is no such module, install the distribution's package of extra kernel modules), "
        + kReplug;
}

std::string windowsNoDriverAdvice(const UsbAdapter& adapter)
{
    const std::string driver = neededDriver(adapter, AdviceSystem::Windows);
    // With an unrecognised chip the text falls back to the maker's driver instead of naming one.
    return "no port: Windows has no driver for it (Device Manager: code 28); install "
        + (driver.empty() ? std::string("its maker's driver") : "the " + driver) + ", " + kReplug;
}

// Describes the installed driver by provider and version: provider P and version 3.8 give "P 3.8",
// version alone gives "version 3.8". Only when both are empty does the driver's name stand in, and
// with nothing at all the text is just "its driver".
std::string driverText(const UsbAdapter& adapter)
{
    std::string text = adapter.driverProvider;
    if (!adapter.driverVersion.empty())
        text += (text.empty() ? "version " : " ") + adapter.driverVersion;
    if (text.empty())
        text = adapter.driver;
    return text.empty() ? std::string("its driver") : "its driver (" + text + ")";
}

std::string cannotStartAdvice(const UsbAdapter& adapter)
{
    std::string text = "no port: " + driverText(adapter) + " cannot start it (Device Manager: code 10)";
    // A chip whose Linux driver is pl2303 gets advice about older driver versions in place of the
    // generic reinstall step, and no replug.
    if (adapter.chip && adapter.chip->linuxDriver == "pl2303")
        return text
            + "; Prolific's newer drivers refuse the older PL2303 chips (PL2303HXA, PL2303X): install an "
              "older version of the driver that still takes them, or use an adapter with another chip";
    return text + "; install the driver again or another version of it, " + kReplug;
}

std::string otherProblemAdvice(const UsbAdapter& adapter)
{
    // Any other problem code is shown as a number, followed by the system's own text when there is
    // one.
    std::string text = "no port: Windows reports problem code " + std::to_string(adapter.problemCode);
    if (!adapter.problemText.empty())
        text += " (" + adapter.problemText + ")";
    return text + "; Device Manager shows the adapter with it";
}

}  // namespace

std::string chipName(const UsbAdapter& adapter)
{
    // An empty string when the chip was not recognised.
    return adapter.chip ? std::string(adapter.chip->chip) : std::string();
}

std::string neededDriver(const UsbAdapter& adapter, AdviceSystem system)
{
    if (!adapter.chip)
        return {};
    // Empty when no chip is known, so callers test the result for empty rather than checking the
    // chip.
    return std::string(system == AdviceSystem::Linux ? adapter.chip->linuxDriver : adapter.chip->windowsDriver);
}

std::optional<std::string> adapterAdvice(const UsbAdapter& adapter, AdviceSystem system)
{
    switch (adapter.problem) {
    case AdapterProblem::None:
        // A port with no problem needs no advice; no port although a driver took the adapter gets
        // a replug hint only.
        if (!adapter.ports.empty())
            return std::nullopt;
        return "no port, although " + (adapter.driver.empty() ? std::string("its driver") : adapter.driver)
            + " has taken it; unplug the adapter and plug it in again";
    case AdapterProblem::NoDriver:
        // Any system other than Linux gets the Windows text.
        return system == AdviceSystem::Linux ? linuxNoDriverAdvice(adapter) : windowsNoDriverAdvice(adapter);
    case AdapterProblem::HeldThroughUsbfs:
        return usbfsAdvice(adapter);
    case AdapterProblem::OtherDriver: {
        // The Linux driver is looked up whatever system was passed, as this advice consists of
        // modprobe commands.
        const std::string driver = neededDriver(adapter, AdviceSystem::Linux);
        return "no port: the driver " + adapter.driver + " has taken it instead of " + driver
            + "; unload that driver (sudo modprobe -r " + adapter.driver + ") and load " + driver + " (sudo modprobe "
            + driver + "), " + kReplug;
    }
    case AdapterProblem::DriverCannotStart:
        return cannotStartAdvice(adapter);
    case AdapterProblem::Disabled:
        return std::string("no port: it is disabled (Device Manager: code 22); enable it: Device Manager \u2192 the "
                           "adapter \u2192 Enable device");
    case AdapterProblem::OtherProblem:
        return otherProblemAdvice(adapter);
    }
    // Reached only for a problem value outside the cases above.
    return std::nullopt;
}

std::optional<std::string> modemManagerAdvice(const ListedPort& port)
{
    // Ports that ModemManager does not hold get no advice.
    if (!heldByModemManager(port.holders))
        return std::nullopt;
    std::string text = "ModemManager has the port open to look for a modem on it, and the device may take what it "
                       "sends for an update; ";
    const std::string& id = port.details.usbId;
    // The rule needs an id shaped "abcd:0123", split into vendor "abcd" and product "0123"; any
    // other shape falls back to stopping the service during the update.
    if (id.size() != 9 || id[4] != ':')
        return text + "stop it while updating: sudo systemctl stop ModemManager";
    return text + "keep it away from this adapter for good with a line in /etc/udev/rules.d/99-korvantemis.rules: "
        + "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"" + id.substr(0, 4) + "\", ATTRS{idProduct}==\"" + id.substr(5)
        + "\", ENV{ID_MM_DEVICE_IGNORE}=\"1\", then sudo udevadm control --reload and plug the adapter in again";
}

}  // namespace korv::cli
