#include "line/LineCommands.h"

#include <windows.h>

#include <filesystem>

#include "host/Host.h"
#include "text/ShellWords.h"

namespace korv::line {
namespace {

// This program's own file, however long its path.
std::filesystem::path ownProgram()
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return L"korvantemis-line.exe";
        if (length < name.size()) {
            name.resize(length);
            return name;
        }
        name.resize(name.size() * 2);
    }
}

}  // namespace

// The installer puts the flasher beside this program and not on the PATH,
// and makes the station's folder under ProgramData, which the Start menu's
// entry names.
LineCommands lineCommands()
{
    const std::filesystem::path self = ownProgram();
    const std::string programData = host::environmentVariable("ProgramData").value_or("C:\\ProgramData");
    return {quotedForCmd(host::utf8FromPath(self.parent_path() / L"korvantemis-flash.exe")),
            quotedForCmd(host::utf8FromPath(self)), programData + "\\Korvantemis bootloader\\line.station",
            "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(1)"};
}

std::string shellWord(const std::string& word)
{
    return quotedForCmd(word);
}

}  // namespace korv::line
