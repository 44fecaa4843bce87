/*
 * Turns timed key events into pick and scan actions. Each entry point first lets pickIfPaused()
 * turn a tile number that has sat for kPickPause into a pick, then edits the typed text. The typed
 * text, the dropped count, the last key's time and the picked slot are shared by every method:
 * enter() and escape() reset the first three, and a Scan carries the picked slot and then clears
 * it. pass() replays the actions on a LineEngine in their order.
 */
#include "line/ScanInput.h"

#include "station/ScanCode.h"

namespace korv::line {
namespace {

// A tile's number has at most this many digits; longer runs are codes.
constexpr std::size_t kMostTileDigits = 3;

// UTF-8 continuation bytes have the form 10xxxxxx; backspace() skips them to remove a whole
// character.
bool continuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

}  // namespace

std::optional<std::size_t> ScanInput::tileNamed() const
{
    // A leading '0' is refused, so "0" and "07" name no tile; once a character has been dropped,
    // the text names none either.
    if (text_.empty() || text_.size() > kMostTileDigits || text_[0] == '0' || dropped_ > 0)
        return std::nullopt;
    std::size_t number = 0;
    for (const char c : text_) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + static_cast<std::size_t>(c - '0');
    }
    // Keys count from 1 and slots from 0: with 12 tiles, "3" gives slot 2 and "13" gives none.
    if (number < 1 || number > tiles_)
        return std::nullopt;
    return number - 1;
}

void ScanInput::pickIfPaused(Clock::time_point now, std::vector<ScanAction>& actions)
{
    const std::optional<Clock::time_point> due = deadline();
    if (!due || now < *due)
        return;
    // deadline() has a value only when tileNamed() has one, so this dereference holds.
    const std::size_t slot = *tileNamed();
    picked_ = slot;
    text_.clear();
    lastKey_.reset();
    actions.push_back({ScanAction::Kind::Pick, {}, slot});
}

std::optional<ScanInput::Clock::time_point> ScanInput::deadline() const
{
    if (!lastKey_ || !tileNamed())
        return std::nullopt;
    return *lastKey_ + kPickPause;
}

std::vector<ScanAction> ScanInput::typed(std::string_view character, Clock::time_point at)
{
    std::vector<ScanAction> actions;
    // A paused pick comes before the new character, and the character then starts a fresh text.
    pickIfPaused(at, actions);
    // A stuck key grows nothing: past the longest code, characters are
    // counted, not kept, and the code is refused as too long.
    if (text_.size() > station::kMaxCodeBytes)
        ++dropped_;
    else
        text_.append(character);
    lastKey_ = at;
    return actions;
}

std::vector<ScanAction> ScanInput::enter(Clock::time_point at)
{
    std::vector<ScanAction> actions;
    pickIfPaused(at, actions);
    // After a paused pick the text is empty, so Enter only ends that pick and sends no empty Scan.
    if (!actions.empty())
        return actions;
    if (const std::optional<std::size_t> slot = tileNamed()) {
        picked_ = slot;
        actions.push_back({ScanAction::Kind::Pick, {}, slot});
    } else {
        actions.push_back({ScanAction::Kind::Scan, text_, picked_});
        // A pick serves one code only.
        picked_.reset();
    }
    text_.clear();
    dropped_ = 0;
    lastKey_.reset();
    return actions;
}

std::vector<ScanAction> ScanInput::backspace(Clock::time_point at)
{
    std::vector<ScanAction> actions;
    pickIfPaused(at, actions);
    // Dropped characters are taken back first; the kept text changes only once the count reaches
    // zero.
    if (dropped_ > 0) {
        --dropped_;
    } else {
        while (!text_.empty() && continuationByte(text_.back()))
            text_.pop_back();
        if (!text_.empty())
            text_.pop_back();
    }
    lastKey_ = at;
    return actions;
}

// picked_ is kept, so a pick outlives Escape.
void ScanInput::escape()
{
    text_.clear();
    dropped_ = 0;
    lastKey_.reset();
}

std::vector<ScanAction> ScanInput::timePassed(Clock::time_point now)
{
    std::vector<ScanAction> actions;
    pickIfPaused(now, actions);
    return actions;
}

void pass(const std::vector<ScanAction>& actions, LineEngine& engine)
{
    for (const ScanAction& action : actions) {
        if (action.kind == ScanAction::Kind::Pick)
            engine.pick(*action.slot);
        else
            engine.scan(action.code, action.slot);
    }
}

}  // namespace korv::line
