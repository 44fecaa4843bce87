#pragma once

#include <QWidget>
#include <vector>

#include "line/StationView.h"

namespace korv::line {

class SlotTile;

// The slots' tiles in rows and columns that fill the widget, as
// TileLayout places them.
class TileGrid : public QWidget {
public:
    explicit TileGrid(QWidget* parent);

    void present(const std::vector<Tile>& tiles);
    const std::vector<SlotTile*>& tiles() const { return tiles_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut();

    std::vector<SlotTile*> tiles_;
};

}  // namespace korv::line
