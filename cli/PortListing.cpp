/*
 * Builds the report behind --list. listPorts walks the port map in listing order and gives each
 * port a state: on this machine by probing the device, and for a copied system root by looking at
 * which processes there hold the file and whether the user may open it. It also records holders
 * and the device group, then gathers the USB adapters on the bus. listingText lays each port out
 * as a padded name, path and state line, followed by indented detail lines built by the helpers
 * below; a helper returns an empty string when it has nothing to say, and that line is skipped.
 * Adapters for which adapterAdvice has something to say are listed after the ports.
 */
#include "cli/PortListing.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unistd.h>

#include "cli/AdapterAdvice.h"
#include "cli/Reasons.h"
#include "lang/Translate.h"
#include "serial/PortName.h"
#include "update/Protocol.h"

namespace korv::cli {
namespace {

using lang::fill;
using lang::tr;

constexpr std::size_t kNameWidth = 7;  // "COM255" and a space
// Turns the block count times the timer's milliseconds into seconds in latencyWarning.
constexpr double kMsPerSecond = 1000.0;

// Maps the probe result to the state column. Busy names the holders when they are known,
// AccessDenied carries the group hint, and any other error becomes "unavailable".
std::string stateText(const ListedPort& port)
{
    switch (port.state) {
    case SerialError::None:
        return lang::trc("listed port", "free");
    case SerialError::Busy: {
        const std::string held = holdersText(port.holders);
        // holdersText is empty when there are no holders, so a busy port whose holders could not
        // be found shows the bare word.
        return held.empty() ? std::string(lang::trc("listed port", "busy")) : fill(tr("busy, %1"), {held});
    }
    case SerialError::AccessDenied:
        return fill(tr("not permitted: %1"), {groupHint(port.group)});
    case SerialError::NotFound:
        return lang::trc("listed port", "missing");
    case SerialError::NotATerminal:
        return tr("not a serial port");
    default:
        return lang::trc("listed port", "unavailable");
    }
}

// One decimal, then the translated unit: 3.84 becomes "3.8" and then "3.8 s".
std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);  // NOLINT(cert-err33-c): fits: at most 129.5
    return fill(tr("%1 s"), {text});
}

// "0403:6001 FTDI FT232R USB UART, serial A50285BI (ftdi_sio)"
std::string whatItIs(const PortDetails& d)
{
    std::string text;
    // Skips empty parts and puts a single space between the parts present, so a missing field
    // leaves no double space.
    const auto add = [&](const std::string& part) {
        if (part.empty())
            return;
        if (!text.empty())
            text += ' ';
        text += part;
    };
    add(d.usbId);
    add(d.manufacturer);
    add(d.product);
    add(d.friendlyName);
    // The serial number follows a comma rather than a space, and has no comma when it is the only
    // part.
    if (!d.serialNumber.empty())
        text += (text.empty() ? "" : ", ") + fill(tr("serial %1"), {d.serialNumber});
    if (!d.driver.empty())
        add("(" + d.driver + ")");
    return text;
}

// "driver FTDI, version 2.12.36.4": the installed driver's maker and version.
std::string driverText(const PortDetails& d)
{
    // Four cases. With neither provider nor version the result is empty and the line is dropped;
    // otherwise the wording depends on which of the two is known.
    if (d.driverVersion.empty())
        return d.driverProvider.empty() ? std::string() : fill(tr("driver %1"), {d.driverProvider});
    if (d.driverProvider.empty())
        return fill(tr("driver version %1"), {d.driverVersion});
    return fill(tr("driver %1, version %2"), {d.driverProvider, d.driverVersion});
}

// The timer as information, when it costs nothing or is unknown.
std::string latencyText(const std::string& port, const PortDetails& d)
{
    // With no timer information at all there is no line.
    if (!d.latencyTimer)
        return {};
    // A slow timer's warning takes the place of the plain timer line.
    if (const std::optional<std::string> warning = latencyWarning(port, d))
        return fill(tr("warning: %1"), {*warning});
    const LatencyTimer& timer = *d.latencyTimer;
    // The timer exists but its value could not be read.
    if (!timer.milliseconds)
        return timer.loweredWhileOpen
            ? tr("latency timer unknown, lowered to 1 ms while the flasher or the window uses the port")
            : tr("latency timer unknown");
    const std::string ms = std::to_string(*timer.milliseconds);
    return timer.loweredWhileOpen
        ? fill(tr("latency timer %1 ms, lowered to 1 ms while the flasher or the window uses the port"), {ms})
        : fill(tr("latency timer %1 ms"), {ms});
}

// "1a86:7523 QinHeng Electronics USB Serial, chip CH340, plugged in at USB 1-1.2"
std::string adapterHeading(const UsbAdapter& adapter)
{
    // The USB id, manufacturer and product, space-separated. Generic words are used when all three
    // are empty; chip and location are appended after that.
    std::string text = adapter.usbId;
    for (const std::string* part : {&adapter.manufacturer, &adapter.product}) {
        if (!part->empty())
            text += (text.empty() ? "" : " ") + *part;
    }
    if (text.empty())
        text = tr("a USB serial adapter");
    if (const std::string chip = chipName(adapter); !chip.empty())
        text = fill(tr("%1, chip %2"), {text, chip});
    if (!adapter.location.empty())
        text = fill(kThisSystem == AdviceSystem::Linux ? tr("%1, plugged in at USB %2") : tr("%1, device %2"),
                    {text, adapter.location});
    return text;
}

