// korvantemis-flash --watch as a production line meets it: devices plugged in
// together, and a port whose link is moved to another device. Each device is
// an emulator program published in a directory of its own; the test makes the
// watched port map's links to them, as the system makes its device links.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "EmulatorProcess.h"
#include "FlashRunSupport.h"
#include "support/Process.h"
#include "support/Pty.h"

namespace korv {
namespace {

using namespace test;
using Emulator = EmulatorProcess;

// The pseudo-terminal an emulator serves on.
std::string terminalOf(const Emulator& emulator)
{
    return std::filesystem::read_symlink(emulator.portMap() + "/COM1").string();
}

bool watching(Process& watch)
{
    return watch.readUntil([&] { return contains(watch.err(), "watching "); }, kRunLimit);
}

QJsonObject nextResult(Process& watch)
{
    const auto line = watch.readLine(kRunLimit);
    return line ? parsedJson(*line) : QJsonObject();
}

// When a port's image went out, as its trace lines tell: from the first
// write after the identity request to the last before the start command.
struct Span {
    double first = -1;
    double last = -1;
};

Span imageSpan(const std::vector<TraceLine>& lines, const std::string& port)
{
    std::vector<double> writes;  // when each write began
    for (const TraceLine& line : lines) {
        if (line.port == port && line.text.starts_with("write 0000 "))
            writes.push_back(line.seconds);
    }
    if (writes.size() < 3)
        return {};
    return {writes[1], writes[writes.size() - 2]};
}

// Two devices plugged in together are written at the same time: each one's
// image is still going out when the other's begins. Their replies are slowed
// so that a whole update takes some seconds.
TEST(FlashProgram, WatchWritesDevicesPluggedInTogetherAtTheSameTime)
{
    TempDir dir;
    const std::string ports = dir.dir("ports");
    const std::string trace = dir.path() + "/wire.trace";
    Emulator first({"--block-delay", "5"}, "own");
    Emulator second({"--block-delay", "5"}, "own");
    ASSERT_TRUE(first.ready() && second.ready());
    Process watch(KORV_FLASH_PROGRAM, {"--watch", "--json", "--trace", trace}, {"KORVANTEMIS_PORT_MAP=" + ports});
    ASSERT_TRUE(watching(watch)) << watch.err();

    std::filesystem::create_symlink(terminalOf(first), ports + "/COM1");
    std::filesystem::create_symlink(terminalOf(second), ports + "/COM2");
    std::map<std::string, std::string> results;
    for (int i = 0; i < 2; ++i) {
        const QJsonObject result = nextResult(watch);
        results[field(result, "port")] = field(result, "result");
    }
    EXPECT_EQ(results, (std::map<std::string, std::string>{{"COM1", "updated"}, {"COM2", "updated"}}));
    watch.signal(SIGINT);
    EXPECT_EQ(watch.wait(kRunLimit), 0) << watch.err();

    const std::vector<TraceLine> lines = traceLines(trace);
    const Span one = imageSpan(lines, "COM1");
    const Span two = imageSpan(lines, "COM2");
    ASSERT_GE(one.first, 0);
    ASSERT_GE(two.first, 0);
    EXPECT_LT(std::max(one.first, two.first), std::min(one.last, two.last))
        << "COM1 " << one.first << " to " << one.last << ", COM2 " << two.first << " to " << two.last;
    for (Emulator* device : {&first, &second})
        EXPECT_TRUE(contains(device->stop(), "\"pusk\":true"));
}

// A port whose link is moved to another device in one step (a new link
// renamed over it, as the system moves a device link) is a new device.
TEST(FlashProgram, WatchTakesAPortLinkMovedToAnotherDeviceForANewDevice)
{
    TempDir dir;
    const std::string ports = dir.dir("ports");
    Emulator first({"--name", "KV-1"}, "own");
    Emulator second({"--name", "KV-2"}, "own");
    ASSERT_TRUE(first.ready() && second.ready());
    Process watch(KORV_FLASH_PROGRAM, {"--watch", "--json"}, {"KORVANTEMIS_PORT_MAP=" + ports});
    ASSERT_TRUE(watching(watch)) << watch.err();

    std::filesystem::create_symlink(terminalOf(first), ports + "/COM1");
    const QJsonObject before = nextResult(watch);
    EXPECT_EQ(field(before, "port"), "COM1");
    EXPECT_EQ(field(before, "device"), "KV-1");
    EXPECT_EQ(field(before, "result"), "updated");

    std::filesystem::create_symlink(terminalOf(second), ports + "/.COM1.new");
    ASSERT_EQ(std::rename((ports + "/.COM1.new").c_str(), (ports + "/COM1").c_str()), 0);
    const QJsonObject after = nextResult(watch);
    EXPECT_EQ(field(after, "port"), "COM1");
    EXPECT_EQ(field(after, "device"), "KV-2");
    EXPECT_EQ(field(after, "result"), "updated");

    watch.signal(SIGINT);
    EXPECT_EQ(watch.wait(kRunLimit), 0) << watch.err();
    for (Emulator* device : {&first, &second})
        EXPECT_TRUE(contains(device->stop(), "\"pusk\":true"));
}

}  // namespace
}  // namespace korv
