// The port watcher against the system's own notifications: on Linux a port
// map directory of the test's own (KORVANTEMIS_PORT_MAP), on Windows the
// registry's port table.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ports/PortWatcher.h"
#include "ports/WatchSource.h"
#include "support/Watchdog.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>

#include "ports/linux/InotifyWatchSource.h"
#include "support/Pty.h"
#endif

namespace korv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Wake = PortWatcher::Wake;

// Far enough for any wake the test waits for: reaching it is a failure.
constexpr auto kLongWait = 20s;

std::chrono::nanoseconds threadCpuTime()
{
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto ticks
        = [](const FILETIME& t) { return (static_cast<long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return std::chrono::nanoseconds((ticks(kernel) + ticks(user)) * 100);
#else
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
#endif
}

#ifndef _WIN32

namespace fs = std::filesystem;

// A port map directory, ports/, inside a temporary directory of its own, so
// that the watcher's look at the map's parent sees only what the test does.
class PortMapDir {
public:
    explicit PortMapDir(bool made = true)
    {
        if (made)
            fs::create_directory(path());
        setenv("KORVANTEMIS_PORT_MAP", path().c_str(), 1);
    }
    ~PortMapDir() { unsetenv("KORVANTEMIS_PORT_MAP"); }
    std::string path() const { return root.path() + "/ports"; }
    std::string entry(const std::string& name) const { return path() + "/" + name; }

    test::TempDir root;
};

struct MapChange {
    const char* name;
    std::function<void(const PortMapDir&)> before;  // ahead of the watcher
    std::function<void(const PortMapDir&)> change;  // after it started
};

class PortWatcherMapChange : public testing::TestWithParam<MapChange> {};

// Every change is made before the wait: one made since construction is not missed.
TEST_P(PortWatcherMapChange, WakesAsChanged)
{
    test::Watchdog watchdog(60s);
    PortMapDir map;
    if (GetParam().before)
        GetParam().before(map);
    PortWatcher watcher;
    ASSERT_TRUE(watcher.notifies());
    GetParam().change(map);
    EXPECT_EQ(watcher.waitForChange(Clock::now() + kLongWait), Wake::Changed);
}

void link(const PortMapDir& map, const std::string& name)
{
    fs::create_symlink("/dev/null", map.entry(name));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortWatcherMapChange,
    testing::Values(MapChange{"LinkCreated", nullptr, [](const PortMapDir& m) { link(m, "COM3"); }},
                    MapChange{"LinkRemoved", [](const PortMapDir& m) { link(m, "COM3"); },
                              [](const PortMapDir& m) { fs::remove(m.entry("COM3")); }},
                    MapChange{"DevicePathFileCreated", nullptr, [](const PortMapDir& m) { m.root.file("ports/COM9"); }},
                    MapChange{"MovedIn", [](const PortMapDir& m) { m.root.link("COM4", "/dev/null"); },
                              [](const PortMapDir& m) { fs::rename(m.root.path() + "/COM4", m.entry("COM4")); }},
                    MapChange{"MovedOut", [](const PortMapDir& m) { link(m, "COM4"); },
                              [](const PortMapDir& m) { fs::rename(m.entry("COM4"), m.root.path() + "/COM4"); }},
                    MapChange{"EntryAttributesChanged", [](const PortMapDir& m) { m.root.file("ports/COM5"); },
                              [](const PortMapDir& m) { fs::permissions(m.entry("COM5"), fs::perms::owner_read); }},
                    MapChange{"DirectoryRemoved", [](const PortMapDir& m) { link(m, "COM3"); },
                              [](const PortMapDir& m) { fs::remove_all(m.path()); }},
                    MapChange{"DirectoryMovedAway", nullptr,
                              [](const PortMapDir& m) { fs::rename(m.path(), m.root.path() + "/old"); }},
                    MapChange{"DirectoryReplaced", [](const PortMapDir& m) { m.root.dir("next"); },
                              [](const PortMapDir& m) {
                                  fs::remove(m.path());
                                  fs::rename(m.root.path() + "/next", m.path());
                              }}),
    [](const testing::TestParamInfo<MapChange>& info) { return std::string(info.param.name); });

TEST(PortWatcherMap, AChangeDuringAWaitEndsIt)
{
    test::Watchdog watchdog(60s);
    PortMapDir map;
    PortWatcher watcher;
    std::thread changer([&] {
        // Aims the change into the wait; one that comes first ends it all the
        // same, so a slow start weakens the test but cannot fail it.
        std::this_thread::sleep_for(200ms);
        link(map, "COM7");
    });
    const auto started = Clock::now();
    EXPECT_EQ(watcher.waitForChange(started + kLongWait), Wake::Changed);
    changer.join();
}

TEST(PortWatcherMap, AChangeIsReportedEvenPastTheDeadline)
{
    test::Watchdog watchdog(60s);
    PortMapDir map;
    PortWatcher watcher;
    link(map, "COM2");
    EXPECT_EQ(watcher.waitForChange(Clock::now() - 1s), Wake::Changed);
    EXPECT_EQ(watcher.waitForChange(Clock::now() - 1s), Wake::TimedOut);
}

TEST(PortWatcherMap, ABurstOfChangesWakesOnce)
{
    test::Watchdog watchdog(60s);
    PortMapDir map;
    PortWatcher watcher;
    for (int n = 1; n <= 30; ++n)
        link(map, "COM" + std::to_string(n));
    for (int n = 1; n <= 30; n += 2)
        fs::remove(map.entry("COM" + std::to_string(n)));
    EXPECT_EQ(watcher.waitForChange(Clock::now() + kLongWait), Wake::Changed);
    EXPECT_EQ(watcher.waitForChange(Clock::now() + 500ms), Wake::TimedOut);
}

TEST(PortWatcherMap, OtherNamesBesideTheDirectoryAreNoChange)
{
    test::Watchdog watchdog(60s);
    PortMapDir map;
    PortWatcher watcher;
    map.root.file("notes");
    map.root.dir("ports-old");
    fs::remove(map.root.path() + "/notes");
    EXPECT_EQ(watcher.waitForChange(Clock::now() + 500ms), Wake::TimedOut);
}

// A directory replaced or made again under the map's name is watched in turn.
TEST(PortWatcherMap, FollowsTheDirectoryUnderItsName)
{
    test::Watchdog watchdog(60s);
    PortMapDir map;
    map.root.dir("next");
    PortWatcher watcher;

    fs::remove(map.path());
    fs::rename(map.root.path() + "/next", map.path());
    ASSERT_EQ(watcher.waitForChange(Clock::now() + kLongWait), Wake::Changed);
    link(map, "COM1");
    EXPECT_EQ(watcher.waitForChange(Clock::now() + kLongWait), Wake::Changed);

    fs::remove_all(map.path());
    ASSERT_EQ(watcher.waitForChange(Clock::now() + kLongWait), Wake::Changed);
    EXPECT_TRUE(watcher.notifies());
    EXPECT_EQ(watcher.waitForChange(Clock::now() + 500ms), Wake::TimedOut);
    fs::create_directory(map.path());
    ASSERT_EQ(watcher.waitForChange(Clock::now() + kLongWait), Wake::Changed);
    link(map, "COM2");
    EXPECT_EQ(watcher.waitForChange(Clock::now() + kLongWait), Wake::Changed);
    EXPECT_TRUE(watcher.notifies());
}

// Without a directory to watch, the watcher wakes now and then by itself,
// and watches the directory once it is there.
TEST(PortWatcherMap, MissingDirectoryIsPolledUntilItIsMade)
{
    test::Watchdog watchdog(60s);
    PortMapDir map(false);
    PortWatcher watcher;
    EXPECT_FALSE(watcher.notifies());
    EXPECT_EQ(watcher.waitForChange(Clock::now() + kLongWait), Wake::Changed);
    EXPECT_EQ(watcher.waitForChange(Clock::now() + kLongWait), Wake::Changed);
    EXPECT_FALSE(watcher.notifies());

    fs::create_directory(map.path());
    EXPECT_EQ(watcher.waitForChange(Clock::now() + kLongWait), Wake::Changed);
    ASSERT_TRUE(watcher.notifies());
    link(map, "COM6");
    EXPECT_EQ(watcher.waitForChange(Clock::now() + kLongWait), Wake::Changed);
    EXPECT_EQ(watcher.waitForChange(Clock::now() + 500ms), Wake::TimedOut);
}

TEST(PortWatcherSystem, WatchesDevWithoutAPortMap)
{
    unsetenv("KORVANTEMIS_PORT_MAP");
    PortWatcher watcher;
    EXPECT_TRUE(watcher.notifies());
}

// Without a port map the watcher watches /dev for tty nodes: one made there
// (an adapter plugged in) is a change, any other node is none. Here over a
// directory of the test's own, as /dev cannot be written.
TEST(PortWatcherSystem, ATtyNodeMadeInTheDeviceDirectoryIsAChange)
{
    test::Watchdog watchdog(60s);
    test::TempDir dev;
    PortWatcher watcher(ttyNodeWatchSource(dev.path()));
    ASSERT_TRUE(watcher.notifies());
    dev.file("sda1");
    dev.dir("input");
    EXPECT_EQ(watcher.waitForChange(Clock::now() + 500ms), Wake::TimedOut);
    const std::string tty = dev.file("ttyUSB0");
    EXPECT_EQ(watcher.waitForChange(Clock::now() + kLongWait), Wake::Changed);
    fs::remove(tty);
    EXPECT_EQ(watcher.waitForChange(Clock::now() + kLongWait), Wake::Changed);
    EXPECT_EQ(watcher.waitForChange(Clock::now() + 500ms), Wake::TimedOut);
}

// The inodes this process's inotify descriptors watch for entries made, as
// the kernel lists them in /proc/self/fdinfo.
std::vector<unsigned long> inodesWatchedForCreation()
{
    std::vector<unsigned long> inodes;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(fd.path(), ec).string() != "anon_inode:inotify")
            continue;
        std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
        for (std::string line; std::getline(info, line);) {
            unsigned wd = 0;
            unsigned long inode = 0;
            unsigned device = 0;
            unsigned mask = 0;
            // NOLINTNEXTLINE(cert-err34-c): the count of fields read is checked
            if (std::sscanf(line.c_str(), "inotify wd:%x ino:%lx sdev:%x mask:%x", &wd, &inode, &device, &mask) == 4
                && (mask & IN_CREATE) != 0)
                inodes.push_back(inode);
        }
    }
    return inodes;
}

