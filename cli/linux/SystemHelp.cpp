#include "cli/SystemHelp.h"

namespace korv::cli {

const char* const kDevicePathExample = "/dev/ttyUSB0";

const char* const kPortEntryEnd = ";\n"
                                  "                    a path starting with / is taken as --device PATH\n";

const char* const kPortNamesHelp = "Port names follow a fixed rule: ttyS<k> is COM<1+k>, ttyUSB<k> COM<33+k>,\n"
                                   "ttyACM<k> COM<65+k> (the README has the whole table). KORVANTEMIS_PORT_MAP\n"
                                   "names a directory of COM<n> links to use instead.\n";

const char* const kSystemOptionsHelp
    = "  --sysroot DIR     with --list: read /sys, /proc and /dev below DIR instead of\n"
      "                    below /, to examine a copy of another machine's\n";

const bool kSysrootSupported = true;

}  // namespace korv::cli
