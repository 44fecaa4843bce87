// The one watch of ports that a station, a watch and learning share: what it
// tells of places that come, change and go, and when each is due. The places
// are the test's own; the system's notifications come from an empty port map.

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

#include "jobs/PortWatch.h"
#include "support/Pty.h"

namespace korv::jobs {
namespace {

using namespace std::chrono_literals;
using Clock = PortWatch::Clock;
using Change = PortWatch::Change;

const Place kFirst{"/ports/COM1", "/dev/pts/1", 1};
const Place kSecond{"/ports/COM2", "/dev/pts/2", 2};
// The same entry, moved to another device in one step.
const Place kFirstMoved{"/ports/COM1", "/dev/pts/7", 1};

const auto kAlways = [](int) { return true; };

class Watch : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::setenv("KORVANTEMIS_PORT_MAP", ports.path().c_str(), 1), 0); }
    void TearDown() override { ::unsetenv("KORVANTEMIS_PORT_MAP"); }

    // What is there, as the test says; read on the watch's thread.
    void set(PortWatch::Places places)
    {
        std::lock_guard lock(mutex);
        now = std::move(places);
    }
    PortWatch watchWith(PortWatch::Rules rules)
    {
        return PortWatch(rules, [this] {
            std::lock_guard lock(mutex);
            return now;
        });
    }

    test::TempDir ports;
    std::mutex mutex;
    PortWatch::Places now;
    const Clock::time_point t0 = Clock::now();
};

TEST_F(Watch, AnArrivalIsDueOnceItHasSettled)
{
    PortWatch watch = watchWith({250ms});
    set({{1, kFirst}});
    EXPECT_EQ(watch.look(t0), (std::vector<Change>{{1, kFirst}}));
    EXPECT_TRUE(watch.takeDue(t0 + 249ms, kAlways).empty());
    EXPECT_EQ(watch.takeDue(t0 + 250ms, kAlways), std::vector<int>{1});
    EXPECT_TRUE(watch.takeDue(t0 + 1h, kAlways).empty()) << "handed out twice";
    ASSERT_NE(watch.placeOf(1), nullptr);
    EXPECT_EQ(*watch.placeOf(1), kFirst);
}

TEST_F(Watch, WhatIsThereAtTheStartIsLeftAloneWhenTheRulesSaySo)
{
    PortWatch watch = watchWith({1s, {}, false});
    set({{1, kFirst}});
    EXPECT_EQ(watch.look(t0), (std::vector<Change>{{1, kFirst}}));
    EXPECT_TRUE(watch.takeDue(t0 + 1h, kAlways).empty());
    set({{1, kFirst}, {2, kSecond}});
    EXPECT_EQ(watch.look(t0 + 2s), (std::vector<Change>{{2, kSecond}}));
    EXPECT_TRUE(watch.takeDue(t0 + 2s, kAlways).empty());
    EXPECT_EQ(watch.takeDue(t0 + 3s, kAlways), std::vector<int>{2});
}

TEST_F(Watch, AnEntryMovedToAnotherDeviceIsANewArrival)
{
    PortWatch watch = watchWith({0ms});
    set({{1, kFirst}});
    watch.look(t0);
    EXPECT_EQ(watch.takeDue(t0, kAlways), std::vector<int>{1});
    set({{1, kFirstMoved}});
    EXPECT_EQ(watch.look(t0 + 1s), (std::vector<Change>{{1, kFirstMoved}}));
    EXPECT_EQ(watch.takeDue(t0 + 1s, kAlways), std::vector<int>{1});
    // Unchanged, it is told and due no more.
    EXPECT_TRUE(watch.look(t0 + 2s).empty());
    EXPECT_TRUE(watch.takeDue(t0 + 2s, kAlways).empty());
}

TEST_F(Watch, APlaceThatWentIsForgottenAndItsReturnIsNew)
{
    PortWatch watch = watchWith({250ms});
    set({{1, kFirst}, {2, kSecond}});
    watch.look(t0);
    set({{2, kSecond}});
    EXPECT_EQ(watch.look(t0 + 100ms), (std::vector<Change>{{1, std::nullopt}}));
    EXPECT_EQ(watch.placeOf(1), nullptr);
    EXPECT_EQ(watch.takeDue(t0 + 1h, kAlways), std::vector<int>{2});
    set({{1, kFirst}, {2, kSecond}});
    EXPECT_EQ(watch.look(t0 + 2h), (std::vector<Change>{{1, kFirst}}));
    EXPECT_EQ(watch.takeDue(t0 + 2h + 250ms, kAlways), std::vector<int>{1});
}

TEST_F(Watch, ADueKeyThatMayNotStartStaysDue)
{
    PortWatch watch = watchWith({0ms});
    set({{1, kFirst}, {2, kSecond}});
    watch.look(t0);
    EXPECT_EQ(watch.takeDue(t0, [](int key) { return key != 1; }), std::vector<int>{2});
    EXPECT_EQ(watch.takeDue(t0 + 1s, kAlways), std::vector<int>{1});
}

TEST_F(Watch, AKeyIsDueAgainOnlyWhileItIsThere)
{
    PortWatch watch = watchWith({0ms});
    set({{1, kFirst}});
    watch.look(t0);
    watch.takeDue(t0, kAlways);
    watch.dueAgain(1, t0 + 1s);
    watch.dueAgain(2, t0 + 1s);
    EXPECT_TRUE(watch.takeDue(t0 + 999ms, kAlways).empty());
    EXPECT_EQ(watch.takeDue(t0 + 1s, kAlways), std::vector<int>{1});
    // Gone before its time: not due.
    watch.dueAgain(1, t0 + 2s);
    set({});
    watch.look(t0 + 1500ms);
    set({{1, kFirst}});
    EXPECT_TRUE(watch.takeDue(t0 + 3s, kAlways).empty());
}

// A wait ends of itself: at the next look, which finds a change no
// notification told of, and when a key falls due. A stop from another
// thread after a generous bound ends a wait that would not.
class Waiting : public Watch {
protected:
    std::optional<std::vector<Change>> waitBounded(PortWatch& watch, NextWake wake)
    {
        auto waited = std::async(std::launch::async, [&] { return watch.wait(wake, kAlways); });
        if (waited.wait_for(20s) != std::future_status::ready)
            watch.stop();
        return waited.get();
    }
};

TEST_F(Waiting, EndsAtTheNextLookWithWhatChanged)
{
    PortWatch watch = watchWith({0ms, 50ms});
    watch.look(Clock::now());
    set({{1, kFirst}});
    std::optional<std::vector<Change>> changes;
    for (int n = 0; n < 3 && (!changes || changes->empty()); ++n)
        changes = waitBounded(watch, NextWake(Clock::now()));
    ASSERT_TRUE(changes.has_value()) << "the wait did not end";
    EXPECT_EQ(*changes, (std::vector<Change>{{1, kFirst}}));
}

TEST_F(Waiting, EndsWhenAKeyFallsDue)
{
    PortWatch watch = watchWith({100ms});
    set({{1, kFirst}});
    watch.look(Clock::now());
    ASSERT_TRUE(waitBounded(watch, NextWake(Clock::now())).has_value()) << "the wait did not end";
    EXPECT_EQ(watch.takeDue(Clock::now(), kAlways), std::vector<int>{1});
}

TEST_F(Waiting, EndsWithNothingOnceStopped)
{
    PortWatch watch = watchWith({0ms});
    watch.stop();
    EXPECT_FALSE(watch.wait(NextWake(Clock::now()), kAlways).has_value());
}

}  // namespace
}  // namespace korv::jobs
