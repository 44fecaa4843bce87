#pragma once

// Where the line window's tiles go and how big their texts are: arithmetic
// only, so that it is checked without a window.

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

// A tile reads best a little wider than tall, width to height.
inline constexpr double kTileAspect = 1.6;

// The columns and rows for that many tiles in an area of that size: the
// ones that give each tile the widest box of kTileAspect that fits its cell;
// of equals, the one that leaves fewer cells empty, then fewer columns.
Grid gridFor(std::size_t tiles, int width, int height);

// The index-th tile's box (row by row) in the area, the gap between cells
// and around them; every box is as big as its cell leaves it.
Box tileBox(const Grid& grid, std::size_t index, const Box& area, int gap);

// Text heights in pixels for a tile of that size: the state largest, so
// that it reads from two metres, the name next; the rest smaller. Each at
// least kSmallestText.
struct TileFonts {
    int name = 0;
    int state = 0;
    int detail = 0;  // the device and time, the headline, the advice, the percent
    int small = 0;   // the port and the counts
    int padding = 0;

    friend bool operator==(const TileFonts&, const TileFonts&) = default;
};

inline constexpr int kSmallestText = 9;

TileFonts fontsFor(int tileWidth, int tileHeight);

}  // namespace korv::line
