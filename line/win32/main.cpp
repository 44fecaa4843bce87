// korvantemis-line: the line window, for production lines; its one
// argument is the station file.

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/Host.h"
#include "host/win32/CommandLine.h"
#include "lang/Translate.h"
#include "lang/UserLanguage.h"
#include "line/LineLook.h"
#include "line/LineStart.h"
#include "line/win32/LineWindow.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    korv::lang::useLanguage(korv::lang::userLanguage());
    // The wide command line: a station file's name in any script.
    const std::vector<std::string> args = korv::host::commandLineArguments(GetCommandLineW());
    if (args.size() > 2) {
        korv::line::showProblem(korv::line::oneArgumentText());
        return korv::line::kExitCannotStart;
    }
    std::optional<std::filesystem::path> stationFile;
    if (args.size() == 2)
        stationFile = korv::host::pathFromUtf8(args[1]);
    korv::line::LineStart start = korv::line::openLine(stationFile);
    if (!start.engine) {
        korv::line::showProblem(start.problem);
        return korv::line::kExitCannotStart;
    }
    korv::line::LineWindow window(*start.engine, korv::line::systemChime);
    return window.run();
}
