#include "console/LatencyWarning.h"

#include "console/Reasons.h"
#include "lang/Translate.h"
#include "update/Protocol.h"

namespace korv::console {
namespace {

constexpr double kMsPerSecond = 1000.0;

}  // namespace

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
    return lang::fill(
        lang::tr("the adapter's latency timer is %1 ms: each of the %2 replies of an update waits in the adapter up "
                 "to %1 ms, half that on average, so an update takes about %3 longer (at most %4); to lower it: "
                 "Device Manager \u2192 Ports (COM & LPT) \u2192 %5 \u2192 Port Settings \u2192 Advanced \u2192 "
                 "Latency Timer = 1"),
        {std::to_string(ms), std::to_string(protocol::kBlocks), secondsText(most / 2), secondsText(most), device});
}

}  // namespace korv::console
