// korvantemis-line: a production line's station in a window, a tile per
// slot, readable from across the room.

#include <QApplication>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/Host.h"
#include "lang/Translate.h"
#include "lang/UserLanguage.h"
#include "line/LineLook.h"
#include "line/LineStart.h"
#include "line/qt/CanberraSounds.h"
#include "line/qt/LineWindow.h"
#include "line/qt/ProblemWindow.h"
#include "line/qt/ShutdownSignals.h"

int main(int argc, char** argv)
{
    korv::lang::useLanguage(korv::lang::userLanguage());
    const std::vector<std::string> arguments = korv::host::programArguments(argc, argv);
    // The toolkit gets the program's name alone: an argument is the station
    // file, whatever it looks like.
    char fallbackName[] = "korvantemis-line";
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName, nullptr};
    QApplication application(toolkitArgc, toolkitArgv);
    QApplication::setDesktopFileName("org.korvantemis.line");

    korv::line::LineStart line;
    if (arguments.size() > 1)
        line.problem = korv::line::oneArgumentText();
    else
        line = korv::line::openLine(arguments.empty() ? std::nullopt
                                                      : std::optional(korv::host::pathFromUtf8(arguments[0])));
    if (line.engine == nullptr) {
        // Said on standard error too, for a start from a terminal.
        std::fputs((line.problem + "\n").c_str(), stderr);  // NOLINT(cert-err33-c): nowhere to report
        korv::line::ProblemWindow window(line.problem);
        window.show();
        QApplication::exec();
        return korv::line::kExitCannotStart;
    }
    korv::line::CanberraSounds sounds;
    korv::line::LineWindow window(*line.engine, sounds);
    // A shutdown ends the program as a close would, without asking: every
    // update under way is interrupted and recorded first.
    const korv::line::ShutdownSignals shutdown([&window] {
        window.stop();
        QApplication::exit(korv::line::kExitShutDown);
    });
    window.start();
    window.showMaximized();
    // kExitClosed when the window closes.
    const int status = QApplication::exec();
    window.stop();
    return status;
}
