// How the line window starts from its station file, and what it says when
// it cannot, in the user's language.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "image/Sha256.h"
#include "lang/Translate.h"
#include "line/InLanguage.h"
#include "line/LineStart.h"
#include "support/OrdinaryUser.h"
#include "support/Process.h"
#include "support/Pty.h"
#include "update/Protocol.h"

namespace korv {
namespace {

using test::TempDir;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string wholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using test::InLanguage;

// A station the window refuses: its file, and what the problem must say.
struct Refusal {
    const char* name;
    const char* language;
    const char* fileText;  // none: no file given
    std::vector<std::string> says;
};

void PrintTo(const Refusal& c, std::ostream* out)
{
    *out << c.name;
}

class LineStartRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(LineStartRefuses, WithItsReason)
{
    const Refusal& c = GetParam();
    TempDir dir;
    dir.file("taken", "a file where the records' folder should be");
    const InLanguage language(c.language);
    std::optional<std::filesystem::path> file;
    if (c.fileText != nullptr)
        file = dir.file("line.station", c.fileText);
    const line::LineStart start = line::openLine(file);
    EXPECT_FALSE(start.engine);
    for (const std::string& part : c.says)
        EXPECT_TRUE(contains(start.problem, part)) << part << " in:\n" << start.problem;
    // Every text says what the others say: «адаптер», and in the user's language.
    EXPECT_FALSE(contains(start.problem, "переходник")) << start.problem;
    if (*c.language != '\0') {
        for (const char* english : {"[Jig", "Line 2", "station file"})
            EXPECT_FALSE(contains(start.problem, english)) << english << " in:\n" << start.problem;
    }
}

const char* const kSlot = "\n[Стенд 1]\nsocket = pci-0000:00:14.0-usb-0:1.1:1.0-port0\n";

const Refusal kRefusals[] = {
    {"NoFile",
     "",
     nullptr,
     {"No station file was given", "korvantemis-flash --learn ", "korvantemis-line ", "station = Line 2\n",
      "[Jig 1]\nsocket = pci-", "[Jig 2]\nport = COM5\n"}},
    {"NoFileInRussian",
     "ru",
     nullptr,
     {"Файл станции не указан", "korvantemis-flash --learn ", "korvantemis-line ", "station = Линия 2\n",
      "[Стенд 1]\nsocket = pci-", "[Стенд 2]\nport = COM5\n", "адаптер"}},
    {"Mistakes",
     "",
     "station = Линия 2\ncolour = red\n\n[Стенд 1]\n",
     {"line.station, line 2: ", "line.station, line 4: "}},
    {"MistakesInRussian",
     "ru",
     "station = Линия 2\ncolour = red\n\n[Стенд 1]\n",
     {"line.station, строка 2: ", "line.station, строка 4: "}},
    {"MissingImage", "", "station = Линия 2\nimage = нет.bin\n[Стенд 1]\nport = COM5\n", {"нет.bin"}},
    {"MissingImageInRussian",
     "ru",
     "station = Линия 2\nimage = нет.bin\n[Стенд 1]\nport = COM5\n",
     {"нет.bin", "строка 2"}},
    {"RecordsCannotBeKept",
     "",
     "station = Линия 2\nrecords = taken/records\n[Стенд 1]\nport = COM5\n",
     {"the records cannot be kept: "}},
    {"RecordsCannotBeKeptInRussian",
     "ru",
     "station = Линия 2\nrecords = taken/records\n[Стенд 1]\nport = COM5\n",
     {"записи"}},
};

INSTANTIATE_TEST_SUITE_P(Stations, LineStartRefuses, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// The command the window says to run, as the shell splits it: each word
// on a line of its own.
std::string wordsThroughSh(const std::string& command)
{
    const test::Ran ran = test::run("/bin/sh", {"-c", "printf '%s\\n' " + command});
    return ran.status == 0 ? ran.out : "(sh failed: " + ran.err + ")";
}

// The learning command as the text gives it, up to the words after it:
// " and plug" ("и подключите" in Russian).
std::string learningCommandIn(const std::string& problem)
{
    const std::string::size_type start = problem.find("korvantemis-flash --learn ");
    const std::string::size_type end = std::min(problem.find(" and plug", start), problem.find(" и подключите", start));
    if (start == std::string::npos || end == std::string::npos)
        return "(no learning command in: " + problem + ")";
    return problem.substr(start, end - start);
}

// A file named but not made yet (the Start-menu entry names one before a
// line engineer has made it): where it should be, and how to make it there.
TEST(LineStart, AFileNotMadeYetSaysHowToMakeItThere)
{
    TempDir dir;
    const std::string file = dir.path() + "/линия 2's.station";
    for (const char* language : {"", "ru"}) {
        const InLanguage inLanguage(language);
        const line::LineStart start = line::openLine(std::filesystem::path(file));
        EXPECT_FALSE(start.engine);
        EXPECT_EQ(wordsThroughSh(learningCommandIn(start.problem)), "korvantemis-flash\n--learn\n" + file + "\n")
            << start.problem;
        EXPECT_TRUE(contains(start.problem, *language ? "[Стенд 1]" : "[Jig 1]")) << start.problem;
        EXPECT_TRUE(contains(start.problem, *language ? "не открыт" : "does not exist")) << start.problem;
    }
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Without a file, the window names one in the user's home, which is there,
// and the commands to make it and to start with it, as the shell takes them.
TEST(LineStart, WithoutAFileItNamesOneWhoseFolderIsThere)
{
    TempDir dir;
    const std::string home = dir.path() + "/Иван's home";
    std::filesystem::create_directory(home);
    const std::string oldHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ::setenv("HOME", home.c_str(), 1);
    const line::LineStart start = line::openLine(std::nullopt);
    ::setenv("HOME", oldHome.c_str(), 1);
    const std::string file = home + "/line.station";
    EXPECT_EQ(wordsThroughSh(learningCommandIn(start.problem)), "korvantemis-flash\n--learn\n" + file + "\n")
        << start.problem;
    const std::string::size_type line = start.problem.find("korvantemis-line ");
    ASSERT_NE(line, std::string::npos) << start.problem;
    EXPECT_EQ(wordsThroughSh(start.problem.substr(line)), "korvantemis-line\n" + file + "\n") << start.problem;
}

// The station's own image is the one written and shown, with no version
// of its own.
TEST(LineStart, TheStationsImageFileIsTheOneShown)
{
    TempDir dir;
    const std::string bytes(protocol::kImageBytes, '\x5A');
    dir.file("kv12.bin", bytes);
    const std::string file
        = dir.file("line.station", std::string("station = Линия 2\nimage = kv12.bin\nrecords = records\n") + kSlot);
    const line::LineStart start = line::openLine(std::filesystem::path(file));
    ASSERT_TRUE(start.engine) << start.problem;
    const line::StationView view = start.engine->view();
    EXPECT_EQ(view.imageFile, "kv12.bin");
    EXPECT_EQ(view.imageVersion, "");
    EXPECT_EQ(view.imageSha256, Sha256::hex(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
}

// A usable file gives an engine, not started, with the station and image shown.
TEST(LineStart, AUsableFileGivesAnEngine)
{
    TempDir dir;
    const std::string file = dir.file("line.station", std::string("station = Линия 2\nrecords = records\n") + kSlot);
    const line::LineStart start = line::openLine(std::filesystem::path(file));
    ASSERT_TRUE(start.engine) << start.problem;
    EXPECT_EQ(start.problem, "");
    const line::StationView view = start.engine->view();
    EXPECT_EQ(view.name, "Линия 2");
    EXPECT_EQ(view.imageFile, "");
    EXPECT_EQ(view.imageVersion, "8.7");
    EXPECT_EQ(view.imageSha256.size(), 64U);
    ASSERT_EQ(view.tiles.size(), 1U);
    EXPECT_EQ(view.tiles[0].name, "Стенд 1");
    EXPECT_EQ(view.tiles[0].state, line::TileState::Waiting);
    EXPECT_FALSE(view.problem.standInId) << "the file took its id";
    EXPECT_TRUE(contains(wholeFile(file), "\nstation_id = ")) << wholeFile(file);
}

// A station file the user may only read starts all the same: the window's
// bar says that the records carry an id made for it.
TEST(LineStart, AFileThatCannotTakeAnIdIsShownWithTheIdItGoesBy)
{
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string records = dir.dir("records");
    ASSERT_EQ(::chmod(records.c_str(), 0777), 0);
    const std::string file = dir.file("line.station", std::string("station = Линия 2\nrecords = records\n") + kSlot);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    const test::OrdinaryUser user;
    ASSERT_TRUE(user.isOrdinary());
    const line::LineStart start = line::openLine(std::filesystem::path(file));
    ASSERT_TRUE(start.engine) << start.problem;
    const line::StationView view = start.engine->view();
    ASSERT_TRUE(view.problem.standInId);
    EXPECT_EQ(view.problem.standInId->stationFile, file);
    EXPECT_FALSE(view.problem.empty());
    EXPECT_EQ(wholeFile(file), std::string("station = Линия 2\nrecords = records\n") + kSlot);
}

}  // namespace
}  // namespace korv
