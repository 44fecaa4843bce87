#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "line-qt/XDisplay.h"
#include "support/Process.h"
#include "support/Pty.h"
#include "support/WaitFor.h"

namespace korv {
namespace {

using namespace std::chrono_literals;

// korvantemis-line as the menu starts it, and as a line's entry starts it:
// whatever keeps its station from running, its window stays open and says
// why, and standard error says it too for a start from a terminal.
struct Start {
    const char* name;
    std::vector<std::string> args;
    const char* said;
};

TEST(LineProgram, WithoutAStationItsWindowSaysWhyAndStaysOpen)
{
    const Start starts[] = {
        {"no station file", {}, "korvantemis-flash --learn"},
        {"two arguments", {"a.station", "b.station"}, "takes one argument, the station file"},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        test::TempDir ports;
        test::Process program(KORV_LINE_PROGRAM, start.args,
                              {"QT_QPA_PLATFORM=offscreen", "LC_ALL=C", "KORVANTEMIS_PORT_MAP=" + ports.path()});
        ASSERT_TRUE(program.started());
        EXPECT_TRUE(program.readUntil([&] { return program.err().find(start.said) != std::string::npos; }, 20s))
            << program.err();
        EXPECT_FALSE(program.wait(0ms)) << "the program ended instead of showing its window";
        program.signal(SIGTERM);
        ASSERT_TRUE(program.wait(20s));
    }
}

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The whole program on a desktop's display against the device emulator at
// the line's own pace: while the device is written, the window manager's
// close asks first; the answer that closes interrupts the update, the
// program ends, and the record says the attempt was interrupted.
TEST(LineProgram, ClosedWhileWritingItAsksThenInterruptsAndRecords)
{
    const std::string display = test::testDisplay();
    ASSERT_FALSE(display.empty()) << "no display number in " << KORV_DISPLAY_FILE;
    test::TempDir dir;
    test::Process emulator(KORV_DEVSIM_PROGRAM, {"--port-map", dir.path() + "/ports", "--pace"});
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(emulator.readLine(20s)) << emulator.err();
    const std::filesystem::path station = dir.path() + "/close.station";
    std::ofstream(station) << "station = Closing test\nrecords = records\n\n[Jig 7]\nport = COM1\n";

    test::Process program(KORV_LINE_PROGRAM, {station.string()},
                          {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "LC_ALL=C",
                           std::string("DBUS_SESSION_BUS_ADDRESS=") + KORV_NO_SESSION_BUS,
                           "KORVANTEMIS_PORT_MAP=" + dir.path() + "/ports"});
    ASSERT_TRUE(program.started());
    std::uint32_t window = 0;
    const bool found = test::waitFor([&] { return (window = test::findWindow("Closing test")) != 0; }, 20s);
    if (!found) {
        const auto ended = program.wait(0ms);
        FAIL() << "no window" << (ended ? ", the program ended with " + std::to_string(*ended) : std::string()) << ": "
               << program.err();
    }

    // Writing: the tile amber, as the window shows it.
    const std::string shot = dir.path() + "/window.png";
    const auto tileColour = [&] {
        test::Process import(KORV_IMPORT, {"-window", std::to_string(window), shot}, {"DISPLAY=" + display});
        if (!import.wait(20s))
            return QColor();
        const QImage image(QString::fromStdString(shot));
        return image.isNull() ? QColor() : image.pixelColor(image.width() - 12, image.height() - 12);
    };
    QColor seen;
    EXPECT_TRUE(test::waitFor(
        [&] {
            seen = tileColour();
            return seen.hue() >= 30 && seen.hue() <= 50 && seen.hsvSaturation() > 120;
        },
        20s))
        << "the tile is " << seen.name().toStdString() << ", not amber";

    ASSERT_EQ(test::closeAsTheWindowManagerDoes(window), "");
    // The question comes in a window of the same title.
    ASSERT_TRUE(test::waitFor([&] { return test::shownWindows("Closing test") >= 2; }, 20s))
        << "no question before closing";
    EXPECT_FALSE(program.wait(0ms)) << "closed without asking";
    ASSERT_EQ(test::typeKeys("alt+i"), "");
    const std::optional<int> status = program.wait(20s);
    ASSERT_TRUE(status) << "the program did not end after the answer";
    EXPECT_EQ(*status, 0) << program.err();

    std::string records;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() + "/records"))
        if (entry.path().extension() == ".jsonl")
            records += fileText(entry.path());
    EXPECT_NE(records.find("\"slot\":\"Jig 7\""), std::string::npos) << records;
    EXPECT_NE(records.find("\"result\":\"interrupted\""), std::string::npos) << records;
    emulator.signal(SIGTERM);
    EXPECT_TRUE(emulator.wait(20s));
}

