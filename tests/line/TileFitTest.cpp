// How a tile's words fit its box: whole, broken between words, the rows read
// first at a readable size while breaking can keep them so.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FailedTileWords.h"
#include "LabelTileWords.h"
#include "TextMeasureDouble.h"
#include "line/TileFit.h"
#include "line/TileLayout.h"

namespace korv::line {
namespace {

using test::failedInEnglish;
using test::failedInRussian;
using test::repeatedInEnglish;
using test::repeatedInRussian;

// How many of a tile's rows have words.
std::size_t rowsWithWords(const TileLines& words)
{
    std::size_t rows = 0;
    for (const TileRow row : {TileRow::Name, TileRow::Port, TileRow::State, TileRow::Detail, TileRow::Label,
                              TileRow::Percent, TileRow::Advice, TileRow::Counts})
        rows += wordsOf(words, row).empty() ? 0 : 1;
    return rows;
}

const test::TextMeasureDouble kMeasure;

TileLines writing()
{
    TileLines words = failedInEnglish();
    words.state = "Writing";
    words.detail = "KV-12 8.6";
    words.percent = "100 %";
    words.advice.clear();
    return words;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += (all.empty() ? "" : " ") + line;
    return all;
}

// The first tile's box for that many slots in a window of that size, the
// bar taking a sixth of its height.
Box tileIn(int slots, int width, int height)
{
    const Box area{0, height / 6, width, height - height / 6};
    return tileBox(gridFor(static_cast<std::size_t>(slots), area.width, area.height), 0, area, 6);
}

struct Screen {
    int width;
    int height;
};

const Screen kScreens[] = {{800, 600}, {1024, 768}, {1280, 800}, {1920, 1040}, {2560, 1400}, {480, 320}};

// Every row's text whole at any size from 1 to 64 slots: its lines, joined,
// are its words; each line within its box, each box within the tile and
// clear of the others.
TEST(TileFit, EveryTextWholeInEveryTileFromOneToSixtyFourSlots)
{
    for (const TileLines& words :
         {failedInEnglish(), failedInRussian(), writing(), repeatedInEnglish(), repeatedInRussian()}) {
        for (const Screen& screen : kScreens) {
            for (int slots = 1; slots <= 64; slots += slots < 8 ? 1 : 7) {
                const Box tile = tileIn(slots, screen.width, screen.height);
                const TileFit fit = fitTile(words, tile.width, tile.height, kMeasure);
                SCOPED_TRACE(words.name + ", " + std::to_string(slots) + " slots in " + std::to_string(screen.width)
                             + "x" + std::to_string(screen.height));
                ASSERT_TRUE(fit.whole);
                int below = 0;
                for (const FittedRow& row : fit.rows) {
                    EXPECT_EQ(joined(row.lines), wordsOf(words, row.row));
                    for (const std::string& line : row.lines)
                        EXPECT_LE(kMeasure.width(line, row.pixels, row.bold), row.box.width) << line;
                    EXPECT_GE(row.box.height,
                              kMeasure.lineHeight(row.pixels, row.bold) * static_cast<int>(row.lines.size()));
                    EXPECT_GE(row.box.top, below);
                    EXPECT_GE(row.box.left, 0);
                    EXPECT_LE(row.box.left + row.box.width, tile.width);
                    EXPECT_LE(row.box.top + row.box.height, tile.height);
                    below = row.box.top + row.box.height;
                }
                EXPECT_EQ(fit.rows.size(), rowsWithWords(words));
            }
        }
    }
}

// Up to 16 slots in a window of 1280 × 800 or larger, and up to 9 in one of
// 1024 × 768, the state, the name and the reason with its time keep at
// least kReadablePixels: their lines break first, and the port, the advice
// and the counts shrink before them.
TEST(TileFit, TheReasonReadsFromTwoMetresUpToSixteenSlots)
{
    struct Case {
        Screen screen;
        int most;
    };
    for (const TileLines& words : {failedInEnglish(), failedInRussian(), repeatedInEnglish(), repeatedInRussian()}) {
        for (const Case& c : {Case{{1024, 768}, 9}, Case{{1280, 800}, 16}, Case{{1920, 1040}, 16}}) {
            const Screen screen = c.screen;
            for (const int slots : {1, 2, 4, 6, 9, 12, 16}) {
                if (slots > c.most)
                    continue;
                const Box tile = tileIn(slots, screen.width, screen.height);
                const TileFit fit = fitTile(words, tile.width, tile.height, kMeasure);
                SCOPED_TRACE(words.name + ", " + std::to_string(slots) + " slots in " + std::to_string(screen.width)
                             + "x" + std::to_string(screen.height));
                ASSERT_TRUE(fit.whole);
                for (const TileRow row : {TileRow::Name, TileRow::State, TileRow::Detail}) {
                    ASSERT_NE(fit.find(row), nullptr);
                    EXPECT_GE(fit.find(row)->pixels, kReadablePixels) << static_cast<int>(row);
                }
                EXPECT_GT(fit.find(TileRow::State)->pixels, fit.find(TileRow::Counts)->pixels);
            }
        }
    }
}

// On a full-HD screen of 16 slots a waiting tile's state is about 9 mm
// tall, some 32 pixels at 96 DPI, and a failed one's, with all it has to
// say, well above the readable size. A larger tile never has smaller letters.
TEST(TileFit, LargerTilesLargerLetters)
{
    const Box fullHd = tileIn(16, 1920, 1040);
    TileLines waiting = failedInEnglish();
    waiting.state = "Waiting for a device";
    waiting.port = "/dev/ttyUSB12";
    waiting.detail.clear();
    waiting.advice.clear();
    EXPECT_GE(fitTile(waiting, fullHd.width, fullHd.height, kMeasure).find(TileRow::State)->pixels, 32);
    EXPECT_GE(fitTile(failedInEnglish(), fullHd.width, fullHd.height, kMeasure).find(TileRow::State)->pixels,
              kReadablePixels * 3 / 2);
    int before = 0;
    for (int width = 160; width <= 1600; width += 80) {
        const TileFit fit = fitTile(failedInEnglish(), width, width * 5 / 8, kMeasure);
        ASSERT_TRUE(fit.whole) << width;
        EXPECT_GE(fit.find(TileRow::Detail)->pixels, before) << width;
        before = fit.find(TileRow::Detail)->pixels;
    }
}

// Lines break between words only, at a line's end of the words' own too;
// a word wider than the line cannot be broken, and is told.
TEST(TileFit, LinesBreakBetweenWords)
{
    struct Case {
        const char* text;
        int characters;  // the line's width, in characters of 10 pixels at 0.55
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one two three", 20, {"one two three"}},
        {"one two three", 7, {"one two", "three"}},
        {"one two three", 5, {"one", "two", "three"}},
        {"one\ntwo three", 20, {"one", "two three"}},
        {"  one   two ", 20, {"one two"}},
        {"averyveryverylongword", 10, {}},
        {"", 10, {}},
    };
    for (const Case& c : cases) {
        const int width = static_cast<int>(c.characters * 10 * 0.55 + 0.999);
        EXPECT_EQ(breakLines(c.text, width, 10, false, kMeasure), c.lines) << c.text << " in " << c.characters;
    }
}

}  // namespace
}  // namespace korv::line
