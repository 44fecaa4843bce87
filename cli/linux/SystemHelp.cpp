#include "cli/SystemHelp.h"

namespace korv::cli {

const char* const kDevicePathExample = "/dev/ttyUSB0";

const char* const kPortNamesHelp = "Port names follow a fixed rule: ttyS<k> is COM<1+k>, ttyUSB<k> COM<33+k>,\n"
                                   "ttyACM<k> COM<65+k> (the README has the whole table). KORVANTEMIS_PORT_MAP\n"
                                   "names a directory of COM<n> links to use instead.\n";

}  // namespace korv::cli