// A system shutdown (SIGTERM), a Ctrl-C in the terminal (SIGINT) or the
// terminal gone (SIGHUP) while two jigs write and a third waits: the program
// asks nothing, interrupts both updates, records each as interrupted, and
// ends with the status the manual page gives for it.
TEST(LineProgram, ASignalWhileWritingRecordsEachUpdateAsInterrupted)
{
    const std::string display = test::testDisplay();
    ASSERT_FALSE(display.empty()) << "no display number in " << KORV_DISPLAY_FILE;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        test::TempDir dir;
        std::vector<std::unique_ptr<test::Process>> emulators;
        for (const char* port : {"1", "2"}) {
            emulators.push_back(std::make_unique<test::Process>(
                KORV_DEVSIM_PROGRAM,
                std::vector<std::string>{"--port-map", dir.path() + "/ports", "--port", port, "--pace"}));
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE(emulators.back()->readLine(20s)) << emulators.back()->err();
        }
        const std::filesystem::path station = dir.path() + "/shutdown.station";
        std::ofstream(station) << "station = Shutdown test\nrecords = records\n\n[Jig 1]\nport = COM1\n\n"
                                  "[Jig 2]\nport = COM2\n\n[Jig 3]\nport = COM3\n";
        test::Process program(KORV_LINE_PROGRAM, {station.string()},
                              {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "LC_ALL=C",
                               std::string("DBUS_SESSION_BUS_ADDRESS=") + KORV_NO_SESSION_BUS,
                               "KORVANTEMIS_PORT_MAP=" + dir.path() + "/ports"});
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(test::waitFor([&] { return test::findWindow("Shutdown test") != 0; }, 20s)) << program.err();
        // Both under way: each device has told who it is, and its image
        // follows at the line's pace, for half a minute.
        for (const auto& emulator : emulators)
            ASSERT_TRUE(emulator->readUntil(
                [&] { return emulator->err().find("identity request answered") != std::string::npos; }, 60s))
                << emulator->err();
        program.signal(signal);
        const std::optional<int> status = program.wait(30s);
        ASSERT_TRUE(status) << "the program did not end on the signal";
        EXPECT_EQ(*status, 130) << program.err();

        std::map<std::string, std::string> results;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path() + "/records")) {
            if (entry.path().extension() != ".jsonl")
                continue;
            std::istringstream lines(fileText(entry.path()));
            for (std::string line; std::getline(lines, line);) {
                const auto field = [&](const std::string& key) {
                    const std::size_t at = line.find("\"" + key + "\":\"");
                    if (at == std::string::npos)
                        return std::string();
                    const std::size_t start = at + key.size() + 4;
                    return line.substr(start, line.find('"', start) - start);
                };
                EXPECT_EQ(results.count(field("slot")), 0U) << "two records for " << field("slot");
                results[field("slot")] = field("result");
            }
        }
        EXPECT_EQ(results, (std::map<std::string, std::string>{{"Jig 1", "interrupted"}, {"Jig 2", "interrupted"}}));
        for (const auto& emulator : emulators) {
            emulator->signal(SIGTERM);
            EXPECT_TRUE(emulator->wait(20s));
        }
    }
}

}  // namespace
}  // namespace korv
