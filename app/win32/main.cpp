#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/UpdateController.h"
#include "host/win32/CommandLine.h"
#include "image/ImageStore.h"
#include "ports/PortMap.h"
#include "text/Cp1251Literal.h"
#include "text/win32/WideText.h"
#include "update/ThreadReplyTimer.h"

namespace {

constexpr korv::Cp1251Literal kInfoText("Сделано в Mirel.");
constexpr korv::Cp1251Literal kInfoTitle("Mirel Info");

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // Only "/ih" is looked for, which reads the same in any encoding.
    const std::vector<std::string> args = korv::host::commandLineArguments(GetCommandLineW());
    std::vector<const char*> argv;
    argv.reserve(args.size());
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    if (korv::asksForInfo(static_cast<int>(argv.size()), argv.data())) {
        // A message box of the system's own, without an owner window, with
        // one OK button and no icon.
        MessageBoxW(nullptr, korv::toWide(kInfoText.view()).c_str(), korv::toWide(kInfoTitle.view()).c_str(), MB_OK);
        return 0;
    }
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    {
        korv::UpdateController controller(
            {korv::PortMap::fromSystem(), korv::threadReplyTimers(), korv::ImageStore::loadEmbedded()});
        controller.startUp();
        controller.window().runUntilClosed();
    }
    return 0;
}
