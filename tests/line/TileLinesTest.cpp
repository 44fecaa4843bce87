#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <functional>
#include <ostream>
#include <set>
#include <string>

#include "console/ScanWords.h"
#include "lang/Translate.h"
#include "line/InLanguage.h"
#include "line/TileLines.h"

namespace korv::line {
namespace {

using test::InLanguage;

// A moment of today at that local hour and minute.
std::chrono::system_clock::time_point todayAt(int hour, int minute)
{
    std::time_t now = std::time(nullptr);
    std::tm local = *std::localtime(&now);
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = 30;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

jobs::Identity kv12()
{
    return {"KORVANTEMIS KV-12 8.6", "KV-12", "8.6"};
}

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
    tile.device = kv12();
    EXPECT_EQ(wordsFor(tile).percent, "42 %");
    EXPECT_EQ(wordsFor(tile).detail, "KV-12 8.6");
}

TEST(TileLines, UpdatedShowsTheDeviceAndTheTime)
{
    Tile tile = tileIn(TileState::Updated);
    tile.device = kv12();
    tile.endedAt = todayAt(14, 5);
    EXPECT_EQ(wordsFor(tile).detail, "KV-12 8.6 at 14:05");
    EXPECT_EQ(wordsFor(tile).advice, "Unplug the device: the next one starts on its own.");
    tile.endedAt = todayAt(9, 59);
    EXPECT_EQ(wordsFor(tile).detail, "KV-12 8.6 at 09:59");
    tile.device.reset();
    EXPECT_EQ(wordsFor(tile).detail, "09:59");
}

TEST(TileLines, FailedShowsWhatHappenedAndWhatToDo)
{
    Tile tile = tileIn(TileState::Failed);
    jobs::Summary failure;
    failure.outcome = jobs::Outcome::TransferFailed;
    failure.transferFailure.silent = true;
    tile.failure = failure;
    tile.device = kv12();
    tile.endedAt = todayAt(14, 7);
    const TileLines words = wordsFor(tile);
    EXPECT_EQ(words.detail, "The device stopped answering · 14:07");
    EXPECT_EQ(words.advice, "The device has no working firmware: plug it in again to write it anew");
    EXPECT_EQ(words.port, "COM12 · KV-12 8.6");
}

// A failed job's facts on a tile: a few words for each way it can fail,
// from the same table as the console's longer reasons.
struct FailureCase {
    const char* name;
    jobs::Summary summary;
    const char* headline;
    const char* advice;
};

jobs::Summary failed(jobs::Outcome outcome, const std::function<void(jobs::Summary&)>& more = {})
{
    jobs::Summary summary;
    summary.port = "COM12";
    summary.outcome = outcome;
    if (more)
        more(summary);
    return summary;
}

TEST(TileLines, EachFailureInAFewWordsAndWhatToDo)
{
    const std::string writeAgain = "The device has no working firmware: plug it in again to write it anew";
    const FailureCase cases[] = {
        {"notOpened", failed(jobs::Outcome::OpenFailed), "The port could not be opened",
         "Check the adapter's cable and plug the device in again"},
        {"silentBeforeIdentity", failed(jobs::Outcome::NotIdentified), "The device did not answer",
         "Check that the device is in bootloader mode, and plug it in again"},
        {"goneBeforeIdentity",
         failed(jobs::Outcome::NotIdentified, [](jobs::Summary& s) { s.portGone = SerialFailure{}; }),
         "The device was disconnected", "Plug the device in again"},
        {"wrongModel",
         failed(jobs::Outcome::WrongDevice,
                [](jobs::Summary& s) {
                    s.identity = jobs::Identity{"KORVANTEMIS KV-99 1.0", "KV-99", "1.0"};
                    s.acceptedModels = {"KV-12", "KV-14"};
                }),
         "Wrong model: KV-99", "This station takes KV-12, KV-14: set the device aside"},
        {"wrongModelWithControls",
         failed(jobs::Outcome::WrongDevice,
                [](jobs::Summary& s) {
                    s.identity = jobs::Identity{"", "KV\x1b[2J\r\xCA", "1.0"};
                    s.acceptedModels = {"KV-12"};
                }),
         "Wrong model: KV\\x1B[2J\\x0D\xD0\x9A", "This station takes KV-12: set the device aside"},
        {"finishedEarly", failed(jobs::Outcome::FinishedEarly), "The device ended the update too early",
         "Plug it in again to write it anew; if this happens again, set the device aside"},
        {"startUnconfirmed", failed(jobs::Outcome::StartUnconfirmed), "The start was not confirmed",
         "Check that the device starts; if it does not, plug it in again"},
        {"wrongCheckValue", failed(jobs::Outcome::TransferFailed), "The device reported a wrong check value",
         writeAgain.c_str()},
        {"goneWhileWriting",
         failed(jobs::Outcome::TransferFailed, [](jobs::Summary& s) { s.transferFailure.portGone = true; }),
         "The device was disconnected during the update", writeAgain.c_str()},
        {"interruptedWhileWriting",
         failed(jobs::Outcome::Interrupted, [](jobs::Summary& s) { s.stage = jobs::Stage::Writing; }),
         "The update was interrupted", writeAgain.c_str()},
        {"interruptedWhileIdentifying",
         failed(jobs::Outcome::Interrupted, [](jobs::Summary& s) { s.stage = jobs::Stage::Identifying; }),
         "The update was interrupted", "Plug the device in again"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Tile tile = tileIn(TileState::Failed);
        tile.failure = c.summary;
        const TileLines words = wordsFor(tile);
        EXPECT_EQ(words.detail, c.headline);
        EXPECT_EQ(words.advice, c.advice);
    }
}

// A device's words reach a tile printable, as they reach a terminal.
TEST(TileLines, ADevicesControlCharactersNeverReachATile)
{
    Tile tile = tileIn(TileState::Identifying);
    tile.device = jobs::Identity{"", "KV-12\n\x07", "\xC2\x7F"};
    EXPECT_EQ(wordsFor(tile).detail, "KV-12\\x0A\\x07 \xD0\x92\\x7F");
    tile.state = TileState::Failed;
    tile.failure = failed(jobs::Outcome::OpenFailed);
    EXPECT_EQ(wordsFor(tile).port, "COM12 · KV-12\\x0A\\x07 \xD0\x92\\x7F");
}

TEST(TileLines, StoppedShowsWhatHappenedAndWhatToDo)
{
    Tile tile = tileIn(TileState::Stopped);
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
    tile.failure = failed(jobs::Outcome::NotIdentified);
    tile.counts = {{1, 2}, {3, 4}};
    EXPECT_EQ(wordsFor(tile).whole(),
              "Стенд 2\nCOM12\nFailed\nThe device did not answer\nCheck that the device is in bootloader mode, and "
              "plug it in again\ntoday 3 updated, 4 failed; since the start 1 and 2");
}

TEST(BarLines, TheStationItsImageAndItsCounts)
{
    StationView view;
    view.name = "Линия 3";
    view.imageFile = "kv12-8.7.bin";
    view.imageVersion = "8.7";
    view.imageSha256 = "0123abcd4567ef89";
    view.counts = {{40, 2}, {7, 1}};
    BarLines words = wordsFor(view);
    EXPECT_EQ(words.station, "Линия 3");
    EXPECT_EQ(words.image, "Image: kv12-8.7.bin, version 8.7, SHA-256 0123abcd");
    EXPECT_EQ(words.sinceStart, "Since the start: 40 updated, 2 failed");
    EXPECT_EQ(words.today, "Today: 7 updated, 1 failed");
    EXPECT_EQ(words.problem, "");
    view.imageFile.clear();
    EXPECT_EQ(wordsFor(view).image, "Image: the built-in image, version 8.7, SHA-256 0123abcd");
    view.imageFile = "kv12-8.7.bin";
    view.problem.noSlotWorks = true;
    EXPECT_EQ(wordsFor(view).whole(),
              "Линия 3\nImage: kv12-8.7.bin, version 8.7, SHA-256 0123abcd\nSince the start: 40 updated, 2 failed\n"
              "Today: 7 updated, 1 failed\nno slot can take devices: their records cannot be written");
}

// An image file tells no version: the bar says so, rather than leave it out.
TEST(BarLines, AnImageFilesVersionIsSaidToBeUnknown)
{
    StationView view;
    view.imageFile = "kv12.bin";
    view.imageSha256 = "0123abcd4567ef89";
    EXPECT_EQ(wordsFor(view).image, "Image: kv12.bin, version not given, SHA-256 0123abcd");
    const InLanguage russian("ru");
    EXPECT_EQ(wordsFor(view).image, "Образ: kv12.bin, версия не указана, SHA-256 0123abcd");
}

// The station's problems, each on a line of its own, worded as the
// console words them.
TEST(BarLines, TheStationsProblemsEachOnALine)
{
    StationView view;
    view.recordsFolder = "/srv/records";
    view.sharedFolder = "/mnt/line/records";
    view.problem.records.push_back({"Стенд 1", {"/srv/records/Линия 2026-12.csv", 28, "No space left on device"}});
    view.problem.shareAway = records::RecordFailure{"/mnt/line/records", 5, "Input/output error"};
    EXPECT_FALSE(view.problem.empty());
    const std::string problem = wordsFor(view).problem;
    const std::string::size_type newline = problem.find('\n');
    ASSERT_NE(newline, std::string::npos) << problem;
    EXPECT_EQ(problem.substr(0, newline).rfind("Стенд 1: the record could not be written (", 0), 0U) << problem;
    EXPECT_NE(problem.find("No space left on device"), std::string::npos) << problem;
    EXPECT_EQ(problem.substr(newline + 1).rfind("the shared folder /mnt/line/records cannot be written (", 0), 0U)
        << problem;
    EXPECT_NE(problem.find("kept in /srv/records"), std::string::npos) << problem;
    EXPECT_TRUE(StationView{}.problem.empty());
    EXPECT_EQ(wordsFor(StationView{}).problem, "");
}

// A station file without an id that could not take one: the bar names the
// file, why, and the id the records carry, in the user's language.
TEST(BarLines, AStandInIdIsToldWithTheFileAndWhy)
{
    StationView view;
    view.problem.standInId
        = jobs::StandInStationId{"6d1f0b4e-97a2-8c35-b1e8-4f20d7a96c13", "C:\\ProgramData\\line.station", EACCES};
    EXPECT_FALSE(view.problem.empty());
    for (const char* language : {"", "ru"}) {
        const InLanguage in(language);
        const std::string problem = wordsFor(view).problem;
        EXPECT_NE(problem.find("C:\\ProgramData\\line.station"), std::string::npos) << problem;
        EXPECT_NE(problem.find("station_id = 6d1f0b4e-97a2-8c35-b1e8-4f20d7a96c13"), std::string::npos) << problem;
        EXPECT_NE(problem.find(lang::systemErrorText(EACCES)), std::string::npos) << problem;
    }
    const InLanguage russian("ru");
    EXPECT_NE(wordsFor(view).problem.find("нет station_id"), std::string::npos) << wordsFor(view).problem;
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

// A tile waiting for its label, with its queue's place among those waiting.
Tile labelling(int queue, TileLabel::State state = TileLabel::State::Wanted, std::string code = {})
{
    Tile tile = tileIn(TileState::Labelling);
    tile.device = kv12();
    tile.label.state = state;
    tile.label.queue = queue;
    tile.label.code = std::move(code);
    return tile;
}

TileLabel labelOf(TileLabel::State state, std::string code)
{
    TileLabel label;
    label.state = state;
    label.code = std::move(code);
    return label;
}

records::EarlierUpdate earlier()
{
    return {"2026-12-01T09:03:05+03:00", "Линия 2", "Стенд 5"};
}

struct LabelCase {
    const char* name;
    Tile tile;
    std::size_t number;
    int waiting;
    std::function<TileLines()> expected;  // in the language in use, from the words every face shares
};

Tile with(Tile tile, const std::function<void(Tile&)>& edit)
{
    edit(tile);
    return tile;
}

TileLines expect(const Tile& tile, const std::function<void(TileLines&)>& edit)
{
    TileLines words;
    words.name = tile.name;
    words.port = tile.port;
    words.detail = "KV-12 8.6";
    words.counts = wordsFor(tileIn(TileState::Waiting)).counts;
    edit(words);
    return words;
}

std::vector<LabelCase> labelCases()
{
    using State = TileLabel::State;
    using console::labelWantedWords;
    return {
        {"AloneWaiting", labelling(1), 2, 1,
         [] { return expect(labelling(1), [](TileLines& w) { w.state = labelWantedWords(1, 1, 2).headline; }); }},
        {"NextOfThree", labelling(1), 2, 3,
         [] {
             return expect(labelling(1), [](TileLines& w) {
                 w.state = labelWantedWords(1, 3, 2).headline;
                 w.advice = labelWantedWords(1, 3, 2).advice;
             });
         }},
        {"SecondOfThreeTellsItsKey", labelling(2), 4, 3,
         [] {
             return expect(labelling(2), [](TileLines& w) {
                 w.state = labelWantedWords(2, 3, 4).headline;
                 w.advice = labelWantedWords(2, 3, 4).advice;
             });
         }},
        {"PickedTakesTheNextScan", with(labelling(3), [](Tile& t) { t.label.picked = true; }), 4, 3,
         [] {
             return expect(labelling(3), [](TileLines& w) {
                 w.state = labelWantedWords(1, 3, 4).headline;
                 w.advice = labelWantedWords(1, 3, 4).advice;
             });
         }},
        {"Taken",
         with(tileIn(TileState::Writing),
              [](Tile& t) {
                  t.device = kv12();
                  t.percent = 5;
                  t.label = labelOf(State::Taken, "KV-0001");
              }),
         2, 0,
         [] {
             return expect(labelling(1), [](TileLines& w) {
                 w.state = wordsFor(tileIn(TileState::Writing)).state;
                 w.label = console::labelText("KV-0001", true);
                 w.percent = "5 %";
             });
         }},
        {"Repeated", with(labelling(1, State::Repeated, "KV-0001"), [](Tile& t) { t.label.earlier = earlier(); }), 2, 1,
         [] {
             return expect(labelling(1), [](TileLines& w) {
                 w.state = labelWantedWords(1, 1, 2).headline;
                 w.label = console::labelText("KV-0001", true) + " · "
                     + console::repeatedLabelWords(earlier(), true).headline;
                 w.advice = console::repeatedLabelWords(earlier(), true).advice;
             });
         }},
        {"RefusedSaysWhyAndStillWaits",
         with(labelling(1, State::Refused, "XX-1"), [](Tile& t) { t.label.refusal = jobs::ScanRefusal::NoMatch; }), 2,
         1,
         [] {
             return expect(labelling(1), [](TileLines& w) {
                 w.state = labelWantedWords(1, 1, 2).headline;
                 w.label = lang::fill(lang::tr("code %1 not taken: %2"),
                                      {"XX-1", console::refusalText(jobs::ScanRefusal::NoMatch)});
             });
         }},
        {"Dropped", with(tileIn(TileState::Waiting), [](Tile& t) { t.label = labelOf(State::Dropped, "KV-0002"); }), 2,
         0,
         [] {
             return expect(tileIn(TileState::Waiting), [](TileLines& w) {
                 w.state = wordsFor(tileIn(TileState::Waiting)).state;
                 w.detail.clear();
                 w.label = console::droppedLabelText("KV-0002", true);
             });
         }},
        {"AScannedCodesControlCharactersAreShownEscaped",
         with(tileIn(TileState::Updated), [](Tile& t) { t.label = labelOf(State::Taken, "KV\x1b[2J\x07-1"); }), 2, 0,
         [] {
             return expect(tileIn(TileState::Updated), [](TileLines& w) {
                 w.state = wordsFor(tileIn(TileState::Updated)).state;
                 w.detail.clear();
                 w.advice = wordsFor(tileIn(TileState::Updated)).advice;
                 w.label = console::labelText("KV\x1b[2J\x07-1", true);
             });
         }},
    };
}

void PrintTo(const LabelCase& c, std::ostream* out)
{
    *out << c.name;
}

class TileLabelWords : public ::testing::TestWithParam<std::tuple<LabelCase, const char*>> {};

TEST_P(TileLabelWords, AreTheFacesSharedWords)
{
    const auto& [c, language] = GetParam();
    const InLanguage inLanguage(language);
    const TileLines words = wordsFor(c.tile, c.number, c.waiting);
    const TileLines expected = c.expected();
    EXPECT_EQ(words.state, expected.state);
    EXPECT_EQ(words.detail, expected.detail);
    EXPECT_EQ(words.label, expected.label);
    EXPECT_EQ(words.advice, expected.advice);
    EXPECT_EQ(words.percent, expected.percent);
    EXPECT_EQ(words.whole(), expected.whole());
    for (const char byte : words.whole())
        EXPECT_TRUE(byte == '\n' || (static_cast<unsigned char>(byte) >= 0x20 && byte != 0x7F)) << int(byte);
}

INSTANTIATE_TEST_SUITE_P(Labels, TileLabelWords,
                         ::testing::Combine(::testing::ValuesIn(labelCases()), ::testing::Values("", "ru")),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name)
                                 + (std::string(std::get<1>(info.param)).empty() ? "English" : "Russian");
                         });

// The words the tiles' queue is told in: the next one, and the others
// with their key.
TEST(TileLabelWords, TheQueueInEnglish)
{
    EXPECT_EQ(wordsFor(labelling(1), 2, 1).state, "Scan the label");
    EXPECT_EQ(wordsFor(labelling(1), 2, 2).advice, "The next scan goes to this slot");
    EXPECT_EQ(wordsFor(labelling(2), 4, 2).advice, "Number 2 in the queue; press 4 to scan for this slot now");
}

TEST(TileLabelWords, HowManyWait)
{
    std::vector<Tile> tiles = {labelling(1), tileIn(TileState::Writing), labelling(2), tileIn(TileState::Waiting)};
    EXPECT_EQ(labelsWanted(tiles), 2);
    tiles[1] = labelling(3);
    EXPECT_EQ(labelsWanted(tiles), 3);
}

TEST(BarLines, TheOperatorTheWorkOrderAndThePinnedImage)
{
    StationView view;
    view.imageSha256 = std::string(64, 'a');
    EXPECT_EQ(wordsFor(view).people, "");
    EXPECT_EQ(wordsFor(view).image.find("pinned"), std::string::npos);
    view.imagePinned = true;
    EXPECT_NE(wordsFor(view).image.find(", pinned"), std::string::npos);
    view.signInUsed = true;
    view.signInRequired = true;
    EXPECT_EQ(wordsFor(view).people, console::operatorText(true, true, "", true));
    view.operatorName = "Иванова\x1b";
    view.workOrder = "WO-77";
    EXPECT_EQ(wordsFor(view).people, "Operator: Иванова\\x1B · Work order: WO-77");
    view.signInUsed = false;
    view.signInRequired = false;
    view.operatorName.clear();
    EXPECT_EQ(wordsFor(view).people, "Work order: WO-77");
}

TEST(BarLines, TheLastScanNamesItsSlot)
{
    StationView view;
    view.tiles = {tileIn(TileState::Waiting), tileIn(TileState::Waiting)};
    view.tiles[1].name = "Стенд 9";
    EXPECT_EQ(wordsFor(view).scan, "");
    jobs::ScanOutcome outcome;
    outcome.kind = jobs::ScanOutcome::Kind::LabelRefused;
    outcome.code = "KV-1";
    outcome.slot = 1;
    outcome.refusal = jobs::ScanRefusal::SlotNotWaiting;
    view.lastScan = outcome;
    EXPECT_EQ(wordsFor(view).scan, "Стенд 9: code KV-1 not taken: that slot has no device waiting for a label");
    EXPECT_NE(wordsFor(view).whole().find(wordsFor(view).scan), std::string::npos);
}

TEST(BarLines, WhatIsTypedSoFar)
{
    EXPECT_EQ(typedText("", false), "");
    EXPECT_EQ(typedText("KV-0", false), "Typed: KV-0");
    EXPECT_EQ(typedText("AAA", true), "Typed: AAA…");
    EXPECT_EQ(typedText("\x1b", false), "Typed: \\x1B");
}

TEST(BarLines, ThePinnedImageInRussian)
{
    const InLanguage russian("ru");
    StationView view;
    view.imagePinned = true;
    EXPECT_NE(wordsFor(view).image.find("закреплён"), std::string::npos);
    EXPECT_EQ(typedText("КВ", false), "Набрано: КВ");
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
