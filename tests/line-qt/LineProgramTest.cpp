#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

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

// The records' lines of that slot, from every file in the folder.
std::vector<std::string> recordsOf(const std::string& folder, const std::string& slot)
{
    std::vector<std::string> found;
    if (!std::filesystem::exists(folder))
        return found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".jsonl")
            continue;
        std::istringstream lines(fileText(entry.path()));
        for (std::string line; std::getline(lines, line);)
            if (line.find("\"slot\":\"" + slot + "\"") != std::string::npos)
                found.push_back(line);
    }
    return found;
}

// A station whose devices wait for their label, its two emulated devices
// and the program on the display, its window found and given the keyboard.
class LabelledStation {
public:
    explicit LabelledStation(const std::string& dir, int jigs = 2) : dir_(dir)
    {
        std::string station = "station = Label test\nrecords = records\nlabels = required\n"
                              "label_pattern = KV-[0-9]{4}-[0-9]{6}\n";
        for (int i = 1; i <= jigs; ++i) {
            emulators_.push_back(std::make_unique<test::Process>(
                KORV_DEVSIM_PROGRAM,
                std::vector<std::string>{"--port-map", dir + "/ports", "--port", std::to_string(i)}));
            station += "\n[Jig " + std::to_string(i) + "]\nport = COM" + std::to_string(i) + "\n";
        }
        std::ofstream(dir + "/label.station") << station;
        program_ = std::make_unique<test::Process>(
            KORV_LINE_PROGRAM, std::vector<std::string>{dir + "/label.station"},
            std::vector<std::string>{"DISPLAY=" + test::testDisplay(), "QT_QPA_PLATFORM=xcb", "LC_ALL=C",
                                     std::string("DBUS_SESSION_BUS_ADDRESS=") + KORV_NO_SESSION_BUS,
                                     "KORVANTEMIS_PORT_MAP=" + dir + "/ports"});
    }
    ~LabelledStation()
    {
        program_->signal(SIGTERM);
        program_->wait(20s);
        for (const auto& emulator : emulators_) {
            emulator->signal(SIGTERM);
            emulator->wait(20s);
        }
    }
    LabelledStation(const LabelledStation&) = delete;
    LabelledStation& operator=(const LabelledStation&) = delete;

    // Both devices identified and the window has the keyboard; an error
    // when not.
    std::string ready()
    {
        for (const auto& emulator : emulators_)
            if (!emulator->readUntil(
                    [&] { return emulator->err().find("identity request answered") != std::string::npos; }, 60s))
                return "a device was not asked who it is: " + emulator->err();
        if (!test::waitFor([&] { return (window_ = test::findWindow("Label test")) != 0; }, 20s))
            return "no window: " + program_->err();
        // The window is found as soon as it is made; the server gives it the
        // keyboard only once it is shown (BadMatch before).
        std::string focus;
        test::waitFor(
            [&] {
                return (focus = test::xdotool({"windowfocus", "--sync", std::to_string(window_)})).empty();
            },
            20s);
        return focus;
    }

    // Every tile waits for its label: purple, as the window shows them,
    // and no tile of another state's colour.
    bool allWait()
    {
        const std::string shot = dir_ + "/window.png";
        return test::waitFor(
            [&] {
                test::Process import(KORV_IMPORT, {"-window", std::to_string(window_), shot},
                                     {"DISPLAY=" + test::testDisplay()});
                if (!import.wait(20s))
                    return false;
                const QImage image(QString::fromStdString(shot));
                if (image.isNull())
                    return false;
                int purple = 0;
                // Below the bar, every 8 pixels: a tile's background is purple,
                // or saturated in another state's hue, or grey while waiting.
                for (int y = image.height() / 3; y < image.height(); y += 8) {
                    for (int x = 0; x < image.width(); x += 8) {
                        const QColor c = image.pixelColor(x, y);
                        const bool grey = c.hsvSaturation() < 20 && c.value() > 140 && c.value() < 180;
                        const bool coloured = c.hsvSaturation() > 120;
                        if (coloured && c.hue() >= 260 && c.hue() <= 300)
                            ++purple;
                        else if (coloured || grey)
                            return false;
                    }
                }
                return purple > 0;
            },
            60s);
    }

    // Both tiles wait for their label: purple, as the window shows them.
    bool bothWait()
    {
        const std::string shot = dir_ + "/window.png";
        return test::waitFor(
            [&] {
                test::Process import(KORV_IMPORT, {"-window", std::to_string(window_), shot},
                                     {"DISPLAY=" + test::testDisplay()});
                if (!import.wait(20s))
                    return false;
                const QImage image(QString::fromStdString(shot));
                if (image.isNull())
                    return false;
                const auto purple = [](const QColor& c) { return c.hue() >= 260 && c.hue() <= 300; };
                return purple(image.pixelColor(12, image.height() - 12))
                    && purple(image.pixelColor(image.width() - 12, image.height() - 12));
            },
            30s);
    }

