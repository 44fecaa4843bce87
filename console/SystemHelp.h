#pragma once

#include <string>

namespace korv::console {

// The parts of the help text that differ between systems: how a device
// path looks, where port names come from, and what only one system offers.
extern const char* const kDevicePathExample;
// How the PORT entry ends: where a device path can stand for a port name,
// the help says so.
extern const char* const kPortEntryEnd;
extern const char* const kPortNamesHelp;
// The help lines of the options only this system has, or an empty text.
extern const char* const kSystemOptionsHelp;
// Whether --list can examine a copy of another machine (--sysroot).
extern const bool kSysrootSupported;

// The troubles a message can point the user to documentation about.
enum class Trouble { PortMissing, InUse, ModemManager, PermissionDenied };

// "; see ..." naming where the documentation that comes with the program
// on this system explains the trouble.
std::string seeDocumentation(Trouble trouble);

}  // namespace korv::console
