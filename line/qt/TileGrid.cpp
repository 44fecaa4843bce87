#include "line/qt/TileGrid.h"

#include <algorithm>
#include <cmath>

#include "line/qt/SlotTile.h"

namespace korv::line {

namespace {

// Width to height: room for a name and a state's words on a line each,
// without leaving the tile flat.
constexpr double kBestAspect = 1.6;

int gapFor(QSize area)
{
    return std::max(3, std::min(area.width(), area.height()) / 120);
}

}  // namespace

TileGrid::TileGrid(QWidget* parent) : QWidget(parent)
{
}

int TileGrid::columnsFor(int count, QSize area)
{
    if (count <= 1 || area.isEmpty())
        return 1;
    int best = 1;
    double bestScore = 0;
    for (int columns = 1; columns <= count; ++columns) {
        const int rows = (count + columns - 1) / columns;
        const double aspect
            = (static_cast<double>(area.width()) / columns) / (static_cast<double>(area.height()) / rows);
        // The shape's distance from the best, on a scale where twice as wide
        // is as far as twice as tall; empty places at the end cost a little.
        const double score = std::abs(std::log(aspect / kBestAspect)) + 0.1 * (rows * columns - count);
        if (columns == 1 || score < bestScore) {
            best = columns;
            bestScore = score;
        }
    }
    return best;
}

void TileGrid::present(const std::vector<Tile>& tiles)
{
    const bool countChanged = tiles.size() != tiles_.size();
    while (tiles_.size() > tiles.size()) {
        delete tiles_.back();
        tiles_.pop_back();
    }
    while (tiles_.size() < tiles.size()) {
        tiles_.push_back(new SlotTile(this));
        tiles_.back()->setVisible(true);
    }
    for (std::size_t i = 0; i < tiles.size(); ++i)
        tiles_[i]->present(tiles[i]);
    if (countChanged)
        layOut();
}

void TileGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void TileGrid::layOut()
{
    const int count = static_cast<int>(tiles_.size());
    if (count == 0)
        return;
    const int columns = columnsFor(count, size());
    const int rows = (count + columns - 1) / columns;
    const int gap = gapFor(size());
    // Edges from the whole width and height, so the tiles share the rounding
    // and the grid reaches both sides.
    for (int i = 0; i < count; ++i) {
        const int row = i / columns;
        const int column = i % columns;
        const int left = gap + column * (width() - gap) / columns;
        const int right = (column + 1) * (width() - gap) / columns;
        const int top = gap + row * (height() - gap) / rows;
        const int bottom = (row + 1) * (height() - gap) / rows;
        tiles_[static_cast<std::size_t>(i)]->setGeometry(left, top, right - left, bottom - top);
    }
}

}  // namespace korv::line