// What is watched without a port map is this machine's /dev itself.
TEST(PortWatcherSystem, WithoutAPortMapDevItselfIsWatched)
{
    unsetenv("KORVANTEMIS_PORT_MAP");
    struct stat dev {};
    ASSERT_EQ(::stat("/dev", &dev), 0);
    PortWatcher watcher;
    ASSERT_TRUE(watcher.notifies());
    const std::vector<unsigned long> watched = inodesWatchedForCreation();
    EXPECT_NE(std::find(watched.begin(), watched.end(), static_cast<unsigned long>(dev.st_ino)), watched.end());
}

// The cases below run against a watched map and a missing one (polled).
struct Source {
    const char* name;
    bool made;
};
class PortWatcherSource : public testing::TestWithParam<Source> {
protected:
    PortMapDir map{GetParam().made};
};
const auto kSources = testing::Values(Source{"Watched", true}, Source{"Polled", false});
const auto kSourceName = [](const testing::TestParamInfo<Source>& info) { return std::string(info.param.name); };
#define KORV_SOURCE_TEST(name) TEST_P(PortWatcherSource, name)

#else

// On Windows the source is the registry's port table, as it is.
class PortWatcherSource : public testing::Test {};
#define KORV_SOURCE_TEST(name) TEST_F(PortWatcherSource, name)

