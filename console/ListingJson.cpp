#include "console/ListingJson.h"

#include "console/AdapterAdvice.h"
#include "console/LatencyWarning.h"
#include "console/Reasons.h"
#include "console/ResultJson.h"

namespace korv::console {

using listing::ListedPort;
using listing::Listing;
namespace {

std::string textOrNull(const std::string& text)
{
    return text.empty() ? std::string("null") : jsonString(text);
}

std::string holdersJson(const std::vector<PortHolder>& holders)
{
    std::string json = "[";
    for (const PortHolder& holder : holders) {
        json += (json.size() > 1 ? ",{\"pid\":" : "{\"pid\":") + std::to_string(holder.pid)
            + ",\"command\":" + textOrNull(holder.command) + "}";
    }
    return json + "]";
}

std::string textsJson(const std::vector<std::string>& texts)
{
    std::string json = "[";
    for (const std::string& text : texts)
        json += (json.size() > 1 ? "," : "") + jsonString(text);
    return json + "]";
}

std::string chipOf(const PortDetails& details)
{
    const std::optional<UsbId> id = parseUsbId(details.usbId);
    if (!id)
        return {};
    if (const std::optional<KnownAdapter> known = knownAdapter(*id))
        return std::string(known->chip);
    return details.driver == "cdc_acm" || details.driver == "usbser" ? std::string("CDC-ACM") : std::string();
}

std::string portJson(const ListedPort& port)
{
    const PortDetails& d = port.details;
    std::vector<std::string> advice;
    if (const std::optional<std::string> warning = latencyWarning(port.name, d))
        advice.push_back(*warning);
    if (port.state == SerialError::AccessDenied)
        advice.push_back(groupHint(port.group));
    if (const std::optional<std::string> modem = modemManagerAdvice(port))
        advice.push_back(*modem);
    const std::optional<int> latency = d.latencyTimer ? d.latencyTimer->milliseconds : std::nullopt;
    return "{\"type\":\"port\",\"port\":" + jsonString(port.name) + ",\"path\":" + jsonString(port.path)
        + ",\"state\":\"" + stateName(port.state) + "\",\"usb_id\":" + textOrNull(d.usbId)
        + ",\"chip\":" + textOrNull(chipOf(d)) + ",\"manufacturer\":" + textOrNull(d.manufacturer)
        + ",\"product\":" + textOrNull(d.product) + ",\"serial\":" + textOrNull(d.serialNumber)
        + ",\"socket\":" + textOrNull(d.socket) + ",\"driver\":" + textOrNull(d.driver)
        + ",\"driver_provider\":" + textOrNull(d.driverProvider) + ",\"driver_version\":" + textOrNull(d.driverVersion)
        + ",\"latency_timer_ms\":" + (latency ? std::to_string(*latency) : std::string("null")) + ",\"holders\":"
        + holdersJson(port.holders) + ",\"group\":" + textOrNull(port.group) + ",\"advice\":" + textsJson(advice) + "}";
}

std::string adapterJson(const UsbAdapter& a)
{
    std::vector<std::string> advice;
    if (const std::optional<std::string> text = adapterAdvice(a, kThisSystem))
        advice.push_back(*text);
    return "{\"type\":\"adapter\",\"usb_id\":" + textOrNull(a.usbId) + ",\"chip\":" + textOrNull(chipName(a))
        + ",\"manufacturer\":" + textOrNull(a.manufacturer) + ",\"product\":" + textOrNull(a.product) + ",\"serial\":"
        + textOrNull(a.serialNumber) + ",\"location\":" + textOrNull(a.location) + ",\"driver\":" + textOrNull(a.driver)
        + ",\"driver_provider\":" + textOrNull(a.driverProvider) + ",\"driver_version\":" + textOrNull(a.driverVersion)
        + ",\"needed_driver\":" + textOrNull(neededDriver(a, kThisSystem)) + ",\"ports\":" + textsJson(a.ports)
        + ",\"problem\":\"" + problemName(a.problem)
        + "\",\"problem_code\":" + (a.problemCode != 0 ? std::to_string(a.problemCode) : std::string("null"))
        + ",\"problem_text\":" + textOrNull(a.problemText) + ",\"holders\":" + holdersJson(a.holders)
        + ",\"advice\":" + textsJson(advice) + "}";
}

}  // namespace

const char* stateName(SerialError state)
{
    switch (state) {
    case SerialError::None:
        return "free";
    case SerialError::Busy:
        return "busy";
    case SerialError::AccessDenied:
        return "not-permitted";
    case SerialError::NotFound:
        return "missing";
    case SerialError::NotATerminal:
        return "not-a-serial-port";
    default:
        return "unavailable";
    }
}

const char* problemName(AdapterProblem problem)
{
    switch (problem) {
    case AdapterProblem::None:
        return "none";
    case AdapterProblem::NoDriver:
        return "no-driver";
    case AdapterProblem::HeldThroughUsbfs:
        return "held-through-usbfs";
    case AdapterProblem::OtherDriver:
        return "other-driver";
    case AdapterProblem::DriverCannotStart:
        return "driver-cannot-start";
    case AdapterProblem::Disabled:
        return "disabled";
    case AdapterProblem::OtherProblem:
        return "other-problem";
    }
    return "unknown";
}

std::vector<std::string> listingJson(const Listing& listing)
{
    std::vector<std::string> lines;
    for (const ListedPort& port : listing.ports)
        lines.push_back(portJson(port));
    for (const UsbAdapter& adapter : listing.adapters)
        lines.push_back(adapterJson(adapter));
    return lines;
}

}  // namespace korv::console
