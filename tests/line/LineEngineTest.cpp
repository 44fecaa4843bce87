// The line window's engine against emulated devices in the slots of a
// station: what each tile shows at each stage, what the records say, and how
// the engine stops.

// Before Qt's headers: their "slots" is a macro, and a station has slots.
#include "line/StationLine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "LineBench.h"
#include "cli/FlashRunSupport.h"
#include "line/TileLines.h"
#include "records/LocalTime.h"
#include "support/FileOpens.h"
#include "support/HeldPort.h"

namespace korv {
namespace {

using namespace test;
using line::Tile;
using line::TileState;
using LineEngine = LineBench;

// A tile's detail that ends with the local time its attempt ended, "14:05".
bool endsWithClockTime(const std::string& text)
{
    return std::regex_match(text, std::regex(".* [0-2][0-9]:[0-5][0-9]"));
}

// The device as the tile holds it: its model and version, "KV-12 8.6".
std::string deviceOf(const Tile& tile)
{
    return tile.device ? tile.device->name + " " + tile.device->version : std::string();
}

std::vector<TileState> statesOf(const std::vector<Tile>& tiles)
{
    std::vector<TileState> states;
    for (const Tile& tile : tiles)
        states.push_back(tile.state);
    return states;
}

// Each device is updated in its slot; a result stays until its device is
// taken away, and the same device plugged in again is updated again.
TEST_F(LineEngine, FourSlotsUpdateTheirDevicesAgainAfterAReplug)
{
    std::vector<std::unique_ptr<Emulator>> adapters;
    for (int i = 0; i < 4; ++i) {
        adapters.push_back(std::make_unique<Emulator>(
            std::vector<std::string>{"--firmware-version", "8." + std::to_string(i + 1), "--block-delay", "1"}, "own"));
        ASSERT_TRUE(adapters.back()->ready());
    }
    open(stationFile());
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(tile(i).state, TileState::Waiting);
        EXPECT_EQ(tile(i).port, "");
    }
    for (int i = 0; i < 4; ++i)
        plug(*adapters[static_cast<std::size_t>(i)], i);
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(waitState(i, TileState::Updated)) << i;
        const Tile shown = tile(i);
        EXPECT_EQ(shown.name, "Стенд " + std::to_string(i + 1));
        EXPECT_EQ(deviceOf(shown), "KV-12 8." + std::to_string(i + 1));
        EXPECT_EQ(shown.port, sockets + "/" + kStationSockets[i]);
        EXPECT_EQ(shown.percent, 100);
        EXPECT_TRUE(endsWithClockTime(line::wordsFor(shown).detail)) << line::wordsFor(shown).detail;
        EXPECT_EQ(shown.counts.sinceStart, (station::Count{1, 0}));
        EXPECT_EQ(shown.counts.today, (station::Count{1, 0}));
        // Each stage was shown in its turn, the bar going up while writing. A
        // job that tries again (a busy machine can make a reply late) goes
        // back to identifying and writing before its result.
        const std::vector<Tile> told = toldTiles(i);
        const std::vector<TileState> states = statesOf(told);
        ASSERT_GE(states.size(), 4U);
        EXPECT_EQ((std::vector<TileState>(states.begin(), states.begin() + 3)),
                  (std::vector<TileState>{TileState::Waiting, TileState::Identifying, TileState::Writing}));
        EXPECT_EQ(states.back(), TileState::Updated);
        for (std::size_t k = 3; k + 1 < states.size(); ++k)
            EXPECT_TRUE(states[k] == TileState::Identifying || states[k] == TileState::Writing) << k;
    }
    EXPECT_EQ(engine->view().counts.sinceStart, (station::Count{4, 0}));
    EXPECT_EQ(engine->view().name, "Линия 2");
    EXPECT_EQ(engine->view().imageSha256.size(), 64U);

