#pragma once

#include <QColor>

#include "line/StationView.h"

namespace korv::line {

// How a slot's state looks on its tile (its words are TileLines'): each
// state a colour of its own, told apart from across the room.
struct StateLook {
    QColor background;
    QColor text;
    QColor bar;  // the progress bar's fill, while writing
};

StateLook lookOf(TileState state);

}  // namespace korv::line