#endif

KORV_SOURCE_TEST(StopEndsABlockedWaitAndEveryLaterOne)
{
    test::Watchdog watchdog(60s);
    PortWatcher watcher;
    Wake woke = Wake::TimedOut;
    std::thread waiter([&] { woke = watcher.waitForChange(Clock::time_point::max()); });
    // Aims the stop into the wait; one that comes first ends it all the same
    // (the next test), so a slow start weakens the test but cannot fail it.
    std::this_thread::sleep_for(300ms);
    watcher.stop();
    waiter.join();
    EXPECT_EQ(woke, Wake::Stopped);
    EXPECT_EQ(watcher.waitForChange(Clock::time_point::max()), Wake::Stopped);
    EXPECT_EQ(watcher.waitForChange(Clock::now() + kLongWait), Wake::Stopped);
}

KORV_SOURCE_TEST(StopBeforeTheWaitEndsIt)
{
    test::Watchdog watchdog(60s);
    PortWatcher watcher;
    watcher.stop();
    EXPECT_EQ(watcher.waitForChange(Clock::now() + kLongWait), Wake::Stopped);
}

KORV_SOURCE_TEST(ADeadlineWithNoChangeTimesOut)
{
    test::Watchdog watchdog(60s);
    PortWatcher watcher;
    for (const auto wait : {0ms, 300ms}) {
        const auto deadline = Clock::now() + wait;
        EXPECT_EQ(watcher.waitForChange(deadline), Wake::TimedOut) << wait.count() << " ms";
        EXPECT_GE(Clock::now(), deadline);
    }
}

