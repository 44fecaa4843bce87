// The one start-up of a station and the id it goes by: a file without
// station_id is given one for good, and one that cannot be written goes by
// an id derived from the computer and the file.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <variant>

#include "host/Host.h"
#include "jobs/StationStart.h"
#include "station/Station.h"
#include "support/OrdinaryUser.h"
#include "support/Pty.h"
#include "update/Protocol.h"

namespace korv::jobs {
namespace {

namespace fs = std::filesystem;

const std::regex kVersion4{"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"};
const std::regex kVersion8{"[0-9a-f]{8}-[0-9a-f]{4}-8[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"};

std::string wholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class StationStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Readable by anyone, and the records' folder writable by anyone: a
        // test may start the station as an ordinary user.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(records.c_str(), 0777), 0);
    }

    // A station file of two slots (its lines ending in eol), its image and
    // records beside it; extra comes before the slots.
    std::string stationFile(const std::string& name, const std::string& eol = "\n", const std::string& extra = {})
    {
        const std::string text = "# line 2" + eol + "station = Line 2" + eol + "image = " + image + eol
            + "records = " + records + eol + extra + eol + "[Jig 1]" + eol + "port = COM5" + eol + eol + "[Jig 2]" + eol
            + "device = /dev/ttyS0";
        return dir.file(name, text + eol);
    }

    static ReadyStation started(const std::string& file)
    {
        std::variant<ReadyStation, StartRefusal> start = startStation(file);
        if (auto* refusal = std::get_if<StartRefusal>(&start)) {
            ADD_FAILURE() << "refused: " << static_cast<int>(refusal->kind) << " " << refusal->imageError;
            return {};
        }
        return std::move(std::get<ReadyStation>(start));
    }

    test::TempDir dir;
    const std::string image = dir.file("image.bin", std::string(protocol::kImageBytes, '\x5A'));
    const std::string records = dir.dir("records");
};

// The id appended is the station's from then on: a second start finds it
// and leaves the file as it is.
TEST_F(StationStartTest, AFileWithoutAnIdIsGivenOneThatItKeeps)
{
    const std::string file = stationFile("line.station");
    const std::string before = wholeFile(file);
    const ReadyStation first = started(file);
    const std::string id = first.station.stationId;
    EXPECT_TRUE(std::regex_match(id, kVersion4)) << id;
    EXPECT_FALSE(first.standInId);
    EXPECT_EQ(wholeFile(file), before + station::stationIdText(id));

    const std::string after = wholeFile(file);
    const ReadyStation second = started(file);
    EXPECT_EQ(second.station.stationId, id);
    EXPECT_FALSE(second.standInId);
    EXPECT_EQ(wholeFile(file), after) << "appended once";
}

TEST_F(StationStartTest, TwoFilesWithoutIdsAreGivenTwo)
{
    EXPECT_NE(started(stationFile("a.station")).station.stationId, started(stationFile("b.station")).station.stationId);
}

TEST_F(StationStartTest, AFileWithAnIdKeepsItAndIsLeftAsItIs)
{
    const std::string file = stationFile("line.station", "\n", "station_id = 0F8E3A52-6C1D-4B7E-9A20-5D4C3B2A1F09\n");
    const std::string before = wholeFile(file);
    const ReadyStation ready = started(file);
    EXPECT_EQ(ready.station.stationId, "0f8e3a52-6c1d-4b7e-9a20-5d4c3b2a1f09");
    EXPECT_FALSE(ready.standInId);
    EXPECT_EQ(wholeFile(file), before);
}

// A file refused for anything else is not written to.
TEST_F(StationStartTest, ARefusedFileIsLeftAsItIs)
{
    const std::string file = stationFile("line.station", "\n", "image_sha256 = " + std::string(64, '0') + "\n");
    const std::string before = wholeFile(file);
    const std::variant<ReadyStation, StartRefusal> start = startStation(file);
    ASSERT_TRUE(std::holds_alternative<StartRefusal>(start));
    EXPECT_EQ(std::get<StartRefusal>(start).kind, StartRefusal::Kind::ImagePin);
    EXPECT_EQ(wholeFile(file), before);
}

