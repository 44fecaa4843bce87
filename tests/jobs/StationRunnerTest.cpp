// A station's run over real ports: a port map in a folder of its own, each
// entry a link to a pseudo-terminal that stands for an adapter; a device
// unplugged and plugged again is its entry removed and made again.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "jobs/NewPortTiming.h"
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
        enum class Kind { Placed, Gone, Starting, Ended, Scanned } kind;
        std::size_t slot;
        ScanOutcome scan{};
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
    void scanned(const ScanOutcome& outcome) override { add({Event::Kind::Scanned, 0, outcome}); }
    void looked() override
    {
        std::lock_guard lock(mutex_);
        lastLook_ = Clock::now();
        changed_.notify_all();
    }

    // Waits until the run has looked at its slots after when.
    bool waitLookAfter(Clock::time_point when)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return lastLook_ > when; });
    }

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
    void add(const Event& event)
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
    Clock::time_point lastLook_;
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
    void TearDown() override
    {
        stop();
        ::unsetenv("KORVANTEMIS_PORT_MAP");
    }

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

// The records the run wrote, as read back.
std::vector<records::Record> recordsIn(const std::string& folder)
{
    std::vector<records::Record> read;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".jsonl")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            std::optional<records::Record> record = records::readRecordLine(line);
            EXPECT_TRUE(record) << line;
            if (record)
                read.push_back(std::move(*record));
        }
    }
    return read;
}

// Each attempt is recorded with an id of its own, a random UUID, and with
// the station's id.
TEST_F(StationRun, EachAttemptIsRecordedWithItsOwnIdAndTheStations)
{
    station.stationId = "0f8e3a52-6c1d-4b7e-9a20-5d4c3b2a1f09";
    settings.identifyTimeout = 500ms;
    run();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        plug();
        ASSERT_TRUE(told.waitFor(Kind::Ended, attempt));
        unplug();
        ASSERT_TRUE(told.waitFor(Kind::Gone, attempt));
    }
    stop();
    const std::vector<records::Record> written = recordsIn(dir.path() + "/records");
    ASSERT_EQ(written.size(), 2u);
    const std::regex version4{"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"};
    for (const records::Record& record : written) {
        EXPECT_TRUE(std::regex_match(record.attemptId, version4)) << record.attemptId;
        EXPECT_EQ(record.stationId, station.stationId);
    }
    EXPECT_NE(written[0].attemptId, written[1].attemptId);
}

// The scans' outcomes, in order.
std::vector<ScanOutcome> scansOf(const std::vector<Told::Event>& events)
{
    std::vector<ScanOutcome> scans;
    for (const Told::Event& event : events) {
        if (event.kind == Kind::Scanned)
            scans.push_back(event.scan);
    }
    return scans;
}

