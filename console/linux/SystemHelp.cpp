#include "console/SystemHelp.h"

#include "lang/Translate.h"

namespace korv::console {

using lang::N_;

const char* const kDevicePathExample = "/dev/ttyUSB0";

const char* const kPortEntryEnd = N_(";\n"
                                     "                    a path starting with / is taken as --device PATH\n");

const char* const kPortNamesHelp = N_("Port names follow a fixed rule: ttyS<k> is COM<1+k>, ttyUSB<k> COM<33+k>,\n"
                                      "ttyACM<k> COM<65+k> (the README has the whole table). KORVANTEMIS_PORT_MAP\n"
                                      "names a directory of COM<n> links to use instead.\n");

const char* const kSystemOptionsHelp
    = N_("  --sysroot DIR     with --list: read /sys, /proc and /dev below DIR instead of\n"
         "                    below /, to examine a copy of another machine's\n");

const bool kSysrootSupported = true;

// The README comes with the program, in /usr/share/doc/korvantemis-bootloader;
// its headings are English, as it is.
std::string seeDocumentation(Trouble trouble)
{
    const char* section = "The port is missing";
    switch (trouble) {
    case Trouble::PortMissing:
        break;
    case Trouble::InUse:
        section = "In use by another program";
        break;
    case Trouble::ModemManager:
        section = "Busy right after plugging in: ModemManager";
        break;
    case Trouble::PermissionDenied:
        section = "Permission denied";
        break;
    }
    return lang::fill(lang::tr("; see \"%1\" under Troubleshooting in the README"), {section});
}

}  // namespace korv::console
