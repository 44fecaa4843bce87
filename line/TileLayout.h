#pragma once

// Where the line window's tiles go, for every face: arithmetic only, so
// that it is checked without a window.

#include <cstddef>

namespace korv::line {

struct Grid {
    int columns = 1;
    int rows = 1;

    friend bool operator==(const Grid&, const Grid&) = default;
};

struct Box {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const Box&, const Box&) = default;
};

// Between the tiles and around them, in pixels at 96 DPI (a face's own
// pixels where the toolkit scales them).
inline constexpr int kTileGap = 4;

// A tile reads best a little wider than tall, width to height.
inline constexpr double kTileAspect = 1.6;

// The columns and rows for that many tiles in an area of that size: the
// ones that give each tile the widest box of kTileAspect that fits its cell;
// of equals, the one that leaves fewer cells empty, then fewer columns.
Grid gridFor(std::size_t tiles, int width, int height);

// The index-th tile's box (row by row) in the area, the gap between cells
// and around them; every box is as big as its cell leaves it.
Box tileBox(const Grid& grid, std::size_t index, const Box& area, int gap);

}  // namespace korv::line
