// korvantemis-flash --station taking a line's scans on its standard input:
// labels for the slots' devices, the operator's name, the work order. Each
// adapter is an emulator in a socket of the station (tests/support/StationBench).

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include <QJsonObject>

#include "EmulatorProcess.h"
#include "FlashRunSupport.h"
#include "StandardInputPipe.h"
#include "TerminalProcess.h"
#include "support/Process.h"
#include "support/StationBench.h"

namespace korv {
namespace {

using namespace test;
using Emulator = EmulatorProcess;

const std::string kLabels = "labels = required\nlabel_pattern = KV-[0-9]{4}\n";

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// A station run by the flasher, its standard input a pipe the test types
// into as a scanner's program does.
class StationScans : public ::testing::Test, protected StationBench {
protected:
    std::vector<std::string> english() const
    {
        std::vector<std::string> env = environment();
        env.insert(env.end(), {"LC_ALL=", "LC_MESSAGES=", "LANGUAGE=", "LANG=en_US.UTF-8"});
        return env;
    }

    std::vector<std::string> russian() const
    {
        std::vector<std::string> env = environment();
        env.insert(env.end(), {"LC_ALL=", "LC_MESSAGES=", "LANGUAGE=", "LANG=ru_RU.UTF-8"});
        return env;
    }

    static bool started(Process& run)
    {
        return run.readUntil([&] { return contains(run.err(), "Ctrl-C"); }, kRunLimit);
    }

    // Until what the program has said holds part at least n times.
    static bool said(Process& run, const std::string& part, std::size_t n = 1)
    {
        return run.readUntil([&] { return count(run.err(), part) >= n; }, kRunLimit);
    }

    static QJsonObject nextResult(Process& run)
    {
        const auto line = run.readLine(kRunLimit);
        return line ? parsedJson(*line) : QJsonObject();
    }

    std::vector<QJsonObject> jsonRecords() const
    {
        std::vector<QJsonObject> objects;
        for (const std::string& line : recordLines())
            objects.push_back(parsedJson(line));
        return objects;
    }

    static int end(Process& run)
    {
        run.signal(SIGINT);
        return run.wait(kRunLimit).value_or(-1);
    }

