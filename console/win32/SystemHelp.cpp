#include "console/SystemHelp.h"

#include "lang/Translate.h"

namespace korv::console {

using lang::N_;

const char* const kDevicePathExample = "\\\\.\\COM12";

// Windows' device paths start with \\.\, which PORT does not take: they are given with --device.
const char* const kPortEntryEnd = "\n";

const char* const kPortNamesHelp = N_("Port names are Windows' own, from its table of serial ports; the Device\n"
                                      "Manager shows which COM number an adapter has.\n");

const char* const kSystemOptionsHelp = "";

// Windows keeps its device tree in the registry and the configuration
// manager, not in files that can be copied.
const bool kSysrootSupported = false;

// The user guide comes with the program, beside it and in the Start menu;
// its sections are named as it names them, in Russian.
std::string seeDocumentation(Trouble trouble)
{
    const char* section = "Порта нет в списке: у адаптера нет драйвера";
    if (trouble != Trouble::PortMissing)
        section = "Порт занят другой программой";
    return lang::fill(lang::tr("; see the section \u00ab%1\u00bb of the user guide (guide.html beside the program, "
                               "also in the Start menu)"),
                      {section});
}

}  // namespace korv::console
