#include "line/qt/StateLook.h"

#include "lang/Translate.h"

namespace korv::line {

StateLook lookOf(TileState state)
{
    using lang::trc;
    // Text on each background keeps a contrast of at least 4.5:1.
    switch (state) {
    case TileState::Waiting:
        return {trc("slot state", "Waiting for a device"), QColor(0x9e, 0x9e, 0x9e), QColor(0x21, 0x21, 0x21),
                QColor()};
    case TileState::Identifying:
        return {trc("slot state", "Identifying the device"), QColor(0x15, 0x65, 0xc0), QColor(0xff, 0xff, 0xff),
                QColor()};
    case TileState::Writing:
        return {trc("slot state", "Writing"), QColor(0xff, 0xb3, 0x00), QColor(0x21, 0x21, 0x21),
                QColor(0x15, 0x65, 0xc0)};
    case TileState::Updated:
        return {trc("slot state", "Updated"), QColor(0x2e, 0x7d, 0x32), QColor(0xff, 0xff, 0xff), QColor()};
    case TileState::Failed:
        return {trc("slot state", "Failed"), QColor(0xc6, 0x28, 0x28), QColor(0xff, 0xff, 0xff), QColor()};
    case TileState::Stopped:
        return {trc("slot state", "Slot stopped"), QColor(0x5d, 0x0a, 0x0a), QColor(0xff, 0xff, 0xff), QColor()};
    }
    return {"", QColor(), QColor(), QColor()};
}

}  // namespace korv::line
