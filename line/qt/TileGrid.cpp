#include "line/qt/TileGrid.h"

#include "line/LineLook.h"
#include "line/TileLayout.h"
#include "line/qt/QtLook.h"
#include "line/qt/SlotTile.h"

namespace korv::line {

TileGrid::TileGrid(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, qtColour(kWindowBackground));
    setPalette(colours);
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
    const int waiting = labelsWanted(tiles);
    for (std::size_t i = 0; i < tiles.size(); ++i)
        tiles_[i]->present(tiles[i], i + 1, waiting);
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
    const Box area{0, 0, width(), height()};
    const Grid grid = gridFor(tiles_.size(), area.width, area.height);
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const Box box = tileBox(grid, i, area, kTileGap);
        tiles_[i]->setGeometry(box.left, box.top, box.width, box.height);
    }
}

}  // namespace korv::line
