#include "line/LineCommands.h"

#include <windows.h>

#include <filesystem>

#include "host/Host.h"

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

LineCommands lineCommands()
{
    return cmdCommands(host::utf8FromPath(ownProgram()),
                       host::environmentVariable("ProgramData").value_or("C:\\ProgramData"));
}

}  // namespace korv::line
