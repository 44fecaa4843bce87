// A failed tile's texts, and those of a label updated before, as GDI
// measures them in Wine's Tahoma, in the window's tiles at 96 and 144 DPI
// and maximised on a full-HD screen: every line whole within its tile, the
// reason and its time among them.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "line/FailedTileWords.h"
#include "line/LabelTileWords.h"
#include "line/TileFit.h"
#include "line/TileLayout.h"
#include "line/win32/GdiTextMeasure.h"
#include "text/win32/WideText.h"

namespace korv::line {
namespace {

// How large GDI draws the text, each line on its own, with the font given:
// what the window's DrawText does, not what the fit reckoned.
SIZE drawn(HDC dc, HFONT font, const std::vector<std::string>& lines)
{
    const HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    for (const std::string& line : lines) {
        const std::wstring wide = wideFromUtf8(line);
        RECT box{0, 0, 0, 0};
        DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &box, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        size.cx = std::max(size.cx, box.right - box.left);
        size.cy += box.bottom - box.top;
    }
    SelectObject(dc, old);
    return size;
}

class GdiTileFit : public ::testing::Test {
protected:
    void SetUp() override { dc = CreateCompatibleDC(nullptr); }
    void TearDown() override { DeleteDC(dc); }
    HDC dc = nullptr;
};

struct Screen {
    const char* name;
    int width;  // the client below the bar
    int height;
    int gap;
    int scanRow;  // the bar's row of scans, where the station takes them
};

// The window's client at its opening size at 96 and 144 DPI, and
// maximised on 1920 × 1040 at both, below the bar (76 pixels at 96 DPI).
const Screen kScreens[] = {
    {"opening, 96 DPI", 960, 600 - 76, 4, 26},
    {"opening, 144 DPI", 1440, 900 - 114, 6, 39},
    {"maximised, 96 DPI", 1920, 1040 - 76, 4, 26},
    {"maximised, 144 DPI", 1920, 1040 - 114, 6, 39},
};

struct Words {
    TileLines words;
    bool scans;  // the bar has its row of scans
};

TEST_F(GdiTileFit, AFailedOrRepeatedTilesTextsAreWholeAtEveryScale)
{
    const GdiTextMeasure measure(dc);
    for (const auto& [words, scans] : {Words{test::failedInRussian(), false}, Words{test::repeatedInRussian(), true}}) {
        for (const Screen& screen : kScreens) {
            for (const int slots : {1, 4, 9, 16, 64}) {
                SCOPED_TRACE(words.state + ", " + screen.name + ", " + std::to_string(slots) + " slots");
                const Box area{0, 0, screen.width, screen.height - (scans ? screen.scanRow : 0)};
                const Box tile
                    = tileBox(gridFor(static_cast<std::size_t>(slots), area.width, area.height), 0, area, screen.gap);
                const TileFit fit = fitTile(words, tile.width, tile.height, measure);
                ASSERT_TRUE(fit.whole);
                const FittedRow* detail = fit.find(TileRow::Detail);
                ASSERT_NE(detail, nullptr);
                std::string joined;
                for (const std::string& line : detail->lines) {
                    joined += (joined.empty() ? "" : " ") + line;
                    EXPECT_LE(measure.width(line, detail->pixels, detail->bold), detail->box.width) << line;
                }
                EXPECT_EQ(joined, words.detail);
                for (const FittedRow& row : fit.rows) {
                    EXPECT_LE(row.box.top + row.box.height, tile.height);
                    const SIZE size = drawn(dc, measure.font(row.pixels, row.bold), row.lines);
                    EXPECT_LE(size.cx, row.box.width) << static_cast<int>(row.row);
                    EXPECT_LE(size.cy, row.box.height) << static_cast<int>(row.row);
                    EXPECT_GE(row.box.height,
                              measure.lineHeight(row.pixels, row.bold) * static_cast<int>(row.lines.size()));
                }
                if (slots <= 4) {
                    EXPECT_GE(detail->pixels, kReadablePixels);
                }
                const FittedRow* label = fit.find(TileRow::Label);
                EXPECT_EQ(label != nullptr, !words.label.empty());
            }
        }
    }
}

}  // namespace
}  // namespace korv::line