// A blocked wait, not a busy one: the waiting thread's processor time
// across a whole second of waiting stays near nothing.
KORV_SOURCE_TEST(AWaitUsesNoProcessorTime)
{
    test::Watchdog watchdog(60s);
    PortWatcher watcher;
    const auto before = threadCpuTime();
    EXPECT_EQ(watcher.waitForChange(Clock::now() + 1s), Wake::TimedOut);
    EXPECT_LT(threadCpuTime() - before, 20ms);
}

#ifndef _WIN32

INSTANTIATE_TEST_SUITE_P(Sources, PortWatcherSource, kSources, kSourceName);

KORV_SOURCE_TEST(StopWinsOverAPendingChange)
{
    test::Watchdog watchdog(60s);
    PortWatcher watcher;
    fs::create_directories(map.path());
    link(map, "COM8");
    watcher.stop();
    EXPECT_EQ(watcher.waitForChange(Clock::now() + kLongWait), Wake::Stopped);
}

#else

// A value added to and taken from the port table: under Wine the value's
// data names no port, so that other programs reading the table meanwhile
// list nothing more.
TEST(PortWatcherRegistry, AChangeOfThePortTableWakesAsChanged)
{
    test::Watchdog watchdog(60s);
    PortWatcher watcher;
    if (!watcher.notifies())
        GTEST_SKIP() << "the port table gives no notifications here";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        GTEST_SKIP() << "the port table cannot be written here";
    const wchar_t name[] = L"\\Device\\PortWatcherTest";
    const wchar_t data[] = L"WATCH";
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data), sizeof data), ERROR_SUCCESS);
    EXPECT_EQ(watcher.waitForChange(Clock::now() + kLongWait), Wake::Changed);
    EXPECT_EQ(watcher.waitForChange(Clock::now() + 500ms), Wake::TimedOut);
    ASSERT_EQ(RegDeleteValueW(key, name), ERROR_SUCCESS);
    EXPECT_EQ(watcher.waitForChange(Clock::now() + kLongWait), Wake::Changed);
    RegCloseKey(key);
}

#endif

