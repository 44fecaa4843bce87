#pragma once

#include <optional>
#include <string>

#include "listing/ListedPort.h"
#include "ports/UsbAdapter.h"

namespace korv::console {

// The system whose remedies the advice names: both are written on either,
// so that each can be checked anywhere.
enum class AdviceSystem { Linux, Windows };

#ifdef _WIN32
inline constexpr AdviceSystem kThisSystem = AdviceSystem::Windows;
#else
inline constexpr AdviceSystem kThisSystem = AdviceSystem::Linux;
#endif

// The adapter's chip name and the driver it needs on the system; the chip
// part is empty when the chip is unknown.
std::string chipName(const UsbAdapter& adapter);
std::string neededDriver(const UsbAdapter& adapter, AdviceSystem system);

// In one line: why the adapter gives no usable port and what to do about
// it; none when nothing keeps it from working.
std::optional<std::string> adapterAdvice(const UsbAdapter& adapter, AdviceSystem system);

// When a modem manager holds the port or probes it: that it does, and how to
// keep it away from this adapter for good.
std::optional<std::string> modemManagerAdvice(const listing::ListedPort& port);

}  // namespace korv::console