    StandardInputPipe scans;
};

// The device is identified and waits; the slot's number and its label
// write it, and its record carries the label.
TEST_F(StationScans, ALabelScannedForTheSlotsNumberWritesItsDevice)
{
    ASSERT_TRUE(scans.isOpen());
    Emulator adapter({}, "own");
    ASSERT_TRUE(adapter.ready());
    Process run(KORV_FLASH_PROGRAM, {"--station", stationFile(kLabels), "--json"}, english());
    ASSERT_TRUE(started(run)) << run.err();
    plug(adapter, 0);
    ASSERT_TRUE(said(run, ": Scan the label")) << run.err();
    EXPECT_TRUE(contains(run.err(), "Стенд 1: " + sockets + "/" + kStationSockets[0] + ": Scan the label"))
        << run.err();
    ASSERT_TRUE(scans.write("1 KV-0001\r\n"));
    const QJsonObject result = nextResult(run);
    EXPECT_EQ(field(result, "result"), "updated") << run.err();
    EXPECT_EQ(field(result, "slot"), "Стенд 1");
    EXPECT_TRUE(contains(run.err(), "Стенд 1: label KV-0001 taken")) << run.err();
    EXPECT_EQ(end(run), 0) << run.err();
    EXPECT_EQ(count(run.err(), ": Scan the label"), 1U) << run.err();
    const std::vector<QJsonObject> records = jsonRecords();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(field(records[0], "label"), "KV-0001");
    EXPECT_EQ(field(records[0], "result"), "updated");
}

TEST_F(StationScans, ALabelScannedForTheSlotsNameWritesItsDevice)
{
    ASSERT_TRUE(scans.isOpen());
    Emulator adapter({}, "own");
    ASSERT_TRUE(adapter.ready());
    Process run(KORV_FLASH_PROGRAM, {"--station", stationFile(kLabels), "--json"}, english());
    ASSERT_TRUE(started(run)) << run.err();
    plug(adapter, 2);
    ASSERT_TRUE(said(run, ": Scan the label")) << run.err();
    ASSERT_TRUE(scans.write("Стенд 3   KV-0003\n"));
    const QJsonObject result = nextResult(run);
    EXPECT_EQ(field(result, "result"), "updated") << run.err();
    EXPECT_EQ(field(result, "slot"), "Стенд 3");
    EXPECT_EQ(end(run), 0) << run.err();
    const std::vector<QJsonObject> records = jsonRecords();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(field(records[0], "label"), "KV-0003");
}

// A code alone goes to the device that has waited longest.
TEST_F(StationScans, ACodeAloneGoesToTheSlotThatWaitedLongest)
{
    ASSERT_TRUE(scans.isOpen());
    Emulator first({}, "own");
    Emulator second({}, "own");
    ASSERT_TRUE(first.ready() && second.ready());
    Process run(KORV_FLASH_PROGRAM, {"--station", stationFile(kLabels), "--json"}, english());
    ASSERT_TRUE(started(run)) << run.err();
    plug(first, 2);
    ASSERT_TRUE(said(run, ": Scan the label")) << run.err();
    plug(second, 0);
    ASSERT_TRUE(said(run, ": Scan the label", 2)) << run.err();
    ASSERT_TRUE(scans.write("KV-0001\n"));
    const QJsonObject oldest = nextResult(run);
    EXPECT_EQ(field(oldest, "slot"), "Стенд 3") << run.err();
    EXPECT_EQ(field(oldest, "result"), "updated");
    ASSERT_TRUE(scans.write("KV-0002\n"));
    const QJsonObject next = nextResult(run);
    EXPECT_EQ(field(next, "slot"), "Стенд 1") << run.err();
    EXPECT_EQ(end(run), 0) << run.err();
    std::map<std::string, std::string> labels;
    for (const QJsonObject& record : jsonRecords())
        labels[field(record, "slot")] = field(record, "label");
    EXPECT_EQ(labels, (std::map<std::string, std::string>{{"Стенд 3", "KV-0001"}, {"Стенд 1", "KV-0002"}}));
}

// Codes that are refused say why, and write nothing: the device still
// waits, and the next good label is the one it carries.
TEST_F(StationScans, ARefusedCodeIsToldInWordsAndWritesNothing)
{
    struct Refused {
        std::string line;
        std::string words;
    };
    const std::vector<Refused> refused = {
        {"1 XX-0001", "this is not a label of this station's devices"},
        {"1 KV-\x01"
         "0001",
         "control characters"},
        {"1 " + std::string(129, 'K'), "longer than 128 bytes"},
        {std::string(10000, 'K'), "longer than 128 bytes"},
        {"7 KV-0001", "the station has no such slot"},
    };
    ASSERT_TRUE(scans.isOpen());
    Emulator adapter({}, "own");
    ASSERT_TRUE(adapter.ready());
    Process run(KORV_FLASH_PROGRAM, {"--station", stationFile(kLabels), "--json"}, english());
    ASSERT_TRUE(started(run)) << run.err();
    plug(adapter, 0);
    ASSERT_TRUE(said(run, ": Scan the label")) << run.err();
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.words);
        ASSERT_TRUE(scans.write(r.line + "\n"));
        EXPECT_TRUE(said(run, r.words)) << run.err();
    }
    ASSERT_TRUE(scans.write("1 KV-0002\n"));
    const QJsonObject result = nextResult(run);
    EXPECT_EQ(field(result, "result"), "updated") << run.err();
    EXPECT_EQ(end(run), 0) << run.err();
    const std::vector<QJsonObject> records = jsonRecords();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(field(records[0], "label"), "KV-0002");
    EXPECT_FALSE(contains(run.err(), std::string(200, 'K'))) << "a refused code shown whole";
}

// A label updated before is written again only when it is scanned twice.
TEST_F(StationScans, ARepeatedLabelIsWrittenOnlyAfterItsSecondScan)
{
    ASSERT_TRUE(scans.isOpen());
    Emulator adapter({}, "own");
    ASSERT_TRUE(adapter.ready());
    Process run(KORV_FLASH_PROGRAM, {"--station", stationFile(kLabels), "--json"}, english());
    ASSERT_TRUE(started(run)) << run.err();
    plug(adapter, 0);
    ASSERT_TRUE(said(run, ": Scan the label")) << run.err();
    ASSERT_TRUE(scans.write("1 KV-0001\n"));
    EXPECT_EQ(field(nextResult(run), "result"), "updated") << run.err();

    // The same device again, in another slot: its label is known.
    unplug(0);
    plug(adapter, 1);
    ASSERT_TRUE(said(run, ": Scan the label", 2)) << run.err();
    ASSERT_TRUE(scans.write("2 KV-0001\n"));
    ASSERT_TRUE(said(run, "This label was already updated")) << run.err();
    EXPECT_TRUE(contains(run.err(), "Линия 2, Стенд 1")) << run.err();
    EXPECT_TRUE(contains(run.err(), "Scan it again")) << run.err();
    ASSERT_TRUE(scans.write("2 KV-0001\n"));
    const QJsonObject again = nextResult(run);
    EXPECT_EQ(field(again, "result"), "updated") << run.err();
    EXPECT_EQ(field(again, "slot"), "Стенд 2");
    EXPECT_EQ(end(run), 0) << run.err();
    const std::vector<QJsonObject> records = jsonRecords();
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(field(records[1], "label"), "KV-0001");
}

