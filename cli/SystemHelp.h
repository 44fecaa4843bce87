#pragma once

namespace korv::cli {

// The parts of the help text that differ between systems: how a device
// path looks, and where port names come from.
extern const char* const kDevicePathExample;
extern const char* const kPortNamesHelp;

}  // namespace korv::cli
