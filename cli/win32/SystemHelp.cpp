#include "cli/SystemHelp.h"

namespace korv::cli {

const char* const kDevicePathExample = "\\\\.\\COM12";

// Windows' device paths start with \\.\, which PORT does not take: they are given with --device.
const char* const kPortEntryEnd = "\n";

const char* const kPortNamesHelp = "Port names are Windows' own, from its table of serial ports; the Device\n"
                                   "Manager shows which COM number an adapter has.\n";

const char* const kSystemOptionsHelp = "";

// Windows keeps its device tree in the registry and the configuration
// manager, not in files that can be copied.
const bool kSysrootSupported = false;

}  // namespace korv::cli
