#include "line/TileLayout.h"

#include <algorithm>
#include <cmath>

namespace korv::line {

Grid gridFor(std::size_t tiles, int width, int height)
{
    const int count = static_cast<int>(std::max<std::size_t>(tiles, 1));
    Grid best;
    double bestFit = -1;
    int bestEmpty = 0;
    for (int columns = 1; columns <= count; ++columns) {
        const int rows = (count + columns - 1) / columns;
        const double cellWidth = static_cast<double>(std::max(width, 1)) / columns;
        const double cellHeight = static_cast<double>(std::max(height, 1)) / rows;
        const double fit = std::min(cellWidth, cellHeight * kTileAspect);
        const int empty = columns * rows - count;
        // Strictly better only: the first (fewest columns) wins a tie.
        if (fit > bestFit + 0.5 || (std::abs(fit - bestFit) <= 0.5 && empty < bestEmpty)) {
            best = {columns, rows};
            bestFit = fit;
            bestEmpty = empty;
        }
    }
    return best;
}

Box tileBox(const Grid& grid, std::size_t index, const Box& area, int gap)
{
    const int column = static_cast<int>(index) % grid.columns;
    const int row = static_cast<int>(index) / grid.columns;
    // Cells share out the room left after the gaps, the odd pixels too.
    const int roomWidth = std::max(area.width - gap * (grid.columns + 1), 0);
    const int roomHeight = std::max(area.height - gap * (grid.rows + 1), 0);
    const int left = area.left + gap * (column + 1) + roomWidth * column / grid.columns;
    const int right = area.left + gap * (column + 1) + roomWidth * (column + 1) / grid.columns;
    const int top = area.top + gap * (row + 1) + roomHeight * row / grid.rows;
    const int bottom = area.top + gap * (row + 1) + roomHeight * (row + 1) / grid.rows;
    return {left, top, right - left, bottom - top};
}

}  // namespace korv::line
