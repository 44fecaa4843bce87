#include "console/ListingText.h"

#include "console/AdapterAdvice.h"
#include "console/LatencyWarning.h"
#include "console/Reasons.h"
#include "lang/Translate.h"
#include "update/Protocol.h"

namespace korv::console {
namespace {

using lang::fill;
using lang::tr;
using listing::ListedPort;

constexpr std::size_t kNameWidth = 7;  // "COM255" and a space

std::string stateText(const ListedPort& port)
{
    switch (port.state) {
    case SerialError::None:
        return lang::trc("listed port", "free");
    case SerialError::Busy: {
        const std::string held = holdersText(port.holders);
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
        text += (text.empty() ? "" : ", ") + fill(tr("serial %1"), {d.serialNumber});
    if (!d.driver.empty())
        add("(" + d.driver + ")");
    return text;
}

// "socket pci-0000:00:14.0-usb-0:1.2:1.0-port0": what a station file's
// "socket =" line takes to bind a slot to the USB socket.
std::string socketText(const PortDetails& d)
{
    // TRANSLATORS: %1 is the USB socket's name as the system gives it, which a
    // station file takes as it is after "socket ="; "socket" is that key.
    return d.socket.empty() ? std::string() : fill(tr("socket %1"), {d.socket});
}

// "driver FTDI, version 2.12.36.4": the installed driver's maker and version.
std::string driverText(const PortDetails& d)
{
    if (d.driverVersion.empty())
        return d.driverProvider.empty() ? std::string() : fill(tr("driver %1"), {d.driverProvider});
    if (d.driverProvider.empty())
        return fill(tr("driver version %1"), {d.driverVersion});
    return fill(tr("driver %1, version %2"), {d.driverProvider, d.driverVersion});
}

// The timer as information, when it costs nothing or is unknown.
std::string latencyText(const std::string& port, const PortDetails& d)
{
    if (!d.latencyTimer)
        return {};
    if (const std::optional<std::string> warning = latencyWarning(port, d))
        return fill(tr("warning: %1"), {*warning});
    const LatencyTimer& timer = *d.latencyTimer;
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

std::string padded(std::string text, std::size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

}  // namespace

std::string listingText(const std::vector<ListedPort>& ports, const std::vector<UsbAdapter>& adapters)
{
    std::string text = ports.empty() ? tr("No serial ports found.") + std::string("\n") : std::string();
    std::size_t pathWidth = 0;
    for (const ListedPort& port : ports)
        pathWidth = std::max(pathWidth, port.path.size());
    const std::string indent(kNameWidth, ' ');
    for (const ListedPort& port : ports) {
        text += padded(port.name, kNameWidth) + padded(port.path, pathWidth + 2) + stateText(port) + "\n";
        for (const std::string& line : {whatItIs(port.details), socketText(port.details), driverText(port.details),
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
        text += tr("USB serial adapters that give no port:") + ("\n" + unusable);
    return text;
}

}  // namespace korv::console
