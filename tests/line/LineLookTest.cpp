// The line window's look and rules that every face draws from, in one table
// each: a face that drew otherwise would fail its own check against these.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "line/LineLook.h"
#include "line/TileLines.h"

namespace korv::line {
namespace {

double contrast(Colour a, Colour b)
{
    const auto luminance = [](Colour c) {
        const auto channel = [](int value) {
            const double v = value / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct LookCase {
    TileState state;
    TileLook look;
};

constexpr Colour kWhite{0xFF, 0xFF, 0xFF};
constexpr Colour kDark{0x21, 0x21, 0x21};
constexpr Colour kBlue{0x15, 0x65, 0xC0};
constexpr Colour kPaleAmber{0xFF, 0xE0, 0x82};

const LookCase kLooks[] = {
    {TileState::Waiting, {{0x9E, 0x9E, 0x9E}, kDark, kBlue, kPaleAmber}},
    {TileState::Identifying, {kBlue, kWhite, kBlue, kPaleAmber}},
    {TileState::Labelling, {{0x6A, 0x1B, 0x9A}, kWhite, kBlue, kPaleAmber}},
    {TileState::Writing, {{0xFF, 0xB3, 0x00}, kDark, kBlue, kPaleAmber}},
    {TileState::Updated, {{0x2E, 0x7D, 0x32}, kWhite, kBlue, kPaleAmber}},
    {TileState::Failed, {{0xC6, 0x28, 0x28}, kWhite, kBlue, kPaleAmber}},
    {TileState::Stopped, {{0x5D, 0x0A, 0x0A}, kWhite, kBlue, kPaleAmber}},
};

// Each state its own background, its text readable on it (4.5:1), the
// percent readable on the bar and on its trough.
TEST(LineLook, EachStateItsColours)
{
    std::set<std::tuple<int, int, int>> backgrounds;
    for (const LookCase& c : kLooks) {
        SCOPED_TRACE(static_cast<int>(c.state));
        const TileLook look = lookOf(c.state);
        EXPECT_EQ(look, c.look);
        EXPECT_GE(contrast(look.background, look.text), 4.5);
        EXPECT_GE(contrast(look.bar, kOnBar), 4.5);
        backgrounds.insert({look.background.red, look.background.green, look.background.blue});
    }
    EXPECT_EQ(backgrounds.size(), std::size(kLooks));
    EXPECT_GE(contrast(lookOf(TileState::Writing).trough, lookOf(TileState::Writing).text), 4.5);
    EXPECT_GE(contrast(kBarBackground, kBarText), 4.5);
    EXPECT_GE(contrast(kProblemBackground, kProblemText), 4.5);
}

// What a scan came to is drawn at once: it shows in the last scan, a
// tile's label, queue or pick, a tile come to wait, the operator or the
// work order; a percent alone is no scan's.
TEST(LineLook, AScansOutcomeIsToldFromOtherChanges)
{
    StationView before;
    before.tiles.resize(2);
    before.tiles[0].state = TileState::Writing;
    const std::pair<const char*, std::function<void(StationView&)>> changes[] = {
        {"last scan", [](StationView& v) { v.lastScan = jobs::ScanOutcome{}; }},
        {"label taken", [](StationView& v) { v.tiles[1].label.state = TileLabel::State::Taken; }},
        {"label code", [](StationView& v) { v.tiles[1].label.code = "KV-1"; }},
        {"refusal", [](StationView& v) { v.tiles[1].label.refusal = jobs::ScanRefusal::NoMatch; }},
        {"earlier", [](StationView& v) { v.tiles[1].label.earlier = records::EarlierUpdate{}; }},
        {"queue", [](StationView& v) { v.tiles[1].label.queue = 2; }},
        {"picked", [](StationView& v) { v.tiles[1].label.picked = true; }},
        {"labelling", [](StationView& v) { v.tiles[1].state = TileState::Labelling; }},
        {"operator", [](StationView& v) { v.operatorName = "Иванова"; }},
        {"work order", [](StationView& v) { v.workOrder = "WO-1"; }},
    };
    for (const auto& [name, change] : changes) {
        StationView now = before;
        change(now);
        EXPECT_TRUE(scanShownChanged(before, now)) << name;
        EXPECT_FALSE(scanShownChanged(now, now)) << name;
    }
    StationView percent = before;
    percent.tiles[0].percent = 42;
    percent.counts.today.updated = 3;
    EXPECT_FALSE(scanShownChanged(before, percent));
}

// A tile whose attempt ended that many minutes after ten o'clock, or none.
Tile tile(TileState state, int updated = 0, int failed = 0, int endedMinute = -1)
{
    Tile t;
    t.state = state;
    t.counts.sinceStart = {updated, failed};
    if (endedMinute >= 0)
        t.endedAt = std::chrono::system_clock::time_point(std::chrono::hours(10) + std::chrono::minutes(endedMinute));
    return t;
}

struct SoundCase {
    const char* name;
    std::vector<Tile> before;
    std::vector<Tile> now;
    std::optional<ResultSound> sound;
};

const SoundCase kSounds[] = {
    {"nothing changed", {tile(TileState::Writing)}, {tile(TileState::Writing)}, std::nullopt},
    {"a pass", {tile(TileState::Writing)}, {tile(TileState::Updated, 1, 0, 0)}, ResultSound::Passed},
    {"a fail", {tile(TileState::Writing)}, {tile(TileState::Failed, 0, 1, 0)}, ResultSound::Failed},
    {"a slot stopped", {tile(TileState::Writing)}, {tile(TileState::Stopped, 0, 0, 0)}, ResultSound::Failed},
    {"a result already heard", {tile(TileState::Updated, 1, 0, 0)}, {tile(TileState::Updated, 1, 0, 0)}, std::nullopt},
    {"another pass between two redraws",
     {tile(TileState::Updated, 1, 0, 0)},
     {tile(TileState::Updated, 2, 0, 1)},
     ResultSound::Passed},
    {"a pass and a fail together",
     {tile(TileState::Writing), tile(TileState::Writing)},
     {tile(TileState::Updated, 1, 0, 0), tile(TileState::Failed, 0, 1, 0)},
     ResultSound::Failed},
    {"a result gone is no sound", {tile(TileState::Failed, 0, 1, 0)}, {tile(TileState::Waiting, 0, 1)}, std::nullopt},
    {"identifying is no result", {tile(TileState::Waiting)}, {tile(TileState::Identifying)}, std::nullopt},
    {"a tile new to the window", {}, {tile(TileState::Updated, 1, 0, 0)}, ResultSound::Passed},
};

TEST(LineLook, WhenAResultSounds)
{
    for (const SoundCase& c : kSounds)
        EXPECT_EQ(soundFor(c.before, c.now), c.sound) << c.name;
}

// Closing asks only when it would interrupt an update, in the words both
// faces show.
TEST(LineLook, ClosingAsksOnlyWhileSlotsAreBusy)
{
    EXPECT_EQ(closingQuestion({}), std::nullopt);
    const std::vector<std::vector<std::string>> busy = {{"Jig 1"}, {"Jig 1", "Jig 7"}};
    for (const std::vector<std::string>& slots : busy) {
        const std::optional<std::string> question = closingQuestion(slots);
        ASSERT_TRUE(question);
        EXPECT_EQ(*question, closeQuestion(slots));
        for (const std::string& slot : slots)
            EXPECT_NE(question->find(slot), std::string::npos) << slot;
    }
}

// The same pace, heading and statuses on every system; the statuses are
// those the manual pages give.
TEST(LineLook, PaceHeadingAndExitStatuses)
{
    EXPECT_EQ(kRedrawPeriod.count(), 250);
    EXPECT_EQ(refusalHeading(), "The station cannot start");
    const std::tuple<ExitStatus, int> statuses[] = {
        {kExitClosed, 0},
        {kExitCannotStart, 1},
        {kExitShutDown, 130},
    };
    for (const auto& [status, value] : statuses)
        EXPECT_EQ(static_cast<int>(status), value);
}

}  // namespace
}  // namespace korv::line
