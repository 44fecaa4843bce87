// Ctrl-C while korvantemis-flash starts its jobs: before they start, while a
// port is being opened, and while a device is asked who it is. Each device is
// played here on a pseudo-terminal, so that everything written to it is seen.

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

#include "EmulatorProcess.h"
#include "FlashRunSupport.h"
#include "TerminalProcess.h"
#include "support/Process.h"
#include "support/Pty.h"
#include "support/WaitFor.h"

namespace korv {
namespace {

using namespace test;

// The JSON lines of one port, out of a run's lines.
std::vector<QJsonObject> resultsOf(const std::string& lines, const std::string& port)
{
    std::vector<QJsonObject> results;
    for (const std::string& line : linesOf(lines)) {
        const QJsonObject result = parsedJson(line);
        if (field(result, "port") == port)
            results.push_back(result);
    }
    return results;
}

// Ctrl-C that comes while the program starts, before any job has: the
// program is held at its first line with the signal already there. No port
// is opened and no device hears anything.
TEST(FlashProgram, CtrlCBeforeTheJobsStartOpensNoPort)
{
    for (const int count : {1, 2}) {
        SCOPED_TRACE(count);
        TempDir dir;
        const std::string log = dir.path() + "/results.json";
        const std::string trace = dir.path() + "/wire.trace";
        std::vector<std::unique_ptr<Pty>> devices;
        std::vector<std::string> args{"--json", "--log", log, "--trace", trace};
        for (int port = 1; port <= count; ++port) {
            devices.push_back(std::make_unique<Pty>());
            dir.link("COM" + std::to_string(port), devices.back()->slavePath());
            args.push_back("COM" + std::to_string(port));
        }
        TerminalProcess flash(KORV_FLASH_PROGRAM, args, {"KORVANTEMIS_PORT_MAP=" + dir.path()}, true);
        ASSERT_TRUE(flash.started());
        // The trace's heading is written after the program has taken Ctrl-C
        // over from the system; the program's first line waits for the terminal.
        ASSERT_TRUE(waitFor([&] { return !traceLines(trace).empty(); }));
        flash.signal(SIGINT);
        ASSERT_TRUE(flash.resume());
        EXPECT_EQ(flash.wait(kRunLimit), 130) << flash.shown();

        const std::string results = readWholeFile(log);
        for (int port = 1; port <= count; ++port) {
            const std::vector<QJsonObject> ended = resultsOf(results, "COM" + std::to_string(port));
            ASSERT_EQ(ended.size(), 1U) << results;
            EXPECT_EQ(field(ended[0], "result"), "interrupted");
            EXPECT_EQ(field(ended[0], "reason"), "interrupted before the port was opened");
            EXPECT_EQ(devices[static_cast<std::size_t>(port - 1)]->receiveAny(0ms), "") << port;
        }
        for (const TraceLine& line : traceLines(trace))
            EXPECT_FALSE(line.text.starts_with("open ")) << line.text;
    }
}

// Ctrl-C while a job starts: its port being opened (held by another program
// for now, so that a watch tries it again and again), or its device asked who
// it is. The job ends as interrupted at once (identification would wait an
// hour) and nothing more is written to the device.
TEST(FlashProgram, CtrlCWhileAJobStartsEndsItAsInterrupted)
{
    const std::vector<std::string> oneHour{"--json", "--timeout", "3600"};
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool held;
        const char* reason;
    } cases[] = {
        {"identifying", {"COM1"}, false, "interrupted before the device identified; the port is closed"},
        {"identifying, watched",
         {"--watch", "COM1"},
         false,
         "interrupted before the device identified; the port is closed"},
        {"opening, watched", {"--watch", "COM1"}, true, "interrupted before the port was opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Pty device;
        ASSERT_TRUE(device.isOpen());
        dir.link("COM1", device.slavePath());
        if (c.held) {
            ASSERT_TRUE(device.lockSlave());
        }
        const int closes = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(closes, 0);
        ASSERT_GE(inotify_add_watch(closes, device.slavePath().c_str(), IN_CLOSE), 0);
        std::vector<std::string> args = oneHour;
        args.insert(args.end(), c.args.begin(), c.args.end());
        Process flash(KORV_FLASH_PROGRAM, args, {"KORVANTEMIS_PORT_MAP=" + dir.path()});

        if (c.held) {
            // Opened, found held, and closed again: the first of its tries.
            pollfd closed{closes, POLLIN, 0};
            ASSERT_EQ(::poll(&closed, 1, static_cast<int>(std::chrono::milliseconds(kRunLimit).count())), 1);
        } else {
            ASSERT_EQ(device.receive(4, kRunLimit), "VERS");
        }
        ::close(closes);
        flash.signal(SIGINT);
        EXPECT_EQ(flash.wait(kRunLimit), 130) << flash.err();

        const std::vector<QJsonObject> ended = resultsOf(flash.out(), "COM1");
        ASSERT_EQ(ended.size(), 1U) << flash.out();
        EXPECT_EQ(field(ended[0], "result"), "interrupted");
        EXPECT_EQ(field(ended[0], "reason"), c.reason);
        if (!c.held) {
            EXPECT_EQ(device.receiveAny(0ms), "");
        }
    }
}

}  // namespace
}  // namespace korv
