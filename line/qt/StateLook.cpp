#include "line/qt/StateLook.h"

namespace korv::line {

StateLook lookOf(TileState state)
{
    // Text on each background keeps a contrast of at least 4.5:1.
    switch (state) {
    case TileState::Waiting:
        return {QColor(0x9e, 0x9e, 0x9e), QColor(0x21, 0x21, 0x21), QColor()};
    case TileState::Identifying:
        return {QColor(0x15, 0x65, 0xc0), QColor(0xff, 0xff, 0xff), QColor()};
    case TileState::Writing:
        return {QColor(0xff, 0xb3, 0x00), QColor(0x21, 0x21, 0x21), QColor(0x15, 0x65, 0xc0)};
    case TileState::Updated:
        return {QColor(0x2e, 0x7d, 0x32), QColor(0xff, 0xff, 0xff), QColor()};
    case TileState::Failed:
        return {QColor(0xc6, 0x28, 0x28), QColor(0xff, 0xff, 0xff), QColor()};
    case TileState::Stopped:
        return {QColor(0x5d, 0x0a, 0x0a), QColor(0xff, 0xff, 0xff), QColor()};
    }
    return {QColor(), QColor(), QColor()};
}

}  // namespace korv::line
