// How the line window starts from its station file, and what it says when
// it cannot, in the user's language.

#include <gtest/gtest.h>

#include <string>

#include "lang/Translate.h"
#include "line/LineStart.h"
#include "support/Pty.h"

namespace korv {
namespace {

using test::TempDir;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class InLanguage {
public:
    explicit InLanguage(std::string_view language) { lang::useLanguage(language); }
    ~InLanguage() { lang::useLanguage(""); }
    InLanguage(const InLanguage&) = delete;
    InLanguage& operator=(const InLanguage&) = delete;
};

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
}

const char* const kSlot = "\n[Стенд 1]\nsocket = pci-0000:00:14.0-usb-0:1.1:1.0-port0\n";

const Refusal kRefusals[] = {
    {"NoFile",
     "",
     nullptr,
     {"No station file was given", "korvantemis-flash --learn FILE", "korvantemis-line FILE", "[Jig 1]"}},
    {"NoFileInRussian",
     "ru",
     nullptr,
     {"Файл станции не указан", "korvantemis-flash --learn FILE", "korvantemis-line FILE"}},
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

// A file named but not made yet (the Start-menu entry names one before a
// line engineer has made it): where it should be, and how to make it there.
TEST(LineStart, AFileNotMadeYetSaysHowToMakeItThere)
{
    TempDir dir;
    const std::string file = dir.path() + "/линия 2.station";
    for (const char* language : {"", "ru"}) {
        const InLanguage inLanguage(language);
        const line::LineStart start = line::openLine(std::filesystem::path(file));
        EXPECT_FALSE(start.engine);
        EXPECT_TRUE(contains(start.problem, "korvantemis-flash --learn \"" + file + "\"")) << start.problem;
        EXPECT_TRUE(contains(start.problem, "[Jig 1]")) << start.problem;
        EXPECT_TRUE(contains(start.problem, *language ? "не открыт" : "does not exist")) << start.problem;
    }
    EXPECT_FALSE(std::filesystem::exists(file));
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
    EXPECT_EQ(view.imageName, "the built-in image");
    EXPECT_EQ(view.imageVersion, "8.7");
    EXPECT_EQ(view.imageSha256.size(), 64U);
    ASSERT_EQ(view.tiles.size(), 1U);
    EXPECT_EQ(view.tiles[0].name, "Стенд 1");
    EXPECT_EQ(view.tiles[0].state, line::TileState::Waiting);
}

}  // namespace
}  // namespace korv
