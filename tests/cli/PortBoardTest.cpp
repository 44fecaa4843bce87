// The rows of ports updated at once, and the results and count they end in.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "console/ExitCode.h"
#include "console/PortBoard.h"
#include "console/ResultWriter.h"
#include "console/StandardOutput.h"

namespace korv::cli {

using namespace korv::console;
using namespace korv::jobs;
namespace {

// A stream whose text can be read back, on every system.
class Captured {
public:
    Captured() : file_(std::tmpfile(), &std::fclose) {}
    std::FILE* file() const { return file_.get(); }
    std::string text() const
    {
        std::fflush(file_.get());  // NOLINT(cert-err33-c): a failure shows as missing text
        std::rewind(file_.get());
        std::string all;
        char chunk[4096];
        for (std::size_t got = 0; (got = std::fread(chunk, 1, sizeof chunk, file_.get())) > 0;)
            all.append(chunk, got);
        return all;
    }

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
};

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

TEST(PortBoard, RedrawGoesBackOverExactlyTheRowsDrawn)
{
    Captured out;
    PortBoard board(out.file(), true, 80, 130048);
    const int first = board.add("COM33");
    board.add("COM34 (/dev/ttyUSB1)");
    board.setStage(first, "identifying");
    board.redraw();
    board.redraw();
    board.remove(first);
    board.redraw();
    board.clear();
    const std::string text = out.text();
    // Two rows; two again over them; the one left over those two; cleared.
    EXPECT_EQ(count(text, "\x1b[2A"), 2U) << text;
    EXPECT_EQ(count(text, "\x1b[1A"), 1U) << text;
    // Labels are padded to the longest, so the states line up.
    EXPECT_NE(text.find("COM33                 identifying\x1b[K\n"), std::string::npos) << text;
    EXPECT_NE(text.find("COM34 (/dev/ttyUSB1)  waiting\x1b[K\n"), std::string::npos) << text;
}

// Once cleared, the rows stay off the terminal: the result lines and the
// count printed after them are not followed by the board again.
TEST(PortBoard, ClearedRowsAreNotDrawnAgain)
{
    Captured out;
    PortBoard board(out.file(), true, 80, 130048);
    board.add("COM33");
    board.redraw();
    board.clear();
    const std::size_t cleared = out.text().size();
    board.printAbove([&] { EXPECT_GE(std::fputs("COM33: updated\n", out.file()), 0); });
    board.redraw();
    EXPECT_EQ(out.text().substr(cleared), "COM33: updated\n");
}

TEST(PortBoard, RowsAreCutToTheWidthInColumnsWithoutSplittingACharacter)
{
    Captured out;
    PortBoard board(out.file(), true, 12, 130048);
    const int row = board.add("COM1");
    board.setIdentity(row, "\xD0\x9F\xD0\x9F\xD0\x9F");  // "ППП": the cut falls inside the second
    board.redraw();
    const std::string text = out.text();
    // 11 columns at most: "COM1  device: " is already 14, so the row is cut inside its text.
    EXPECT_NE(text.find("\rCOM1  devic\x1b[K\n"), std::string::npos) << text;

    Captured wide;
    PortBoard utf8(wide.file(), true, 17, 130048);
    utf8.setIdentity(utf8.add("COM1"), "\xD0\x9F\xD0\x9F\xD0\x9F");
    utf8.redraw();
    // 16 columns: a letter of two bytes takes one, so two of the three fit whole.
    EXPECT_NE(wide.text().find("\rCOM1  device: \xD0\x9F\xD0\x9F\x1b[K\n"), std::string::npos) << wide.text();
}

TEST(PortBoard, WithoutATerminalOnlyIdentitiesAndQuartersArePrinted)
{
    Captured out;
    PortBoard board(out.file(), false, 0, 1000);
    const int row = board.add("COM2");
    board.setStage(row, "identifying");
    board.setIdentity(row, "KORVANTEMIS KV-12 8.6");
    for (const std::size_t bytes : {100U, 250U, 260U, 600U, 1000U, 1000U})
        board.setProgress(row, {0, bytes, 1.0});
    board.redraw();
    const std::string text = out.text();
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_EQ(count(text, "COM2: device: KORVANTEMIS KV-12 8.6\n"), 1U) << text;
    EXPECT_EQ(count(text, "COM2: progress: "), 3U) << text;  // 25 %, 50 %, 100 %
    EXPECT_NE(text.find("COM2: progress: 100%"), std::string::npos) << text;
}

TEST(ResultWriter, StatusIsTheHighestOfTheFailuresAndZeroOnlyWhenAllSucceeded)
{
    struct Case {
        std::vector<Outcome> outcomes;
        bool identifyOnly;
        ExitCode status;
        const char* count;
    };
    const Case cases[] = {
        {{Outcome::Updated, Outcome::Updated}, false, ExitCode::Updated, "2 updated, 0 failed of 2 ports"},
        {{Outcome::Updated, Outcome::TransferFailed, Outcome::NotIdentified},
         false,
         ExitCode::NotIdentified,
         "1 updated, 2 failed of 3 ports"},
        {{Outcome::OpenFailed, Outcome::Interrupted, Outcome::Updated},
         false,
         ExitCode::Interrupted,
         "1 updated, 2 failed of 3 ports"},
        // Identified is a success only when identifying was all that was asked.
        {{Outcome::Identified}, false, ExitCode::TransferFailed, "0 updated, 1 failed of 1 port"},
        {{Outcome::Identified, Outcome::Identified}, true, ExitCode::Updated, "2 identified, 0 failed of 2 ports"},
    };
    for (const Case& c : cases) {
        Captured out;
        Captured people;
        StandardOutput standard(out.file());
        PortBoard board(people.file(), false, 0, 130048);
        ResultWriter writer({standard, nullptr}, board, false, false, true, c.identifyOnly);
        for (const Outcome outcome : c.outcomes) {
            Summary summary;
            summary.port = "COM5";
            summary.outcome = outcome;
            writer.result(summary);
        }
        writer.summary("00");
        EXPECT_EQ(writer.status(), statusOf(c.status)) << c.count;
        EXPECT_NE(out.text().find(std::string(c.count) + "\n"), std::string::npos) << out.text();
    }
}

TEST(ResultWriter, JsonLinesPerPortThenASummaryAndTheLogGetsTheSame)
{
    Captured out;
    Captured logged;
    Captured people;
    StandardOutput standard(out.file());
    StandardOutput log(logged.file(), 0, "the log file");
    PortBoard board(people.file(), false, 0, 130048);
    ResultWriter writer({standard, &log}, board, true, true, true, false);
    Summary updated;
    updated.port = "COM33";
    updated.path = "/dev/ttyUSB0";
    updated.outcome = Outcome::Updated;
    updated.imageSha256 = "ab";
    writer.result(updated);
    writer.summary("ab");
    const std::string text = out.text();
    EXPECT_EQ(text, logged.text());
    ASSERT_EQ(count(text, "\n"), 2U) << text;
    EXPECT_TRUE(text.starts_with("{\"port\":\"COM33\",\"path\":\"/dev/ttyUSB0\",")) << text;
    EXPECT_NE(text.find("\"result\":\"updated\",\"reason\":null,\"image_sha256\":\"ab\",\"time\":\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("{\"summary\":true,\"ports\":1,\"updated\":1,\"failed\":0,\"status\":0,\"image_sha256\":\"ab\","
                        "\"time\":\""),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace korv::cli