// With an operator required, no device is taken until a name signs in;
// every record names the operator, and the work order.
TEST_F(StationScans, NothingIsWrittenBeforeTheOperatorSignsIn)
{
    ASSERT_TRUE(scans.isOpen());
    Emulator adapter({}, "own");
    ASSERT_TRUE(adapter.ready());
    Process run(KORV_FLASH_PROGRAM,
                {"--station", stationFile(kLabels + "operator = required\nwork_order = WO-17\n"), "--json"}, english());
    ASSERT_TRUE(said(run, "Sign in: scan your badge or type your name")) << run.err();
    ASSERT_TRUE(said(run, "Work order: WO-17")) << run.err();
    plug(adapter, 0);
    ASSERT_TRUE(scans.write("Иван Петров\n"));
    ASSERT_TRUE(said(run, "operator Иван Петров signed in")) << run.err();
    ASSERT_TRUE(said(run, ": Scan the label")) << run.err();
    // The device plugged in before is asked who it is only after the sign-in.
    EXPECT_LT(run.err().find("operator Иван Петров signed in"), run.err().find("device: KORVANTEMIS")) << run.err();
    ASSERT_TRUE(scans.write("1 KV-0001\n"));
    EXPECT_EQ(field(nextResult(run), "result"), "updated") << run.err();
    EXPECT_EQ(end(run), 0) << run.err();
    EXPECT_TRUE(contains(run.err(), "Operator: Иван Петров")) << run.err();
    const std::vector<QJsonObject> records = jsonRecords();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(field(records[0], "operator"), "Иван Петров");
    EXPECT_EQ(field(records[0], "work_order"), "WO-17");
    EXPECT_EQ(field(records[0], "label"), "KV-0001");
}

// A work order scanned with the station's prefix goes into the records
// that follow; the labels are not asked for.
TEST_F(StationScans, AScannedWorkOrderGoesIntoTheRecords)
{
    ASSERT_TRUE(scans.isOpen());
    Emulator adapter({}, "own");
    ASSERT_TRUE(adapter.ready());
    Process run(KORV_FLASH_PROGRAM, {"--station", stationFile("work_order_prefix = WO:\n"), "--json"}, english());
    ASSERT_TRUE(started(run)) << run.err();
    ASSERT_TRUE(scans.write("WO:2026-5\n"));
    ASSERT_TRUE(said(run, "work order WO:2026-5")) << run.err();
    plug(adapter, 3);
    EXPECT_EQ(field(nextResult(run), "result"), "updated") << run.err();
    EXPECT_EQ(end(run), 0) << run.err();
    const std::vector<QJsonObject> records = jsonRecords();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(field(records[0], "work_order"), "WO:2026-5");
    EXPECT_EQ(field(records[0], "label"), "");
}

// Standard input closed early ends the scans, not the run.
TEST_F(StationScans, TheRunGoesOnAfterTheInputEnds)
{
    ASSERT_TRUE(scans.isOpen());
    Emulator adapter({}, "own");
    ASSERT_TRUE(adapter.ready());
    Process run(KORV_FLASH_PROGRAM, {"--station", stationFile("labels = optional\n"), "--json"}, english());
    ASSERT_TRUE(started(run)) << run.err();
    scans.close();
    ASSERT_TRUE(said(run, "standard input has ended")) << run.err();
    plug(adapter, 1);
    EXPECT_EQ(field(nextResult(run), "result"), "updated") << run.err();
    EXPECT_EQ(end(run), 0) << run.err();
    ASSERT_EQ(jsonRecords().size(), 1U);
}

