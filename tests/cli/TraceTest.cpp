// korvantemis-flash --trace FILE, read back as the person who asked for it
// reads it: while the run goes on, and after several runs into one file.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "EmulatorProcess.h"
#include "FlashRunSupport.h"
#include "support/Process.h"
#include "support/Pty.h"
#include "support/WaitFor.h"
#include "version/Version.h"

namespace korv {
namespace {

using namespace test;
using Emulator = EmulatorProcess;

const std::string kHeading = std::string("korvantemis-flash ") + kProjectVersion + ": wire trace begun ";

bool anyLine(const std::vector<TraceLine>& lines, const std::string& port, const std::string& start)
{
    for (const TraceLine& line : lines) {
        if (line.port == port && line.text.starts_with(start))
            return true;
    }
    return false;
}

// What the trace says reaches its file while the run goes on, not only when
// the program ends: here while the device stays silent and the flasher waits.
TEST(WireTrace, LinesReachTheFileWhileTheRunGoesOn)
{
    Emulator emulator({"--no-identity"});
    ASSERT_TRUE(emulator.ready());
    TempDir dir;
    const std::string trace = dir.path() + "/wire.trace";
    Process flash(KORV_FLASH_PROGRAM, {"--trace", trace, "--timeout", "3600", "COM1"},
                  {"KORVANTEMIS_PORT_MAP=" + emulator.portMap()});
    EXPECT_TRUE(waitFor(
        [&] {
            const std::vector<TraceLine> lines = traceLines(trace);
            return anyLine(lines, "COM1", "open COM1 (") && anyLine(lines, "COM1", "line 38462 bit/s")
                && anyLine(lines, "COM1", "write 0000  56 45 52 53 ");
        },
        kRunLimit));
    EXPECT_FALSE(flash.wait(0ms)) << "the run ended: " << flash.err();
    flash.signal(SIGINT);
    EXPECT_EQ(flash.wait(kRunLimit), 130) << flash.err();
    const std::vector<TraceLine> lines = traceLines(trace);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().text.starts_with("result interrupted: ")) << lines.back().text;
}

// Each run appends to the file after a heading of its own, so that a failure
// is not lost in the next attempt. A good run has no failure line; a run
// whose write did not complete (a line that takes no bytes) says so. With
// --device, each line names the path given.
TEST(WireTrace, EachRunIsAppendedWithItsHeadingAndItsFailures)
{
    TempDir dir;
    const std::string trace = dir.path() + "/wire.trace";
    {
        Emulator emulator({});
        ASSERT_TRUE(emulator.ready());
        const Ran good = run(KORV_FLASH_PROGRAM, {"--trace", trace, "COM1"},
                             {"KORVANTEMIS_PORT_MAP=" + emulator.portMap()}, kRunLimit);
        ASSERT_EQ(good.status, 0) << good.err;
    }
    Pty device;
    ASSERT_TRUE(device.isOpen());
    const int line = ::open(device.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(line, 0);
    ASSERT_EQ(tcflow(line, TCOOFF), 0);  // the line takes nothing more
    const Ran stuck = run(KORV_FLASH_PROGRAM, {"--trace", trace, "--timeout", "0.1", "--device", device.slavePath()},
                          {}, kRunLimit);
    ::close(line);
    EXPECT_EQ(stuck.status, 4) << stuck.err;

    std::vector<std::vector<TraceLine>> runs;
    for (const TraceLine& l : traceLines(trace)) {
        if (l.port == "-" && l.text.starts_with(kHeading))
            runs.emplace_back();
        ASSERT_FALSE(runs.empty()) << "before any heading: " << l.text;
        runs.back().push_back(l);
    }
    ASSERT_EQ(runs.size(), 2U);

    for (const TraceLine& l : runs[0])
        EXPECT_FALSE(contains(l.text, "failure")) << l.text;
    EXPECT_EQ(runs[0].back().text, "result updated");

    const std::vector<TraceLine> failed(runs[1].begin() + 1, runs[1].end());
    for (const TraceLine& l : failed) {
        EXPECT_EQ(l.port, device.slavePath()) << l.text;
        EXPECT_FALSE(contains(l.text, "COM")) << "a port name never given: " << l.text;
    }
    EXPECT_TRUE(anyLine(failed, device.slavePath(), "open " + device.slavePath()));
    EXPECT_TRUE(anyLine(failed, device.slavePath(), "failure: a write of 4 bytes did not complete: timed out"));
    EXPECT_TRUE(failed.back().text.starts_with("result not-identified: ")) << failed.back().text;
}

// A trace or a log that cannot be opened is refused before any port is:
// the person who asked for it would otherwise find nothing afterwards.
TEST(WireTrace, AFileThatCannotBeOpenedIsRefusedFirst)
{
    TempDir dir;
    const std::string missing = dir.path() + "/no such folder/wire.trace";
    Emulator emulator({});
    ASSERT_TRUE(emulator.ready());
    for (const char* option : {"--trace", "--log"}) {
        SCOPED_TRACE(option);
        const Ran refused = run(KORV_FLASH_PROGRAM, {option, missing, "COM1"},
                                {"KORVANTEMIS_PORT_MAP=" + emulator.portMap()}, kRunLimit);
        EXPECT_EQ(refused.status, 2) << refused.err;
        EXPECT_TRUE(contains(refused.err, "no such folder/wire.trace")) << refused.err;
    }
    EXPECT_FALSE(contains(emulator.stop(), "\"identified\":true"));
}

}  // namespace
}  // namespace korv
