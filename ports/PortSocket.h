#pragma once

#include <optional>
#include <string>

#include "ports/SystemRoot.h"

namespace korv {

// The USB socket the adapter behind a port is plugged into, as
// PortDetails::socket names it; empty when the port is no USB device.
// devicePath is where the device file lies here (a port map entry may be a
// link to it); root is the machine whose /sys and /dev describe it. A few
// file reads, so that a station may ask again at every change of the ports.
//
// On Linux udev's by-path name: the first link in devicePath's chain of
// links that lies in a directory named by-path or in the by-path directory
// (this machine's KORVANTEMIS_BY_PATH when set, else root's
// /dev/serial/by-path); else the link in the by-path directory that leads
// to the same file (the same device, for device nodes), one without the
// USB revision ("-usbv2-") first; else the name udev would give, made from
// sysfs, for machines without udev's links. On Windows the device's first
// location path (root is not used there).
std::string portSocket(const std::string& devicePath, const SystemRoot& root = {});

// The link that udev makes for a socket, when an adapter is plugged into it
// now: the by-path directory's entry of that name (Linux). A station opens
// a port by it when no port of the port map leads there. None on Windows,
// where sockets are no files.
std::optional<std::string> socketLink(const std::string& socket, const SystemRoot& root = {});

}  // namespace korv