struct EndingCase {
    const char* name;
    std::string eol;     // the file's line ends
    bool lastLineEnded;  // its last line has its end
};

void PrintTo(const EndingCase& c, std::ostream* out)
{
    *out << c.name;
}

class StationIdAppended : public StationStartTest, public testing::WithParamInterface<EndingCase> {};

// The lines appended end as the file's own do, after its last line has
// been ended, and the file reads back with the id.
TEST_P(StationIdAppended, EndsItsLinesAsTheFileDoes)
{
    const EndingCase& c = GetParam();
    std::string file = stationFile("line.station", c.eol);
    if (!c.lastLineEnded) {
        std::string text = wholeFile(file);
        text.resize(text.size() - c.eol.size());
        file = dir.file("line.station", text);
    }
    const std::string before = wholeFile(file);
    const std::string id = started(file).station.stationId;
    const std::string after = wholeFile(file);
    ASSERT_TRUE(after.starts_with(before));
    std::string appended = after.substr(before.size());
    EXPECT_TRUE(appended.ends_with("station_id = " + id + c.eol)) << appended;
    std::string expected = station::stationIdText(id);
    if (!c.lastLineEnded)
        expected.insert(0, "\n");
    if (c.eol == "\r\n") {
        for (std::size_t at = expected.find('\n'); at != std::string::npos; at = expected.find('\n', at + 2))
            expected.insert(at, "\r");
    }
    EXPECT_EQ(appended, expected);
    const station::ParsedStation parsed = station::readStationFile(file);
    ASSERT_TRUE(parsed.station);
    EXPECT_EQ(parsed.station->stationId, id);
    EXPECT_EQ(parsed.station->slots.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Endings, StationIdAppended,
                         testing::Values(EndingCase{"lf", "\n", true}, EndingCase{"crlf", "\r\n", true},
                                         EndingCase{"lf_last_line_unended", "\n", false},
                                         EndingCase{"crlf_last_line_unended", "\r\n", false}),
                         [](const testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// A file the user may only read (one under ProgramData for Users on
// Windows): the station goes by the derived id, the same on every start,
// and says why.
TEST_F(StationStartTest, AFileThatCannotBeWrittenGoesByTheDerivedId)
{
    const std::string file = stationFile("line.station");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    const std::string before = wholeFile(file);
    std::string ids[2];
    for (std::string& id : ids) {
        const test::OrdinaryUser user;
        ASSERT_TRUE(user.isOrdinary());
        const ReadyStation ready = started(file);
        ASSERT_TRUE(ready.standInId);
        id = ready.station.stationId;
        EXPECT_EQ(ready.standInId->id, id);
        EXPECT_EQ(ready.standInId->stationFile, file);
        EXPECT_EQ(ready.standInId->error, EACCES);
    }
    EXPECT_TRUE(std::regex_match(ids[0], kVersion8)) << ids[0];
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(ids[0], derivedStationId(host::hostName(), fs::canonical(file).string()));
    EXPECT_EQ(wholeFile(file), before);
}

// Named another way, the same file goes by the same id.
TEST_F(StationStartTest, TheDerivedIdIsTheFilesWhateverItsPathIsWritten)
{
    const std::string file = stationFile("line.station");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    const std::string roundabout = dir.path() + "/records/../line.station";
    const test::OrdinaryUser user;
    EXPECT_EQ(started(file).station.stationId, started(roundabout).station.stationId);
}

TEST(DerivedStationId, IsTheSameForTheSameComputerAndFileOnly)
{
    const std::string id = derivedStationId("bench-7", "/srv/line/line.station");
    EXPECT_TRUE(std::regex_match(id, kVersion8)) << id;
    EXPECT_EQ(derivedStationId("bench-7", "/srv/line/line.station"), id);
    EXPECT_NE(derivedStationId("bench-8", "/srv/line/line.station"), id);
    EXPECT_NE(derivedStationId("bench-7", "/srv/line/line2.station"), id);
    // The two parts do not run into each other.
    EXPECT_NE(derivedStationId("bench-7/", "srv/line/line.station"),
              derivedStationId("bench-7", "/srv/line/line.station"));
}

}  // namespace
}  // namespace korv::jobs
