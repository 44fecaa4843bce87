#include "line/LineLook.h"

#include "lang/Translate.h"
#include "line/TileLines.h"

namespace korv::line {
namespace {

constexpr Colour kWhite{0xFF, 0xFF, 0xFF};
constexpr Colour kDark{0x21, 0x21, 0x21};
constexpr Colour kBlue{0x15, 0x65, 0xC0};
constexpr Colour kPaleAmber{0xFF, 0xE0, 0x82};

bool isResult(TileState state)
{
    return state == TileState::Updated || state == TileState::Failed || state == TileState::Stopped;
}

int attempts(const Tile& tile)
{
    return tile.counts.sinceStart.updated + tile.counts.sinceStart.failed;
}

}  // namespace

TileLook lookOf(TileState state)
{
    // Grey waiting, blue identifying, purple waiting for its label (the
    // operator's turn: neither a pass nor a fail), amber writing, green
    // updated, red failed, dark red stopped.
    switch (state) {
    case TileState::Waiting:
        return {{0x9E, 0x9E, 0x9E}, kDark, kBlue, kPaleAmber};
    case TileState::Identifying:
        return {kBlue, kWhite, kBlue, kPaleAmber};
    case TileState::Labelling:
        return {{0x6A, 0x1B, 0x9A}, kWhite, kBlue, kPaleAmber};
    case TileState::Writing:
        return {{0xFF, 0xB3, 0x00}, kDark, kBlue, kPaleAmber};
    case TileState::Updated:
        return {{0x2E, 0x7D, 0x32}, kWhite, kBlue, kPaleAmber};
    case TileState::Failed:
        return {{0xC6, 0x28, 0x28}, kWhite, kBlue, kPaleAmber};
    case TileState::Stopped:
        return {{0x5D, 0x0A, 0x0A}, kWhite, kBlue, kPaleAmber};
    }
    return {kWindowBackground, kWhite, kBlue, kPaleAmber};
}

namespace {

bool sameOutcome(const std::optional<jobs::ScanOutcome>& a, const std::optional<jobs::ScanOutcome>& b)
{
    if (!a || !b)
        return a.has_value() == b.has_value();
    return a->kind == b->kind && a->code == b->code && a->slot == b->slot && a->refusal == b->refusal
        && a->earlier == b->earlier && a->idle == b->idle;
}

bool sameLabel(const Tile& a, const Tile& b)
{
    const TileLabel& x = a.label;
    const TileLabel& y = b.label;
    return (a.state == TileState::Labelling) == (b.state == TileState::Labelling) && x.state == y.state
        && x.code == y.code && x.earlier == y.earlier && x.refusal == y.refusal && x.queue == y.queue
        && x.picked == y.picked;
}

}  // namespace

bool scanShownChanged(const StationView& before, const StationView& now)
{
    if (!sameOutcome(before.lastScan, now.lastScan) || before.operatorName != now.operatorName
        || before.workOrder != now.workOrder || before.tiles.size() != now.tiles.size())
        return true;
    for (std::size_t i = 0; i < now.tiles.size(); ++i)
        if (!sameLabel(before.tiles[i], now.tiles[i]))
            return true;
    return false;
}

std::optional<ResultSound> soundFor(const std::vector<Tile>& before, const std::vector<Tile>& now)
{
    bool passed = false;
    bool failed = false;
    for (std::size_t i = 0; i < now.size(); ++i) {
        const Tile& is = now[i];
        const Tile was = i < before.size() ? before[i] : Tile{};
        if (!isResult(is.state)
            || (is.state == was.state && attempts(is) == attempts(was) && is.endedAt == was.endedAt))
            continue;
        (is.state == TileState::Updated ? passed : failed) = true;
    }
    if (failed)
        return ResultSound::Failed;
    if (passed)
        return ResultSound::Passed;
    return std::nullopt;
}

std::optional<std::string> closingQuestion(const std::vector<std::string>& busySlots)
{
    if (busySlots.empty())
        return std::nullopt;
    return closeQuestion(busySlots);
}

std::string refusalHeading()
{
    return lang::tr("The station cannot start");
}

}  // namespace korv::line