// In Russian: the wait for a label, a refusal and the end of the input.
TEST_F(StationScans, TheWordsAreInTheUsersLanguage)
{
    ASSERT_TRUE(scans.isOpen());
    Emulator adapter({}, "own");
    ASSERT_TRUE(adapter.ready());
    Process run(KORV_FLASH_PROGRAM, {"--station", stationFile(kLabels), "--json"}, russian());
    ASSERT_TRUE(run.readUntil([&] { return contains(run.err(), "Ctrl-C"); }, kRunLimit)) << run.err();
    plug(adapter, 0);
    ASSERT_TRUE(said(run, ": Отсканируйте этикетку")) << run.err();
    ASSERT_TRUE(scans.write("1 ЖЖ-0001\n"));
    ASSERT_TRUE(said(run, "ЖЖ-0001")) << run.err();
    ASSERT_TRUE(scans.write("1 KV-0001\n"));
    EXPECT_EQ(field(nextResult(run), "result"), "updated") << run.err();
    scans.close();
    ASSERT_TRUE(said(run, "стандартный ввод закончился")) << run.err();
    EXPECT_EQ(end(run), 0) << run.err();
    EXPECT_FALSE(contains(run.err(), "Scan the label")) << run.err();
    EXPECT_FALSE(contains(run.err(), "not taken")) << run.err();
}

// On a terminal the board's rows show the slots that wait, the next scan's
// first and the other's key; a label typed with a scanner's Enter (a CR
// on a raw terminal) goes to the slot it names, whose row shows it.
TEST_F(StationScans, TheBoardShowsTheSlotsThatWaitAndTheirLabels)
{
    Emulator first({}, "own");
    Emulator second({}, "own");
    ASSERT_TRUE(first.ready() && second.ready());
    // Wide enough for a socket's whole path on each row.
    TerminalProcess run(KORV_FLASH_PROGRAM, {"--station", stationFile(kLabels)}, english(), false, false, 400);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.readUntil([&] { return contains(run.shown(), "Ctrl-C"); }, kRunLimit)) << run.shown();
    plug(first, 0);
    ASSERT_TRUE(run.readUntil([&] { return contains(run.shown(), "Scan the label"); }, kRunLimit)) << run.shown();
    plug(second, 2);
    ASSERT_TRUE(run.readUntil(
        [&] { return contains(run.shown(), "Number 2 in the queue; press 3 to scan for this slot now"); }, kRunLimit))
        << run.shown();
    EXPECT_TRUE(contains(run.shown(), "Scan the label: The next scan goes to this slot")) << run.shown();
    ASSERT_TRUE(run.type("3 KV-0003\r"));
    ASSERT_TRUE(run.readUntil([&] { return contains(run.shown(), "; Label: KV-0003"); }, kRunLimit)) << run.shown();
    ASSERT_TRUE(run.readUntil([&] { return count(run.shown(), "updated: KORVANTEMIS") == 1; }, kRunLimit))
        << run.shown();
    ASSERT_TRUE(run.type("KV-0001\r"));
    ASSERT_TRUE(run.readUntil([&] { return count(run.shown(), "updated: KORVANTEMIS") == 2; }, kRunLimit))
        << run.shown();
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(kRunLimit), 0) << run.shown();
    std::map<std::string, std::string> labels;
    for (const QJsonObject& record : jsonRecords())
        labels[field(record, "slot")] = field(record, "label");
    EXPECT_EQ(labels, (std::map<std::string, std::string>{{"Стенд 3", "KV-0003"}, {"Стенд 1", "KV-0001"}}));
}

// Typing would break into the board's rows: the terminal shows none of it
// while the board is drawn, and shows it again once the run has ended.
TEST_F(StationScans, WhatIsTypedIsNotEchoedIntoTheBoard)
{
    Emulator adapter({}, "own");
    ASSERT_TRUE(adapter.ready());
    TerminalProcess run(KORV_FLASH_PROGRAM, {"--station", stationFile(kLabels)}, english(), false, true, 400);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.readUntil([&] { return contains(run.shown(), "Ctrl-C"); }, kRunLimit)) << run.shown();
    plug(adapter, 0);
    ASSERT_TRUE(run.readUntil([&] { return contains(run.shown(), "Scan the label"); }, kRunLimit)) << run.shown();
    EXPECT_FALSE(run.echoes());
    ASSERT_TRUE(run.type("1 KV-0001\r"));
    ASSERT_TRUE(run.readUntil([&] { return contains(run.shown(), "updated: KORVANTEMIS"); }, kRunLimit)) << run.shown();
    EXPECT_TRUE(contains(run.shown(), "label KV-0001 taken")) << run.shown();
    EXPECT_FALSE(contains(run.shown(), "1 KV-0001")) << run.shown();
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(kRunLimit), 0) << run.shown();
    EXPECT_TRUE(run.echoes());
}

}  // namespace
}  // namespace korv