    // Taken away, the first slot waits, its count kept; plugged in again, updated again.
    unplug(0);
    ASSERT_TRUE(waitState(0, TileState::Waiting));
    EXPECT_EQ(tile(0).port, "");
    EXPECT_FALSE(tile(0).device);
    EXPECT_EQ(tile(0).counts.sinceStart, (station::Count{1, 0}));
    plug(*adapters[0], 0);
    ASSERT_TRUE(waitFor([&] { return tile(0).counts.sinceStart.updated == 2; }, kLimit));
    EXPECT_EQ(tile(0).state, TileState::Updated);
    EXPECT_EQ(engine->view().counts.today, (station::Count{5, 0}));
    EXPECT_TRUE(engine->busySlots().empty());
    engine->stop();

    // The records say what the tiles showed.
    std::map<std::string, int> updates;
    for (const std::string& line : recordLines()) {
        const QJsonObject record = parsedJson(line);
        EXPECT_EQ(field(record, "result"), "updated");
        EXPECT_EQ(field(record, "image"), "built-in");
        EXPECT_EQ(field(record, "image_sha256"), engine->view().imageSha256);
        const std::string slot = field(record, "slot");
        const std::size_t index = static_cast<std::size_t>(slot.back() - '1');
        EXPECT_EQ(field(record, "model") + " " + field(record, "version"), deviceOf(tile(index))) << slot;
        ++updates[slot];
    }
    EXPECT_EQ(updates, (std::map<std::string, int>{{"Стенд 1", 2}, {"Стенд 2", 1}, {"Стенд 3", 1}, {"Стенд 4", 1}}));
}

// A failure on the tile, in words and with what to do, and in the records.
struct FailureCase {
    const char* name;
    std::vector<std::string> emulator;
    const char* headline;
    const char* advice;
    const char* device;  // as the tile shows it
    const char* result;  // as the records give it
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class LineFailure : public LineBench, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LineFailure, IsShownAndRecorded)
{
    const FailureCase& c = GetParam();
    Emulator adapter(c.emulator, "own");
    ASSERT_TRUE(adapter.ready());
    open(stationFile("models = KV-12, KV-14\n", 2));
    plug(adapter, 1);
    ASSERT_TRUE(waitState(1, TileState::Failed));
    const Tile shown = tile(1);
    const line::TileLines words = line::wordsFor(shown);
    EXPECT_TRUE(words.detail.starts_with(std::string(c.headline) + " · ")) << words.detail;
    EXPECT_TRUE(endsWithClockTime(words.detail)) << words.detail;
    EXPECT_EQ(words.advice, c.advice);
    EXPECT_EQ(deviceOf(shown), c.device);
    EXPECT_EQ(shown.counts.sinceStart, (station::Count{0, 1}));
    EXPECT_EQ(engine->view().counts.sinceStart, (station::Count{0, 1}));
    EXPECT_EQ(tile(0).state, TileState::Waiting);
    engine->stop();
    const std::vector<std::string> lines = recordLines();
    ASSERT_EQ(lines.size(), 1U);
    const QJsonObject record = parsedJson(lines.front());
    EXPECT_EQ(field(record, "slot"), "Стенд 2");
    EXPECT_EQ(field(record, "result"), c.result);
    EXPECT_FALSE(field(record, "reason").empty());
}

const FailureCase kFailures[] = {
    {"SilentDevice",
     {"--no-identity"},
     "The device did not answer",
     "Check that the device is in bootloader mode, and plug it in again",
     "",
     "not-identified"},
    {"WrongCheckValue",
     {"--wrong-crc-at", "5"},
     "The device reported a wrong check value",
     "The device has no working firmware: plug it in again to write it anew",
     "KV-12 8.6",
     "transfer-failed"},
    {"WrongModel",
     {"--name", "KV-99"},
     "Wrong model: KV-99",
     "This station takes KV-12, KV-14: set the device aside",
     "KV-99 8.6",
     "wrong-device"},
    {"SilentInTheMiddle",
     {"--silent-at", "40"},
     "The device stopped answering",
     "The device has no working firmware: plug it in again to write it anew",
     "KV-12 8.6",
     "transfer-failed"},
};

