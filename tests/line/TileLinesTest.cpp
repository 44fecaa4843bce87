#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lang/Translate.h"
#include "line/TileLines.h"

namespace korv::line {
namespace {

Tile tileIn(TileState state)
{
    Tile tile;
    tile.name = "Стенд 2";
    tile.port = "COM12";
    tile.state = state;
    return tile;
}

struct StateCase {
    TileState state;
    const char* words;
};

const StateCase kStates[] = {
    {TileState::Waiting, "Waiting for a device"},
    {TileState::Identifying, "Identifying the device"},
    {TileState::Writing, "Writing"},
    {TileState::Updated, "Updated"},
    {TileState::Failed, "Failed"},
    {TileState::Stopped, "Slot stopped"},
};

TEST(TileLines, EachStateInWordsOfItsOwn)
{
    std::set<std::string> seen;
    for (const StateCase& c : kStates) {
        const TileLines words = wordsFor(tileIn(c.state));
        EXPECT_EQ(words.state, c.words);
        EXPECT_EQ(words.name, "Стенд 2");
        EXPECT_EQ(words.port, "COM12");
        seen.insert(words.state);
    }
    EXPECT_EQ(seen.size(), std::size(kStates));
}

TEST(TileLines, WritingShowsThePercent)
{
    Tile tile = tileIn(TileState::Writing);
    tile.percent = 42;
    tile.device = "KV-12 8.6";
    EXPECT_EQ(wordsFor(tile).percent, "42 %");
    EXPECT_EQ(wordsFor(tile).detail, "KV-12 8.6");
}

TEST(TileLines, UpdatedShowsTheDeviceAndTheTime)
{
    Tile tile = tileIn(TileState::Updated);
    tile.device = "KV-12 8.6";
    tile.endedAt = "14:05";
    EXPECT_EQ(wordsFor(tile).detail, "KV-12 8.6 at 14:05");
    EXPECT_EQ(wordsFor(tile).advice, "Unplug the device: the next one starts on its own.");
    tile.device.clear();
    EXPECT_EQ(wordsFor(tile).detail, "14:05");
}

TEST(TileLines, FailedShowsWhatHappenedAndWhatToDo)
{
    Tile tile = tileIn(TileState::Failed);
    tile.headline = "The device stopped answering";
    tile.advice = "Unplug it and plug it in again.";
    tile.device = "KV-12 8.6";
    tile.endedAt = "14:07";
    const TileLines words = wordsFor(tile);
    EXPECT_EQ(words.detail, "The device stopped answering · 14:07");
    EXPECT_EQ(words.advice, "Unplug it and plug it in again.");
    EXPECT_EQ(words.port, "COM12 · KV-12 8.6");
}

TEST(TileLines, StoppedShowsWhatHappenedAndWhatToDo)
{
    Tile tile = tileIn(TileState::Stopped);
    tile.headline = "The record could not be written";
    tile.advice = "This slot takes no more devices until the station is started again";
    const TileLines words = wordsFor(tile);
    EXPECT_EQ(words.detail, "The record could not be written");
    EXPECT_EQ(words.advice, "This slot takes no more devices until the station is started again");
    EXPECT_EQ(words.port, "COM12");
}

TEST(TileLines, ASlotWithoutItsAdapterSaysSo)
{
    Tile tile = tileIn(TileState::Waiting);
    tile.port.clear();
    EXPECT_EQ(wordsFor(tile).port, "adapter not plugged in");
}

TEST(TileLines, TheSlotsCountsSinceTheStartAndToday)
{
    Tile tile = tileIn(TileState::Waiting);
    tile.counts = {{12, 3}, {5, 1}};
    EXPECT_EQ(wordsFor(tile).counts, "today 5 updated, 1 failed; since the start 12 and 3");
}

// The whole text, as a screen reader reads it: every line shown, in order.
TEST(TileLines, TheWholeTextHoldsEveryLineInOrder)
{
    Tile tile = tileIn(TileState::Failed);
    tile.headline = "No answer";
    tile.advice = "Check the cable.";
    tile.counts = {{1, 2}, {3, 4}};
    EXPECT_EQ(
        wordsFor(tile).whole(),
        "Стенд 2\nCOM12\nFailed\nNo answer\nCheck the cable.\ntoday 3 updated, 4 failed; since the start 1 and 2");
}

TEST(BarLines, TheStationItsImageAndItsCounts)
{
    StationView view;
    view.name = "Линия 3";
    view.imageName = "kv12-8.7.bin";
    view.imageVersion = "8.7";
    view.imageSha256 = "0123abcd4567ef89";
    view.counts = {{40, 2}, {7, 1}};
    BarLines words = wordsFor(view);
    EXPECT_EQ(words.station, "Линия 3");
    EXPECT_EQ(words.image, "Image: kv12-8.7.bin, version 8.7, SHA-256 0123abcd");
    EXPECT_EQ(words.sinceStart, "Since the start: 40 updated, 2 failed");
    EXPECT_EQ(words.today, "Today: 7 updated, 1 failed");
    EXPECT_EQ(words.problem, "");
    view.imageVersion.clear();
    EXPECT_EQ(wordsFor(view).image, "Image: kv12-8.7.bin, SHA-256 0123abcd");
    view.imageVersion = "8.7";
    view.problem = "The shared folder is away";
    EXPECT_EQ(wordsFor(view).whole(),
              "Линия 3\nImage: kv12-8.7.bin, version 8.7, SHA-256 0123abcd\nSince the start: 40 updated, 2 failed\n"
              "Today: 7 updated, 1 failed\nThe shared folder is away");
}

// Before closing interrupts updates: which jigs, and what becomes of their
// devices.
TEST(CloseQuestion, NamesTheJigsAndWhatHappensToTheirDevices)
{
    const std::string question = closeQuestion({"Стенд 1", "Стенд 4"});
    EXPECT_NE(question.find("Стенд 1, Стенд 4"), std::string::npos) << question;
    for (const char* part : {"interrupts", "without working firmware until it is written again",
                             "recorded as interrupted", "Close the window?"})
        EXPECT_NE(question.find(part), std::string::npos) << part;
}

TEST(LineTitle, TheFixedNameAndTheStations)
{
    EXPECT_EQ(titleFor("Линия 3"), "Линия прошивки — Линия 3");
    EXPECT_EQ(titleFor(""), "Линия прошивки");
}

// A Russian user reads Russian.
TEST(TileLines, InRussianForARussianUser)
{
    lang::useLanguage("ru");
    for (const StateCase& c : kStates)
        EXPECT_NE(wordsFor(tileIn(c.state)).state, c.words);
    EXPECT_EQ(lang::languageInUse(), "ru");
}

}  // namespace
}  // namespace korv::line