    // The slot's records once there are at least count.
    std::vector<std::string> records(const std::string& slot, std::size_t count)
    {
        std::vector<std::string> found;
        test::waitFor([&] { return (found = recordsOf(dir_ + "/records", slot)).size() >= count; }, 60s);
        return found;
    }

private:
    std::string dir_;
    std::vector<std::unique_ptr<test::Process>> emulators_;
    std::unique_ptr<test::Process> program_;
    std::uint32_t window_ = 0;
};

// Typed as a scanner types: a few ms a key, the code ended by its line's end.
std::string scan(const std::string& code)
{
    return test::xdotool({"type", "--delay", "3", code + "\n"});
}

// Sixteen devices, each waiting for its label; sixteen codes typed at a
// scanner's speed while those already labelled are written: each record
// carries one of them, none twice, every device updated.
TEST(LineProgram, SixteenLabelsAtAScannersSpeed)
{
    ASSERT_FALSE(test::testDisplay().empty()) << "no display number in " << KORV_DISPLAY_FILE;
    test::TempDir dir;
    LabelledStation station(dir.path(), 16);
    ASSERT_EQ(station.ready(), "");
    ASSERT_TRUE(station.allWait()) << "the tiles do not all wait for their labels";
    std::string codes;
    std::set<std::string> expected;
    for (int i = 1; i <= 16; ++i) {
        const std::string code = "KV-2026-" + std::to_string(200000 + i);
        codes += code + "\n";
        expected.insert("\"label\":\"" + code + "\"");
    }
    ASSERT_EQ(test::xdotool({"type", "--delay", "3", codes}), "");
    std::set<std::string> labels;
    for (int i = 1; i <= 16; ++i) {
        const std::vector<std::string> records = station.records("Jig " + std::to_string(i), 1);
        ASSERT_EQ(records.size(), 1U) << "Jig " << i;
        EXPECT_NE(records[0].find("\"result\":\"updated\""), std::string::npos) << records[0];
        const std::size_t at = records[0].find("\"label\":\"");
        ASSERT_NE(at, std::string::npos) << records[0];
        labels.insert(records[0].substr(at, records[0].find('"', at + 9) - at + 1));
    }
    EXPECT_EQ(labels, expected);
}

// labels = required against emulated devices: each waits for its label; a
// tile picked by its number key takes the next code; each device is written
// once its label is scanned and its record carries the label. A label
// updated before is written again only when scanned a second time.
TEST(LineProgram, ScannedLabelsGoIntoTheRecords)
{
    ASSERT_FALSE(test::testDisplay().empty()) << "no display number in " << KORV_DISPLAY_FILE;
    test::TempDir dir;
    {
        LabelledStation station(dir.path());
        ASSERT_EQ(station.ready(), "");
        ASSERT_TRUE(station.bothWait()) << "the tiles do not wait for their labels";
        // Jig 2 picked: its number and Enter.
        ASSERT_EQ(test::xdotool({"key", "2", "Return"}), "");
        ASSERT_EQ(scan("KV-2026-000002"), "");
        const std::vector<std::string> second = station.records("Jig 2", 1);
        ASSERT_EQ(second.size(), 1U);
        EXPECT_NE(second[0].find("\"label\":\"KV-2026-000002\""), std::string::npos) << second[0];
        EXPECT_NE(second[0].find("\"result\":\"updated\""), std::string::npos) << second[0];
        EXPECT_TRUE(recordsOf(dir.path() + "/records", "Jig 1").empty()) << "Jig 1 was written without its label";
        // A code that is no label of the station is refused; the next is taken.
        ASSERT_EQ(scan("XX-1"), "");
        ASSERT_EQ(scan("KV-2026-000001"), "");
        const std::vector<std::string> first = station.records("Jig 1", 1);
        ASSERT_EQ(first.size(), 1U);
        EXPECT_NE(first[0].find("\"label\":\"KV-2026-000001\""), std::string::npos) << first[0];
    }
    {
        // The next shift: KV-2026-000002 was updated before.
        LabelledStation station(dir.path());
        ASSERT_EQ(station.ready(), "");
        ASSERT_TRUE(station.bothWait());
        ASSERT_EQ(test::xdotool({"key", "1", "Return"}), "");
        ASSERT_EQ(scan("KV-2026-000002"), "");
        // Another device gets its label meanwhile: the repeated one waits.
        ASSERT_EQ(test::xdotool({"key", "2", "Return"}), "");
        ASSERT_EQ(scan("KV-2026-000003"), "");
        ASSERT_EQ(station.records("Jig 2", 2).size(), 2U);
        EXPECT_EQ(recordsOf(dir.path() + "/records", "Jig 1").size(), 1U) << "a repeated label was written at once";
        ASSERT_EQ(test::xdotool({"key", "1", "Return"}), "");
        ASSERT_EQ(scan("KV-2026-000002"), "");
        const std::vector<std::string> first = station.records("Jig 1", 2);
        ASSERT_EQ(first.size(), 2U);
        EXPECT_NE(first[1].find("\"label\":\"KV-2026-000002\""), std::string::npos) << first[1];
        EXPECT_NE(first[1].find("\"result\":\"updated\""), std::string::npos) << first[1];
    }
}

}  // namespace
}  // namespace korv