// Notifications as a script gives them, one a wait, then nothing.
class ScriptedSource final : public WatchSource {
public:
    explicit ScriptedSource(std::vector<Ready> script, int* waits) : script_(std::move(script)), waits_(waits) {}
    bool watch() override { return true; }
    void unwatch() override {}
    Ready wait(std::optional<std::chrono::milliseconds>) override
    {
        ++*waits_;
        return next_ < script_.size() ? script_[next_++] : Ready::Nothing;
    }
    void stop() override {}

private:
    std::vector<Ready> script_;
    std::size_t next_ = 0;
    int* waits_;
};

// Changes that follow one another closely end in one wake, and what comes
// after the burst starts the next; notifications that stop working are
// a change, after which the watcher polls.
TEST(PortWatcherBurst, CloseChangesWakeOnceAndALostWatchTurnsToPolling)
{
    using Ready = WatchSource::Ready;
    int waits = 0;
    PortWatcher watcher(std::make_unique<ScriptedSource>(
        std::vector<Ready>{Ready::Change, Ready::Change, Ready::Change, Ready::Nothing, Ready::Change, Ready::Lost},
        &waits));
    EXPECT_EQ(watcher.waitForChange(Clock::now() + kLongWait), Wake::Changed);
    EXPECT_EQ(waits, 4);
    EXPECT_EQ(watcher.waitForChange(Clock::now() + kLongWait), Wake::Changed);
    EXPECT_EQ(waits, 6);
    EXPECT_FALSE(watcher.notifies());
}

// A system that gives no notifications at all: every wait waits out its
// time, and the end each wait was given is kept.
class UnwatchableSource final : public WatchSource {
public:
    bool watch() override
    {
        std::lock_guard lock(mutex_);
        ++watches_;
        return false;
    }
    void unwatch() override {}
    Ready wait(std::optional<std::chrono::milliseconds> timeout) override
    {
        std::unique_lock lock(mutex_);
        if (!timeout) {
            changed_.wait(lock, [&] { return stopped_; });
            return Ready::Stop;
        }
        ends_.push_back(Clock::now() + *timeout);
        return changed_.wait_for(lock, *timeout, [&] { return stopped_; }) ? Ready::Stop : Ready::Nothing;
    }
    void stop() override
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

    int watches() const
    {
        std::lock_guard lock(mutex_);
        return watches_;
    }
    std::vector<Clock::time_point> ends() const
    {
        std::lock_guard lock(mutex_);
        return ends_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;
    int watches_ = 0;
    std::vector<Clock::time_point> ends_;
};

// Where no notification can be had, the watcher looks every 2 s, as the
// README says: it waits until 2 s after it began, wakes as changed, and tries
// again to watch then. The ends it asks for are checked, not how long it took.
TEST(PortWatcherPolling, WithoutNotificationsItLooksEveryTwoSeconds)
{
    test::Watchdog watchdog(60s);
    auto owned = std::make_unique<UnwatchableSource>();
    const UnwatchableSource& source = *owned;
    const Clock::time_point before = Clock::now();
    PortWatcher watcher(std::move(owned));
    const Clock::time_point after = Clock::now();
    EXPECT_FALSE(watcher.notifies());
    EXPECT_EQ(source.watches(), 1);

    EXPECT_EQ(watcher.waitForChange(Clock::now() + kLongWait), Wake::Changed);
    const std::vector<Clock::time_point> ends = source.ends();
    ASSERT_FALSE(ends.empty());
    // The wait's end is rounded up to the millisecond.
    for (const Clock::time_point end : ends) {
        EXPECT_GE(end, before + 2s);
        EXPECT_LE(end, after + 2s + 1ms);
    }
    EXPECT_EQ(source.watches(), 2) << "the watcher tries to watch again at its look";
    EXPECT_FALSE(watcher.notifies());

    // A deadline before the next look ends the wait there.
    const Clock::time_point deadline = Clock::now() + 100ms;
    EXPECT_EQ(watcher.waitForChange(deadline), Wake::TimedOut);
    watcher.stop();
    EXPECT_EQ(watcher.waitForChange(Clock::now() + kLongWait), Wake::Stopped);
}

}  // namespace
}  // namespace korv
