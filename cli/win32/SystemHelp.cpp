#include "cli/SystemHelp.h"

#include "lang/Translate.h"

namespace korv::cli {

using lang::N_;

const char* const kDevicePathExample = "\\\\.\\COM12";

const char* const kPortNamesHelp = N_("Port names are Windows' own, from its table of serial ports; the Device\n"
                                      "Manager shows which COM number an adapter has.\n");

const char* const kSystemOptionsHelp = "";

// Windows keeps its device tree in the registry and the configuration
// manager, not in files that can be copied.
const bool kSysrootSupported = false;

}  // namespace korv::cli
