#include "line/LineCommands.h"

#include <optional>

#include "host/Host.h"
#include "text/ShellWords.h"

namespace korv::line {

// The package puts both programs on the PATH; the station file goes into
// the user's home, which is there whoever runs the window.
LineCommands lineCommands()
{
    const std::optional<std::string> home = host::environmentVariable("HOME");
    return {"korvantemis-flash", "korvantemis-line",
            home && !home->empty() ? *home + "/line.station" : std::string("line.station"),
            "pci-0000:00:14.0-usb-0:1.1:1.0-port0"};
}

std::string shellWord(const std::string& word)
{
    return quotedForSh(word);
}

}  // namespace korv::line
