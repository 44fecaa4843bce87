// Standard input cut into a station's scan lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/InputLines.h"

namespace korv::cli {
namespace {

struct Taken {
    std::vector<std::string> lines;
    std::vector<bool> tooLong;
    InputLines::Take take()
    {
        return [this](const InputLine& line) {
            lines.push_back(line.text);
            tooLong.push_back(line.tooLong);
        };
    }
};

// The same input in pieces of every size gives the same lines: CR LF, LF
// and CR each end one line, the ending no part of it.
TEST(InputLines, EachEndingEndsOneLineWhereverTheReadsAreCut)
{
    const std::string input = "1 KV-0001\r\nСтенд 2 KV-0002\nKV-3\rKV-4\r\n\r\nlast";
    const std::vector<std::string> expected = {"1 KV-0001", "Стенд 2 KV-0002", "KV-3", "KV-4", "", "last"};
    for (std::size_t piece = 1; piece <= input.size(); ++piece) {
        SCOPED_TRACE(piece);
        Taken taken;
        InputLines lines;
        for (std::size_t at = 0; at < input.size(); at += piece)
            lines.add(std::string_view(input).substr(at, piece), taken.take());
        EXPECT_EQ(taken.lines.size(), expected.size() - 1);
        lines.end(taken.take());
        EXPECT_EQ(taken.lines, expected);
        EXPECT_EQ(taken.tooLong, std::vector<bool>(expected.size(), false));
    }
}

TEST(InputLines, EndingAfterALineEndAddsNoLine)
{
    Taken taken;
    InputLines lines;
    lines.add("KV-1\r", taken.take());
    lines.end(taken.take());
    EXPECT_EQ(taken.lines, std::vector<std::string>{"KV-1"});
}

// A line past the limit is read to its end and told as too long, with no
// more than the limit kept; the next line is whole again.
TEST(InputLines, ALineTooLongKeepsOnlyTheLimit)
{
    Taken taken;
    InputLines lines(16);
    const std::string exactly(16, 'a');
    lines.add(exactly + "\n", taken.take());
    for (int i = 0; i < 1000; ++i)
        lines.add(std::string(100, 'b'), taken.take());
    lines.add("\r\nKV-2\n", taken.take());
    ASSERT_EQ(taken.lines.size(), 3U);
    EXPECT_EQ(taken.lines[0], exactly);
    EXPECT_FALSE(taken.tooLong[0]);
    EXPECT_EQ(taken.lines[1], std::string(16, 'b'));
    EXPECT_TRUE(taken.tooLong[1]);
    EXPECT_EQ(taken.lines[2], "KV-2");
    EXPECT_FALSE(taken.tooLong[2]);
}

TEST(InputLines, ALineTooLongAtTheEndOfInputIsToldToo)
{
    Taken taken;
    InputLines lines(4);
    lines.add("12345", taken.take());
    lines.end(taken.take());
    ASSERT_EQ(taken.tooLong, std::vector<bool>{true});
    EXPECT_EQ(taken.lines[0], "1234");
}

}  // namespace
}  // namespace korv::cli
