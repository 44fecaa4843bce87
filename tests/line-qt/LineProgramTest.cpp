#include <gtest/gtest.h>

#include <csignal>

#include "support/Process.h"
#include "support/Pty.h"

namespace korv {
namespace {

using namespace std::chrono_literals;

// korvantemis-line as the menu starts it, and as a line's entry starts it:
// whatever keeps its station from running, its window stays open and says
// why, and standard error says it too for a start from a terminal.
struct Start {
    const char* name;
    std::vector<std::string> args;
    const char* said;
};

TEST(LineProgram, WithoutAStationItsWindowSaysWhyAndStaysOpen)
{
    const Start starts[] = {
        {"no station file", {}, "korvantemis-flash --learn"},
        {"two arguments", {"a.station", "b.station"}, "takes one argument, the station file"},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        test::TempDir ports;
        test::Process program(KORV_LINE_PROGRAM, start.args,
                              {"QT_QPA_PLATFORM=offscreen", "LC_ALL=C", "KORVANTEMIS_PORT_MAP=" + ports.path()});
        ASSERT_TRUE(program.started());
        EXPECT_TRUE(program.readUntil([&] { return program.err().find(start.said) != std::string::npos; }, 20s))
            << program.err();
        EXPECT_FALSE(program.wait(0ms)) << "the program ended instead of showing its window";
        program.signal(SIGTERM);
        ASSERT_TRUE(program.wait(20s));
    }
}

}  // namespace
}  // namespace korv
