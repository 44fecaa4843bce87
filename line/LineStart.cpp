#include "line/LineStart.h"

#include "console/StartWords.h"
#include "host/Host.h"
#include "jobs/StationStart.h"
#include "lang/Translate.h"
#include "line/LineCommands.h"
#include "line/StationLine.h"

namespace korv::line {
namespace {

using lang::fill;
using lang::tr;
using lang::trc;

// A station file's smallest form, in the user's language but for its keys,
// for the texts that say how to make one.
std::string stationExample(const LineCommands& commands)
{
    return fill("station = %1\n"
                "\n"
                "[%2]\n"
                "socket = %4\n"
                "\n"
                "[%3]\n"
                "port = COM5\n",
                {trc("a station's name, in an example", "Line 2"), trc("a slot's name, in an example", "Jig 1"),
                 trc("a slot's name, in an example", "Jig 2"), commands.socket});
}

std::string learnCommand(const LineCommands& commands, const std::string& stationFile)
{
    return commands.flashProgram + " --learn " + commands.quoted(stationFile);
}

// Without a station file: how to make one and start the window with it.
std::string noStationText()
{
    const LineCommands commands = lineCommands();
    return fill(tr("No station file was given: no port is opened.\n"
                   "Make one with the learning mode: run %1 and plug the adapter of each jig in, one after "
                   "another; each becomes a slot of the file.\n"
                   "Or write one as UTF-8 text, a section for each slot with its USB socket, port or device:\n"
                   "\n"
                   "%2\n"
                   "Then start this window with it: %3"),
                {learnCommand(commands, commands.stationFile), stationExample(commands),
                 commands.lineProgram + " " + commands.quoted(commands.stationFile)});
}

// The station file named is not there (a Start-menu entry names one before
// it is made): how to make it there.
std::string missingStationText(const std::string& path)
{
    const LineCommands commands = lineCommands();
    return fill(tr("The station file %1 does not exist: no port is opened.\n"
                   "Make it with the learning mode: run %2 and plug the adapter of each jig in, one after another; "
                   "each becomes a slot of the file.\n"
                   "Or write it as UTF-8 text, a section for each slot with its USB socket, port or device:\n"
                   "\n"
                   "%3\n"
                   "Then start this window again."),
                {path, learnCommand(commands, path), stationExample(commands)});
}

std::string joinedLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

}  // namespace

std::string oneArgumentText()
{
    return tr("korvantemis-line takes one argument, the station file.");
}

LineStart openLine(const std::optional<std::filesystem::path>& stationFile)
{
    if (!stationFile)
        return {nullptr, noStationText()};
    const std::string path = host::utf8FromPath(*stationFile);
    std::error_code error;
    if (!std::filesystem::exists(*stationFile, error) && !error)
        return {nullptr, missingStationText(path)};
    std::variant<jobs::ReadyStation, jobs::StartRefusal> start = jobs::startStation(path);
    if (const auto* refusal = std::get_if<jobs::StartRefusal>(&start))
        return {nullptr, joinedLines(console::refusalLines(*refusal))};
    return {std::make_unique<StationLine>(std::move(std::get<jobs::ReadyStation>(start))), {}};
}

}  // namespace korv::line