// Pads with spaces up to width and never shortens, so a longer text keeps its full length.
std::string padded(std::string text, std::size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

}  // namespace

std::vector<PortHolder> otherHolders(const std::string& path)
{
    std::vector<PortHolder> holders = findPortHolders(path);
    // Drops entries with this process's own pid, so the flasher never lists itself as holding the
    // port.
    std::erase_if(holders, [](const PortHolder& h) { return h.pid == getpid(); });
    return holders;
}

Listing listPorts(const PortMap& ports, const SystemRoot& root)
{
    Listing listing;
    // Resolved inside root, so describePort reads the copy's tty directory when root is a copy.
    const std::string sysfsTty = root.file("/sys/class/tty");
    std::map<std::string, std::vector<PortHolder>> copyHolders;
    // For a copy, holders of every port are looked up in one call before the loop, keyed by
    // machine path, which is the key the loop then searches with.
    if (root.isCopy()) {
        std::vector<std::string> paths;
        for (const auto& [number, file] : ports.inListingOrder())
            paths.push_back(root.machinePath(file));
        copyHolders = findPortHolders(paths, root);
    }
    for (const auto& [number, file] : ports.inListingOrder()) {
        // Starts as free with no holders and no group; the steps below only ever move it away from
        // free.
        ListedPort port{
            portNameOf(number), root.machinePath(file), describePort(file, sysfsTty), SerialError::None, {}, {}};
        if (root.isCopy()) {
            // A copy's files are no devices: what they say stands for the probe.
            if (const auto held = copyHolders.find(port.path); held != copyHolders.end())
                port.holders = held->second;
            // A held port counts as busy even when its permissions would also refuse the user.
            if (!port.holders.empty())
                port.state = SerialError::Busy;
            else if (!userMayOpen(port.path, root))
                port.state = SerialError::AccessDenied;
        } else {
            // On a live machine only a busy port has its holders looked up.
            port.state = probeSerialDevice(file);
            if (port.state == SerialError::Busy)
                port.holders = otherHolders(file);
        }
        // The group is fetched for a refused port in both branches, for groupHint to name.
        if (port.state == SerialError::AccessDenied)
            port.group = deviceGroup(port.path, root);
        listing.ports.push_back(std::move(port));
    }
    listing.adapters = findUsbAdapters(root);
    return listing;
}

std::string listingText(const std::vector<ListedPort>& ports, const std::vector<UsbAdapter>& adapters)
{
    // The note appears only when there are no ports; the adapter section below may still follow
    // it.
    std::string text = ports.empty() ? tr("No serial ports found.") + std::string("\n") : std::string();
    // Paths are padded to the longest path plus two spaces. With "/dev/ttyS0" (10) and
    // "/dev/ttyUSB0" (12) as the paths, every state starts at column 7 + 14 = 21.
    std::size_t pathWidth = 0;
    for (const ListedPort& port : ports)
        pathWidth = std::max(pathWidth, port.path.size());
    // The same width as the name column, so detail lines start under the path.
    const std::string indent(kNameWidth, ' ');
    for (const ListedPort& port : ports) {
        text += padded(port.name, kNameWidth) + padded(port.path, pathWidth + 2) + stateText(port) + "\n";
        for (const std::string& line : {whatItIs(port.details), driverText(port.details),
                                        latencyText(port.name, port.details), modemManagerAdvice(port).value_or("")}) {
            if (!line.empty())
                text += indent + line + "\n";
        }
    }
    // Collects only adapters that adapterAdvice has something to say about; the heading is added
    // only when at least one does.
    std::string unusable;
    for (const UsbAdapter& adapter : adapters) {
        if (const std::optional<std::string> advice = adapterAdvice(adapter, kThisSystem))
            unusable += adapterHeading(adapter) + "\n" + indent + *advice + "\n";
    }
    if (!unusable.empty())
        text += tr("USB serial adapters that give no port:") + ("\n" + unusable);
    return text;
}

std::optional<std::string> latencyWarning(const std::string& port, const PortDetails& details)
{
    // No warning when the timer is unknown, is lowered while the port is open, or has no readable
    // value.
    if (!details.latencyTimer || details.latencyTimer->loweredWhileOpen || !details.latencyTimer->milliseconds)
        return std::nullopt;
    const int ms = *details.latencyTimer->milliseconds;
    if (ms <= kSlowLatencyTimerMs)
        return std::nullopt;
    // Every block waits for its two-byte reply, and the adapter passes a
    // reply that short on only when its timer runs out: up to the whole
    // timer, half of it on average since the reply comes at any point of it.
    const double most = protocol::kBlocks * ms / kMsPerSecond;
    // The friendly name is what the Device Manager path in the message points at; the port name
    // stands in when there is none.
    const std::string device = details.friendlyName.empty() ? port : details.friendlyName;
    return fill(
        tr("the adapter's latency timer is %1 ms: each of the %2 replies of an update waits in the adapter up "
           "to %1 ms, half that on average, so an update takes about %3 longer (at most %4); to lower it: "
           "Device Manager \u2192 Ports (COM & LPT) \u2192 %5 \u2192 Port Settings \u2192 Advanced \u2192 "
           "Latency Timer = 1"),
        {std::to_string(ms), std::to_string(protocol::kBlocks), secondsText(most / 2), secondsText(most), device});
}

}  // namespace korv::cli