INSTANTIATE_TEST_SUITE_P(Devices, LineFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// A cable pulled in the middle: the tile said why before the slot waited again.
TEST_F(LineEngine, ADevicePulledOutInTheMiddleIsShownAsSuch)
{
    Emulator adapter({"--hangup-at", "60", "--block-delay", "2"}, "own");
    ASSERT_TRUE(adapter.ready());
    open(stationFile({}, 1));
    plug(adapter, 0);
    ASSERT_TRUE(waitFor([&] { return tile(0).counts.sinceStart.failed == 1; }, kLimit));
    const std::vector<Tile> told = toldTiles(0);
    const auto failed
        = std::find_if(told.begin(), told.end(), [](const Tile& t) { return t.state == TileState::Failed; });
    ASSERT_NE(failed, told.end());
    EXPECT_TRUE(line::wordsFor(*failed).detail.starts_with("The device was disconnected during the update"))
        << line::wordsFor(*failed).detail;
    EXPECT_EQ(deviceOf(*failed), "KV-12 8.6");
    EXPECT_NE(std::find_if(told.begin(), failed, [](const Tile& t) { return t.state == TileState::Writing; }), failed);
    engine->stop();
    const std::vector<std::string> lines = recordLines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(field(parsedJson(lines.front()), "result"), "transfer-failed");
}

// Stopped while two slots write: both named as busy, both interrupted and recorded so.
TEST_F(LineEngine, StopInterruptsAndRecordsEveryUpdate)
{
    Emulator first({"--block-delay", "50"}, "own");
    Emulator second({"--block-delay", "50"}, "own");
    ASSERT_TRUE(first.ready() && second.ready());
    open(stationFile({}, 3));
    plug(first, 0);
    plug(second, 2);
    ASSERT_TRUE(waitFor([&] { return tile(0).percent > 0 && tile(2).percent > 0; }, kLimit));
    EXPECT_EQ(tile(0).state, TileState::Writing);
    EXPECT_EQ(engine->busySlots(), (std::vector<std::string>{"Стенд 1", "Стенд 3"}));
    engine->stop();
    EXPECT_TRUE(engine->busySlots().empty());
    for (const std::size_t slot : {0U, 2U}) {
        EXPECT_EQ(tile(slot).state, TileState::Failed);
        EXPECT_TRUE(line::wordsFor(tile(slot)).detail.starts_with("The update was interrupted"))
            << line::wordsFor(tile(slot)).detail;
    }
    std::set<std::string> interrupted;
    for (const std::string& line : recordLines()) {
        const QJsonObject record = parsedJson(line);
        EXPECT_EQ(field(record, "result"), "interrupted");
        interrupted.insert(field(record, "slot"));
    }
    EXPECT_EQ(interrupted, (std::set<std::string>{"Стенд 1", "Стенд 3"}));
    EXPECT_FALSE(contains(first.stop(), "\"pusk\":true"));
}

// The records' folder gone: the slot whose record failed stops and the
// station says why; the other slot goes on.
TEST_F(LineEngine, ASlotWhoseRecordFailedStops)
{
    Emulator first({}, "own");
    Emulator again({}, "own");
    Emulator beside({}, "own");
    ASSERT_TRUE(first.ready() && again.ready() && beside.ready());
    open(stationFile({}, 2));
    EXPECT_TRUE(engine->view().problem.empty());
    std::filesystem::remove_all(records);
    plug(first, 0);
    ASSERT_TRUE(waitState(0, TileState::Stopped));
    EXPECT_EQ(line::wordsFor(tile(0)).detail, "The record could not be written");
    EXPECT_EQ(line::wordsFor(tile(0)).advice, "This slot takes no more devices until the station is started again");
    ASSERT_EQ(engine->view().problem.records.size(), 1U);
    EXPECT_EQ(engine->view().problem.records[0].slot, "Стенд 1");
    EXPECT_TRUE(line::wordsFor(engine->view()).problem.starts_with("Стенд 1: the record could not be written ("))
        << line::wordsFor(engine->view()).problem;
    // Its next device is left alone; the slot beside takes its own.
    std::filesystem::create_directory(records);
    unplug(0);
    plug(again, 0);
    plug(beside, 1);
    ASSERT_TRUE(waitState(1, TileState::Updated));
    EXPECT_EQ(tile(0).state, TileState::Stopped);
    EXPECT_FALSE(engine->view().problem.empty());
    engine->stop();
    EXPECT_FALSE(contains(again.stop(), "\"identified\":true"));
    const std::vector<std::string> lines = recordLines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(field(parsedJson(lines.front()), "slot"), "Стенд 2");
}

// The only slot stopped: the station says that no slot can take devices,
// beside the record that failed.
TEST_F(LineEngine, WhenNoSlotCanTakeDevicesTheBarSaysSo)
{
    Emulator adapter({}, "own");
    ASSERT_TRUE(adapter.ready());
    open(stationFile({}, 1));
    std::filesystem::remove_all(records);
    plug(adapter, 0);
    ASSERT_TRUE(waitFor([&] { return engine->view().problem.noSlotWorks; }, kLimit));
    EXPECT_EQ(tile(0).state, TileState::Stopped);
    const std::string problem = line::wordsFor(engine->view()).problem;
    EXPECT_TRUE(problem.starts_with("Стенд 1: the record could not be written (")) << problem;
    EXPECT_TRUE(problem.ends_with("\nno slot can take devices: their records cannot be written")) << problem;
}

// The day's counts begin with the records of an earlier run.
TEST_F(LineEngine, TodayCountsEarlierRuns)
{
    Emulator adapter({}, "own");
    ASSERT_TRUE(adapter.ready());
    const std::string file = stationFile({}, 1);
    open(file);
    plug(adapter, 0);
    ASSERT_TRUE(waitState(0, TileState::Updated));
    engine->stop();
    engine.reset();
    open(file);
    EXPECT_EQ(tile(0).counts.today, (station::Count{1, 0}));
    EXPECT_EQ(tile(0).counts.sinceStart, (station::Count{0, 0}));
    EXPECT_EQ(engine->view().counts.today, (station::Count{1, 0}));
}

// A device being identified is an update under way: closing asks about its
// jig as it does about one being written.
TEST_F(LineEngine, ASlotIdentifyingADeviceIsBusy)
{
    Emulator silent({"--no-identity"}, "own");
    ASSERT_TRUE(silent.ready());
    open(stationFile({}, 2));
    EXPECT_TRUE(engine->busySlots().empty());
    plug(silent, 1);
    ASSERT_TRUE(waitState(1, TileState::Identifying));
    EXPECT_EQ(engine->busySlots(), (std::vector<std::string>{"Стенд 2"}));
    ASSERT_TRUE(waitState(1, TileState::Failed));
    EXPECT_TRUE(engine->busySlots().empty());
}

// A port held by another program is tried again while it stays, but its
// tile keeps saying that it did not open until a try comes to something:
// it never flickers to identifying, and a free port then updates its device.
TEST_F(LineEngine, APortTriedAgainKeepsItsFailureUntilItOpens)
{
    Emulator adapter({}, "own");
    ASSERT_TRUE(adapter.ready());
    const std::string device = std::filesystem::read_symlink(adapter.portMap() + "/COM1").string();
    HeldPort held(device);
    ASSERT_TRUE(held.held());
    test::FileOpens opens(device);
    ASSERT_TRUE(opens.watching());
    open(stationFile({}, 1));
    plug(adapter, 0);
    ASSERT_TRUE(waitState(0, TileState::Failed));
    const auto failedAt = tile(0).endedAt;
    opens.forget();
    EXPECT_TRUE(opens.waitFor(2, kLimit));
    EXPECT_EQ(tile(0).endedAt, failedAt);
    held.letGo();
    ASSERT_TRUE(waitState(0, TileState::Updated));
    const std::vector<Tile> told = toldTiles(0);
    const auto failed
        = std::find_if(told.begin(), told.end(), [](const Tile& t) { return t.state == TileState::Failed; });
    ASSERT_NE(failed, told.end());
    for (auto later = failed + 1; later != told.end(); ++later)
        EXPECT_NE(later->state, TileState::Identifying) << "told as identifying after the port did not open";
}

// A slot stopped because its record could not be written stays stopped when
// its device is taken away: it never says it waits for a device.
TEST_F(LineEngine, AStoppedSlotStaysStoppedWhenItsDeviceIsUnplugged)
{
    Emulator first({}, "own");
    Emulator beside({}, "own");
    ASSERT_TRUE(first.ready() && beside.ready());
    open(stationFile({}, 2));
    std::filesystem::remove_all(records);
    plug(first, 0);
    ASSERT_TRUE(waitState(0, TileState::Stopped));
    std::filesystem::create_directory(records);
    unplug(0);
    ASSERT_TRUE(waitFor([&] { return tile(0).port.empty(); }, kLimit));
    // The slot beside takes a device from start to end: the station has
    // looked at its slots many times since.
    plug(beside, 1);
    ASSERT_TRUE(waitState(1, TileState::Updated));
    EXPECT_EQ(tile(0).state, TileState::Stopped);
    EXPECT_EQ(line::wordsFor(tile(0)).detail, "The record could not be written");
    const std::vector<Tile> told = toldTiles(0);
    const auto stopped
        = std::find_if(told.begin(), told.end(), [](const Tile& t) { return t.state == TileState::Stopped; });
    ASSERT_NE(stopped, told.end());
    for (auto later = stopped; later != told.end(); ++later)
        EXPECT_EQ(later->state, TileState::Stopped) << "told as " << static_cast<int>(later->state);
}

// At midnight the day's counts start again on their own, with no attempt to
// wake them; the counts since the start stay.
TEST_F(LineEngine, TodaysCountsStartAgainAtMidnightWithoutAnAttempt)
{
    Emulator adapter({}, "own");
    ASSERT_TRUE(adapter.ready());
    line::LineStart start = line::openLine(std::filesystem::path(stationFile({}, 2)));
    ASSERT_TRUE(start.engine) << start.problem;
    auto* station = dynamic_cast<line::StationLine*>(start.engine.get());
    ASSERT_NE(station, nullptr);
    std::atomic<bool> pastMidnight = false;
    station->countDaysBy([&pastMidnight] {
        // The day after the clock's: the records' own dates stay the clock's.
        const auto now = std::chrono::system_clock::now();
        return records::localTime(pastMidnight ? now + std::chrono::hours(24) : now).date;
    });
    engine = std::move(start.engine);
    engine->start([] {});
    plug(adapter, 0);
    ASSERT_TRUE(waitState(0, TileState::Updated));
    EXPECT_EQ(engine->view().counts.today, (station::Count{1, 0}));
    pastMidnight = true;
    EXPECT_TRUE(waitFor(
        [&] {
            return engine->view().counts.today == station::Count{0, 0};
        },
        kLimit))
        << "the day's counts waited for an attempt";
    EXPECT_EQ(tile(0).counts.today, (station::Count{0, 0}));
    EXPECT_EQ(tile(0).counts.sinceStart, (station::Count{1, 0}));
    EXPECT_EQ(engine->view().counts.sinceStart, (station::Count{1, 0}));
    EXPECT_EQ(tile(0).state, TileState::Updated);
}

}  // namespace
}  // namespace korv
