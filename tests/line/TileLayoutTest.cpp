#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "line/TileLayout.h"

namespace korv::line {
namespace {

struct GridCase {
    std::size_t tiles;
    int width;
    int height;
    Grid expected;
};

// The window's 96-DPI client below its bar (960 × 524), a full-HD screen's,
// and a tall one.
const GridCase kGridCases[] = {
    {1, 960, 524, {1, 1}},  {2, 960, 524, {2, 1}},    {3, 960, 524, {2, 2}},    {4, 960, 524, {2, 2}},
    {6, 960, 524, {3, 2}},  {8, 960, 524, {3, 3}},    {9, 960, 524, {3, 3}},    {12, 960, 524, {4, 3}},
    {16, 960, 524, {4, 4}}, {16, 1920, 1004, {4, 4}}, {24, 1920, 1004, {5, 5}}, {64, 1920, 1004, {8, 8}},
    {4, 400, 1000, {1, 4}}, {0, 960, 524, {1, 1}},
};

TEST(TileLayout, ColumnsAndRowsForTheTilesAndTheArea)
{
    for (const GridCase& c : kGridCases) {
        const Grid grid = gridFor(c.tiles, c.width, c.height);
        EXPECT_EQ(grid.columns, c.expected.columns) << c.tiles << " tiles in " << c.width << "x" << c.height;
        EXPECT_EQ(grid.rows, c.expected.rows) << c.tiles << " tiles in " << c.width << "x" << c.height;
    }
}

// From 1 to 64 tiles in several areas: every tile has a cell, no row or
// column stays empty, and the boxes lie inside the area, apart by the gap.
TEST(TileLayout, EveryTileInsideTheAreaApartFromTheOthers)
{
    for (const Box area : {Box{0, 76, 960, 524}, Box{0, 40, 1920, 1040}, Box{0, 100, 500, 1200}}) {
        for (std::size_t tiles = 1; tiles <= 64; ++tiles) {
            const Grid grid = gridFor(tiles, area.width, area.height);
            const auto cells = static_cast<std::size_t>(grid.columns) * static_cast<std::size_t>(grid.rows);
            ASSERT_GE(cells, tiles);
            EXPECT_LT(static_cast<std::size_t>((grid.rows - 1) * grid.columns), tiles) << tiles << " tiles";
            EXPECT_LT(static_cast<std::size_t>(grid.columns * (grid.rows - 1)), tiles) << tiles << " tiles";
            constexpr int kGap = 6;
            std::vector<Box> boxes;
            for (std::size_t i = 0; i < tiles; ++i)
                boxes.push_back(tileBox(grid, i, area, kGap));
            for (std::size_t i = 0; i < tiles; ++i) {
                const Box& a = boxes[i];
                EXPECT_GE(a.left, area.left + kGap);
                EXPECT_GE(a.top, area.top + kGap);
                EXPECT_LE(a.left + a.width, area.left + area.width - kGap);
                EXPECT_LE(a.top + a.height, area.top + area.height - kGap);
                for (std::size_t j = i + 1; j < tiles; ++j) {
                    const Box& b = boxes[j];
                    const bool apart = a.left + a.width + kGap <= b.left || b.left + b.width + kGap <= a.left
                        || a.top + a.height + kGap <= b.top || b.top + b.height + kGap <= a.top;
                    EXPECT_TRUE(apart) << "tiles " << i << " and " << j << " of " << tiles;
                }
            }
        }
    }
}

// The cells share the room left after the gaps to the pixel.
TEST(TileLayout, CellsShareTheRoomToThePixel)
{
    const Box area{0, 76, 960, 524};
    const Grid grid{2, 2};
    EXPECT_EQ(tileBox(grid, 0, area, 6), (Box{6, 82, 471, 253}));
    EXPECT_EQ(tileBox(grid, 1, area, 6), (Box{483, 82, 471, 253}));
    EXPECT_EQ(tileBox(grid, 3, area, 6), (Box{483, 341, 471, 253}));
    // 3 columns share 961 - 4 × 6 = 937 pixels: 312, 312 and 313.
    const Box wide{0, 0, 961, 100};
    EXPECT_EQ(tileBox({3, 1}, 0, wide, 6).width, 312);
    EXPECT_EQ(tileBox({3, 1}, 1, wide, 6).left, 324);
    EXPECT_EQ(tileBox({3, 1}, 2, wide, 6).width, 313);
    EXPECT_EQ(tileBox({3, 1}, 2, wide, 6).left + tileBox({3, 1}, 2, wide, 6).width, 955);
}

}  // namespace
}  // namespace korv::line
