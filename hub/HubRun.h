#pragma once

#include "hub/HubSettings.h"

namespace korv::hub {

// Exit statuses, stable for scripts and systemd.
inline constexpr int kExitDone = 0;    // stopped by a signal, or --once loaded everything
inline constexpr int kExitFailed = 1;  // --once could not reach the database or load
inline constexpr int kExitUsage = 2;   // wrong options or configuration

// Loads the records until stopped (SIGTERM, SIGINT); with once, until
// everything there is in.
int runHub(const HubSettings& settings);

}  // namespace korv::hub