// What each code comes to, with no device in any slot: a work order, an
// operator's badge in and out again, and codes that are refused whole.
TEST_F(StationRun, CodesAreWorkOrdersBadgesOrRefusedInWords)
{
    station.operatorRule = station::SignIn::Optional;
    station.badgePrefix = "OP-";
    station.workOrderPrefix = "WO-";
    station.labels = station::LabelRule::Required;
    struct Case {
        std::string code;
        ScanOutcome::Kind kind;
        std::optional<ScanRefusal> refusal;
    };
    const std::vector<Case> cases = {
        {"WO-2026-118", ScanOutcome::Kind::WorkOrder, {}},
        {"OP-17", ScanOutcome::Kind::SignedIn, {}},
        {"OP-17", ScanOutcome::Kind::SignedOut, {}},
        {"OP-Иванов", ScanOutcome::Kind::SignedIn, {}},
        {"OP-Петров", ScanOutcome::Kind::SignedIn, {}},
        {"KV-0001", ScanOutcome::Kind::Refused, ScanRefusal::NoSlotWaits},
        {"", ScanOutcome::Kind::Refused, ScanRefusal::Empty},
        {"WO-1\x1B[2J", ScanOutcome::Kind::Refused, ScanRefusal::Control},
        {"WO-\xC0\xC1", ScanOutcome::Kind::Refused, ScanRefusal::NotUtf8},
        {"WO-" + std::string(126, '7'), ScanOutcome::Kind::Refused, ScanRefusal::TooLong},
        {"WO-" + std::string(125, '7'), ScanOutcome::Kind::WorkOrder, {}},
    };
    run();
    for (const Case& c : cases)
        runner->scan(c.code);
    ASSERT_TRUE(told.waitFor(Kind::Scanned, static_cast<int>(cases.size())));
    const std::vector<ScanOutcome> scans = scansOf(told.events());
    ASSERT_EQ(scans.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(scans[i].kind, cases[i].kind) << i;
        EXPECT_EQ(scans[i].refusal, cases[i].refusal) << i;
        EXPECT_EQ(scans[i].code, cases[i].code) << i;
        EXPECT_FALSE(scans[i].idle) << i;
    }
    // A slot that is none is refused as such, whatever the code.
    runner->scan("KV-0001", 7);
    ASSERT_TRUE(told.waitFor(Kind::Scanned, static_cast<int>(cases.size()) + 1));
    EXPECT_EQ(scansOf(told.events()).back().refusal, ScanRefusal::NoSuchSlot);
    stop();
    EXPECT_EQ(runner->operatorName(), "OP-Петров");
    EXPECT_EQ(runner->workOrder(), "WO-" + std::string(125, '7'));
}

// With an operator required, a device plugged in waits, not identified,
// until someone signs in; any code then is the operator's name.
TEST_F(StationRun, ARequiredOperatorHoldsDevicesBackUntilSignedIn)
{
    station.operatorRule = station::SignIn::Required;
    run();
    plug();
    ASSERT_TRUE(told.waitFor(Kind::Placed, 1));
    // The device is due once settled: the run looks at it again at least
    // once more before anyone signs in.
    ASSERT_TRUE(told.waitLookAfter(Clock::now() + kNewPortSettle));
    runner->scan("Иванов И. И.");
    ASSERT_TRUE(told.waitFor(Kind::Scanned, 1));
    ASSERT_TRUE(told.waitFor(Kind::Starting, 1));
    stop();
    const std::vector<Told::Event> events = told.events();
    const auto signedIn = std::find_if(events.begin(), events.end(), [](const Told::Event& e) {
        return e.kind == Kind::Scanned && e.scan.kind == ScanOutcome::Kind::SignedIn;
    });
    const auto started
        = std::find_if(events.begin(), events.end(), [](const Told::Event& e) { return e.kind == Kind::Starting; });
    ASSERT_NE(signedIn, events.end());
    EXPECT_EQ(signedIn->scan.code, "Иванов И. И.");
    EXPECT_LT(signedIn - events.begin(), started - events.begin()) << "a device was taken before anyone signed in";
}

// The operator is signed out once no device has been in any slot for the
// station's time: not while a device is being handled, however long.
TEST_F(StationRun, AnOperatorIsSignedOutOnlyAfterTheTimeWithoutAnyDevice)
{
    station.operatorRule = station::SignIn::Required;
    station.operatorTimeout = 300ms;
    run();
    runner->scan("OP-5");
    ASSERT_TRUE(told.waitFor(Kind::Scanned, 1));
    plug();
    // The device never answers: its job lasts the whole identify timeout,
    // ten times the operator's time.
    ASSERT_TRUE(told.waitFor(Kind::Starting, 1));
    ASSERT_TRUE(told.waitFor(Kind::Ended, 1));
    unplug();
    ASSERT_TRUE(told.waitFor(Kind::Gone, 1));
    ASSERT_TRUE(told.waitFor(Kind::Scanned, 2));
    stop();
    const std::vector<Told::Event> events = told.events();
    ASSERT_EQ(events.back().kind, Kind::Scanned);
    EXPECT_EQ(events.back().scan.kind, ScanOutcome::Kind::SignedOut);
    EXPECT_TRUE(events.back().scan.idle);
    EXPECT_EQ(events.back().scan.code, "OP-5");
    EXPECT_EQ(runner->operatorName(), "");
}

}  // namespace
}  // namespace korv::jobs