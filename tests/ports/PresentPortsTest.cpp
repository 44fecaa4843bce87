#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ports/PresentPorts.h"
#include "support/Pty.h"

namespace korv {
namespace {

// A port map of links to real pseudo-terminals, one of them through a
// socket's link, one leading nowhere (its node gone), with the machine's
// by-path folder beside it.
class PresentPorts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(first.isOpen() && second.isOpen());
        dir.dir("ports");
        dir.dir("by-path");
        const std::string link = dir.link("by-path/" + socket, second.slavePath());
        map = PortMap({{1, dir.link("ports/COM1", first.slavePath())},
                       {2, dir.link("ports/COM2", dir.path() + "/gone")},
                       {3, dir.link("ports/COM3", link)}});
        ASSERT_EQ(::setenv("KORVANTEMIS_BY_PATH", (dir.path() + "/by-path").c_str(), 1), 0);
    }
    void TearDown() override { ::unsetenv("KORVANTEMIS_BY_PATH"); }

    const std::string socket = "pci-0000:00:14.0-usb-0:1.3:1.0-port0";
    test::Pty first;
    test::Pty second;
    test::TempDir dir;
    PortMap map;
};

TEST_F(PresentPorts, AreThoseWhoseEntryLeadsToADevice)
{
    const std::vector<PresentPort> expected = {
        {1, dir.path() + "/ports/COM1", first.slavePath()},
        {3, dir.path() + "/ports/COM3", second.slavePath()},
    };
    EXPECT_EQ(presentPorts(map), expected);
}

TEST_F(PresentPorts, GiveTheirSocketsWhenAskedFor)
{
    const std::vector<PresentPort> expected = {
        {1, dir.path() + "/ports/COM1", first.slavePath(), ""},
        {3, dir.path() + "/ports/COM3", second.slavePath(), socket},
    };
    EXPECT_EQ(presentPorts(map, WithSockets::Yes), expected);
}

TEST(DeviceBehind, FollowsLinksToTheDevice)
{
    test::Pty device;
    const test::TempDir dir;
    ASSERT_TRUE(device.isOpen());
    const std::string link = dir.link("link", device.slavePath());
    const struct {
        std::string path;
        std::optional<std::string> expected;
    } cases[] = {
        {device.slavePath(), device.slavePath()},
        {link, device.slavePath()},
        {dir.link("link-to-link", link), device.slavePath()},
        {dir.link("nowhere", dir.path() + "/gone"), std::nullopt},
        {dir.path() + "/missing", std::nullopt},
        {"\\\\.\\COM3", "\\\\.\\COM3"},  // a Windows port's name stands for itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(deviceBehind(c.path), c.expected);
    }
}

}  // namespace
}  // namespace korv
