// A station's run over real ports: a port map in a folder of its own, each
// entry a link to a pseudo-terminal that stands for an adapter; a device
// unplugged and plugged again is its entry removed and made again.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "jobs/StationRunner.h"
#include "support/Pty.h"
#include "update/Protocol.h"

namespace korv::jobs {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous: only a step that never comes fails.
constexpr auto kPatience = 20s;

// Ends a run as Ctrl-C does, from the test's thread.
class TestInterrupts final : public InterruptSource {
public:
    void watch(std::function<void()> onInterrupt) override
    {
        std::lock_guard lock(mutex_);
        onInterrupt_ = std::move(onInterrupt);
    }
    bool interrupted() const override
    {
        std::lock_guard lock(mutex_);
        return interrupted_;
    }
    void interrupt()
    {
        std::lock_guard lock(mutex_);
        interrupted_ = true;
        if (onInterrupt_)
            onInterrupt_();
    }

private:
    mutable std::mutex mutex_;
    std::function<void()> onInterrupt_;
    bool interrupted_ = false;
};

// What the run told, in order, for the test's thread to wait on.
class Told final : public StationObserver {
public:
    struct Event {
        enum class Kind { Placed, Gone, Starting, Ended } kind;
        std::size_t slot;
    };

    void placeChanged(std::size_t slot, const std::optional<Place>& place) override
    {
        add({place ? Event::Kind::Placed : Event::Kind::Gone, slot});
    }
    std::unique_ptr<PortJobObserver> starting(std::size_t slot, const PortTarget&, const PortDetails&) override
    {
        add({Event::Kind::Starting, slot});
        return std::make_unique<PortJobObserver>();
    }
    void ended(std::size_t slot, AttemptEnd) override { add({Event::Kind::Ended, slot}); }

    // Waits until the run has told kind count times in all.
    bool waitFor(Event::Kind kind, int count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return countLocked(kind) >= count; });
    }
    std::vector<Event> events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    void add(Event event)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }
    int countLocked(Event::Kind kind) const
    {
        int n = 0;
        for (const Event& e : events_)
            n += e.kind == kind ? 1 : 0;
        return n;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

class StationRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(device.isOpen());
        ASSERT_EQ(::setenv("KORVANTEMIS_PORT_MAP", ports.c_str(), 1), 0);
        ASSERT_FALSE(book.check());
        station.name = "Line";
        station.slots.push_back({"Jig 1", station::PortPlace{1}, 1});
        // A device that never answers keeps its job going until the reply is given up.
        settings.identifyTimeout = 3s;
    }
    void TearDown() override { ::unsetenv("KORVANTEMIS_PORT_MAP"); }

    void plug() const { std::filesystem::create_symlink(device.slavePath(), ports + "/COM1"); }
    void unplug() const { std::filesystem::remove(ports + "/COM1"); }

    // Runs the station on a thread of its own until the test interrupts it.
    void run()
    {
        runner.emplace(JobsSetup{image, {}, settings, interrupts, {}}, StationRunSetup{station, book, "built-in", {}});
        thread = std::thread([this] { runner->run(told); });
    }
    void stop()
    {
        interrupts.interrupt();
        if (thread.joinable())
            thread.join();
    }

    test::TempDir dir;
    const std::string ports = dir.dir("ports");
    test::Pty device;
    records::RecordBook book{dir.path() + "/records", "Line"};
    station::Station station;
    const ImageStore image{std::vector<std::uint8_t>(protocol::kImageBytes, 0xA5)};
    PortJobSettings settings;
    TestInterrupts interrupts;
    Told told;
    std::optional<StationRunner> runner;
    std::thread thread;
};

using Kind = Told::Event::Kind;

// A device plugged in again while the slot's previous job is still ending
// is seen out first: its job starts only once the first has ended, never
// beside it on the same port.
TEST_F(StationRun, ADevicePluggedInAgainWaitsForTheSlotsJobToEnd)
{
    run();
    plug();
    ASSERT_TRUE(told.waitFor(Kind::Starting, 1));
    // The job has opened the port and asked the device who it is.
    ASSERT_NE(device.receiveAny(std::chrono::duration_cast<std::chrono::milliseconds>(kPatience)), "");
    unplug();
    ASSERT_TRUE(told.waitFor(Kind::Gone, 1));
    plug();
    ASSERT_TRUE(told.waitFor(Kind::Placed, 2));
    ASSERT_TRUE(told.waitFor(Kind::Ended, 1));
    ASSERT_TRUE(told.waitFor(Kind::Starting, 2));
    stop();

    int running = 0;
    for (const Told::Event& event : told.events()) {
        if (event.kind == Kind::Starting) {
            EXPECT_EQ(++running, 1) << "a second job started on the slot's port";
        } else if (event.kind == Kind::Ended) {
            --running;
        }
    }
    EXPECT_EQ(running, 0);
}

}  // namespace
}  // namespace korv::jobs
