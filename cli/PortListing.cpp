#include "cli/PortListing.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unistd.h>

#include "cli/AdapterAdvice.h"
#include "cli/Reasons.h"
#include "serial/PortName.h"
#include "update/Protocol.h"

namespace korv::cli {
namespace {

constexpr std::size_t kNameWidth = 7;  // "COM255" and a space
constexpr double kMsPerSecond = 1000.0;

std::string stateText(const ListedPort& port)
{
    switch (port.state) {
    case SerialError::None:
        return "free";
    case SerialError::Busy: {
        const std::string held = holdersText(port.holders);
        return held.empty() ? "busy" : "busy, " + held;
    }
    case SerialError::AccessDenied:
        return "not permitted: " + groupHint(port.group);
    case SerialError::NotFound:
        return "missing";
    case SerialError::NotATerminal:
        return "not a serial port";
    default:
        return "unavailable";
    }
}

std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);  // NOLINT(cert-err33-c): fits: at most 129.5 s
    return text;
}

// "0403:6001 FTDI FT232R USB UART, serial A50285BI (ftdi_sio)"
std::string whatItIs(const PortDetails& d)
{
    std::string text;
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
    if (!d.serialNumber.empty())
        text += (text.empty() ? "serial " : ", serial ") + d.serialNumber;
    if (!d.driver.empty())
        add("(" + d.driver + ")");
    return text;
}

// "driver FTDI 2.12.36.4": the installed driver's maker and version.
std::string driverText(const PortDetails& d)
{
    std::string text = d.driverProvider;
    if (!d.driverVersion.empty())
        text += (text.empty() ? "version " : ", version ") + d.driverVersion;
    return text.empty() ? text : "driver " + text;
}

// The timer as information, when it costs nothing or is unknown.
std::string latencyText(const std::string& port, const PortDetails& d)
{
    if (!d.latencyTimer)
        return {};
    if (const std::optional<std::string> warning = latencyWarning(port, d))
        return "warning: " + *warning;
    const LatencyTimer& timer = *d.latencyTimer;
    std::string text = "latency timer "
        + (timer.milliseconds ? std::to_string(*timer.milliseconds) + " ms" : std::string("unknown"));
    if (timer.loweredWhileOpen)
        text += ", lowered to 1 ms while the flasher or the window uses the port";
    return text;
}

// "1a86:7523 QinHeng Electronics USB Serial, chip CH340, plugged in at USB 1-1.2"
std::string adapterHeading(const UsbAdapter& adapter)
{
    std::string text = adapter.usbId;
    for (const std::string* part : {&adapter.manufacturer, &adapter.product}) {
        if (!part->empty())
            text += (text.empty() ? "" : " ") + *part;
    }
    if (text.empty())
        text = "a USB serial adapter";
    if (const std::string chip = chipName(adapter); !chip.empty())
        text += ", chip " + chip;
    if (!adapter.location.empty())
        text += (kThisSystem == AdviceSystem::Linux ? ", plugged in at USB " : ", device ") + adapter.location;
    return text;
}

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
    std::erase_if(holders, [](const PortHolder& h) { return h.pid == getpid(); });
    return holders;
}

Listing listPorts(const PortMap& ports, const SystemRoot& root)
{
    Listing listing;
    const std::string sysfsTty = root.file("/sys/class/tty");
    std::map<std::string, std::vector<PortHolder>> copyHolders;
    if (root.isCopy()) {
        std::vector<std::string> paths;
        for (const auto& [number, file] : ports.inListingOrder())
            paths.push_back(root.machinePath(file));
        copyHolders = findPortHolders(paths, root);
    }
    for (const auto& [number, file] : ports.inListingOrder()) {
        ListedPort port{
            portNameOf(number), root.machinePath(file), describePort(file, sysfsTty), SerialError::None, {}, {}};
        if (root.isCopy()) {
            // A copy's files are no devices: what they say stands for the probe.
            if (const auto held = copyHolders.find(port.path); held != copyHolders.end())
                port.holders = held->second;
            if (!port.holders.empty())
                port.state = SerialError::Busy;
            else if (!userMayOpen(port.path, root))
                port.state = SerialError::AccessDenied;
        } else {
            port.state = probeSerialDevice(file);
            if (port.state == SerialError::Busy)
                port.holders = otherHolders(file);
        }
        if (port.state == SerialError::AccessDenied)
            port.group = deviceGroup(port.path, root);
        listing.ports.push_back(std::move(port));
    }
    listing.adapters = findUsbAdapters(root);
    return listing;
}

std::string listingText(const std::vector<ListedPort>& ports, const std::vector<UsbAdapter>& adapters)
{
    std::string text = ports.empty() ? "No serial ports found.\n" : std::string();
    std::size_t pathWidth = 0;
    for (const ListedPort& port : ports)
        pathWidth = std::max(pathWidth, port.path.size());
    const std::string indent(kNameWidth, ' ');
    for (const ListedPort& port : ports) {
        text += padded(port.name, kNameWidth) + padded(port.path, pathWidth + 2) + stateText(port) + "\n";
        for (const std::string& line : {whatItIs(port.details), driverText(port.details),
                                        latencyText(port.name, port.details), modemManagerAdvice(port).value_or("")}) {
            if (!line.empty())
                text += indent + line + "\n";
        }
    }
    std::string unusable;
    for (const UsbAdapter& adapter : adapters) {
        if (const std::optional<std::string> advice = adapterAdvice(adapter, kThisSystem))
            unusable += adapterHeading(adapter) + "\n" + indent + *advice + "\n";
    }
    if (!unusable.empty())
        text += "USB serial adapters that give no port:\n" + unusable;
    return text;
}

std::optional<std::string> latencyWarning(const std::string& port, const PortDetails& details)
{
    if (!details.latencyTimer || details.latencyTimer->loweredWhileOpen || !details.latencyTimer->milliseconds)
        return std::nullopt;
    const int ms = *details.latencyTimer->milliseconds;
    if (ms <= kSlowLatencyTimerMs)
        return std::nullopt;
    // Every block waits for its two-byte reply, and the adapter passes a
    // reply that short on only when its timer runs out: up to the whole
    // timer, half of it on average since the reply comes at any point of it.
    const double most = protocol::kBlocks * ms / kMsPerSecond;
    const std::string device = details.friendlyName.empty() ? port : details.friendlyName;
    return "the adapter's latency timer is " + std::to_string(ms) + " ms: each of the "
        + std::to_string(protocol::kBlocks) + " replies of an update waits in the adapter up to " + std::to_string(ms)
        + " ms, half that on average, so an update takes about " + secondsText(most / 2) + " longer (at most "
        + secondsText(most) + "); to lower it: Device Manager \u2192 Ports (COM & LPT) \u2192 " + device
        + " \u2192 Port Settings \u2192 Advanced \u2192 Latency Timer = 1";
}

}  // namespace korv::cli
