#pragma once

// The line window's keyboard is the station's scanner: a barcode scanner
// types its code as keys a few milliseconds apart and ends it with Enter,
// and a person may type a code the same way. A tile is picked by its
// number key before the scan: a leading run of digits that names a tile,
// followed by a pause or by Enter. Portable: each face feeds its keys here
// with the time they came, and hands the actions to the engine.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line/LineEngine.h"

namespace korv::line {

// A person's keys come up to about 0.4 s apart, a scanner's a few ms: a
// longer pause after a tile's number is a pick.
inline constexpr std::chrono::milliseconds kPickPause{450};

struct ScanAction {
    enum class Kind {
        Pick,  // slot takes the next label
        Scan,  // code, for slot when one was picked before it, else for whichever waits
    };
    Kind kind = Kind::Scan;
    std::string code;
    std::optional<std::size_t> slot;  // from 0

    friend bool operator==(const ScanAction&, const ScanAction&) = default;
};

// The actions handed to the engine, in order.
void pass(const std::vector<ScanAction>& actions, LineEngine& engine);

class ScanInput {
public:
    using Clock = std::chrono::steady_clock;

    // tiles: how many there are, numbered from 1 on their keys.
    explicit ScanInput(std::size_t tiles) : tiles_(tiles) {}
    void setTiles(std::size_t tiles) { tiles_ = tiles; }

    // A character typed (its UTF-8 bytes) at that time. A pick whose pause
    // ended before it comes first.
    std::vector<ScanAction> typed(std::string_view character, Clock::time_point at);
    // Enter: the code typed so far, or a pick when it is a tile's number.
    std::vector<ScanAction> enter(Clock::time_point at);
    // Backspace removes the last character typed; Escape all of them.
    std::vector<ScanAction> backspace(Clock::time_point at);
    void escape();
    // The time passed: a tile's number followed by its pause is a pick.
    std::vector<ScanAction> timePassed(Clock::time_point now);

    // When timePassed() should be called next; none when nothing waits for a pause.
    std::optional<Clock::time_point> deadline() const;

    // What has been typed so far (UTF-8, untrusted), for the window to show.
    const std::string& typedSoFar() const { return text_; }
    // More was typed than any code may hold: the rest was not kept, and
    // Enter gives the engine a code it refuses as too long.
    bool tooLong() const { return dropped_ > 0; }
    // The slot picked for the code being typed, from 0.
    std::optional<std::size_t> picked() const { return picked_; }

private:
    std::optional<std::size_t> tileNamed() const;
    void pickIfPaused(Clock::time_point now, std::vector<ScanAction>& actions);

    std::size_t tiles_;
    std::string text_;
    std::size_t dropped_ = 0;  // characters typed beyond what is kept
    std::optional<Clock::time_point> lastKey_;
    std::optional<std::size_t> picked_;
};

}  // namespace korv::line
