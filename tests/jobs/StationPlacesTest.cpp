// Where each slot's adapter is found, from its place in the station file to
// the path its job opens: real pseudo-terminals behind a port map and a
// by-path folder, as udev and the system lay them out.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "jobs/StationPlaces.h"
#include "support/Pty.h"

namespace korv::jobs {
namespace {

using station::DevicePlace;
using station::PortPlace;
using station::SocketPlace;

class SlotPlaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const test::Pty* pty : {&mapped, &numbered, &bare, &linkOnly})
            ASSERT_TRUE(pty->isOpen());
        ASSERT_EQ(::setenv("KORVANTEMIS_PORT_MAP", dir.dir("ports").c_str(), 1), 0);
        ASSERT_EQ(::setenv("KORVANTEMIS_BY_PATH", dir.dir("sockets").c_str(), 1), 0);
        dir.link("ports/COM1", mapped.slavePath());
        dir.link("sockets/socket-1", mapped.slavePath());
        dir.link("ports/COM2", numbered.slavePath());
        dir.link("sockets/socket-2", linkOnly.slavePath());
    }
    void TearDown() override
    {
        ::unsetenv("KORVANTEMIS_PORT_MAP");
        ::unsetenv("KORVANTEMIS_BY_PATH");
    }

    std::string at(const std::string& name) const { return dir.path() + "/" + name; }

    test::TempDir dir;
    test::Pty mapped;    // COM1, in socket-1
    test::Pty numbered;  // COM2, no socket
    test::Pty bare;      // no entry, no socket
    test::Pty linkOnly;  // socket-2, no entry
};

TEST_F(SlotPlaces, EachSlotIsFoundAtItsPlace)
{
    const std::string alias = dir.link("alias", numbered.slavePath());
    const std::vector<station::Slot> slots = {
        {"by socket", SocketPlace{"socket-1"}, 1},
        {"by port", PortPlace{2}, 2},
        {"by device", DevicePlace{bare.slavePath()}, 3},
        {"by a link to a mapped port", DevicePlace{alias}, 4},
        {"by a socket no entry leads to", SocketPlace{"socket-2"}, 5},
        {"socket empty", SocketPlace{"socket-9"}, 6},
        {"port absent", PortPlace{9}, 7},
        {"device absent", DevicePlace{at("missing")}, 8},
    };
    const std::map<int, Place> expected = {
        {0, {at("ports/COM1"), mapped.slavePath(), 1}},
        {1, {at("ports/COM2"), numbered.slavePath(), 2}},
        {2, {bare.slavePath(), bare.slavePath(), std::nullopt}},
        {3, {alias, numbered.slavePath(), 2}},
        {4, {at("sockets/socket-2"), linkOnly.slavePath(), std::nullopt}},
    };
    const std::map<int, Place> found = findPlaces(slots);
    EXPECT_EQ(found.size(), expected.size());
    for (const auto& [index, place] : expected) {
        SCOPED_TRACE(slots[static_cast<std::size_t>(index)].name);
        const auto it = found.find(index);
        ASSERT_NE(it, found.end());
        EXPECT_EQ(it->second.path, place.path);
        EXPECT_EQ(it->second.device, place.device);
        EXPECT_EQ(it->second.number, place.number);
    }
}

}  // namespace
}  // namespace korv::jobs
