#include "line/LineCommands.h"

#include "text/ShellWords.h"

namespace korv::line {

LineCommands shCommands(const std::optional<std::string>& home)
{
    return {"korvantemis-flash", "korvantemis-line",
            home && !home->empty() ? *home + "/line.station" : std::string("line.station"),
            "pci-0000:00:14.0-usb-0:1.1:1.0-port0", &quotedForSh};
}

LineCommands cmdCommands(const std::string& lineProgram, const std::string& programData)
{
    const std::string::size_type slash = lineProgram.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string() : lineProgram.substr(0, slash + 1);
    return {quotedForCmd(folder + "korvantemis-flash.exe"), quotedForCmd(lineProgram),
            programData + "\\Korvantemis bootloader\\line.station", "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(1)",
            &quotedForCmd};
}

}  // namespace korv::line
