#include "cli/SystemHelp.h"

namespace korv::cli {

const char* const kDevicePathExample = "\\\\.\\COM12";

const char* const kPortNamesHelp = "Port names are Windows' own, from its table of serial ports; the Device\n"
                                   "Manager shows which COM number an adapter has.\n";

}  // namespace korv::cli
