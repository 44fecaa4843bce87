#pragma once

// The line window's look and rules, declared once for every face (Qt on
// Linux, Win32 on Windows): the colours of each state, when a result
// sounds, how often the window redraws, whether closing asks, what the
// refusal is headed and the program's exit statuses. A face draws from
// these; it carries no rules of its own. Where the tiles go is TileLayout's,
// how their texts fit TileFit's, and every word TileLines'.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "line/StationView.h"

namespace korv::line {

struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const Colour&, const Colour&) = default;
};

// A tile's colours in a state: each state a background of its own, told
// apart from across the room, the text on it at a contrast of at least
// 4.5:1. The bar and its trough are drawn while writing; the percent is
// kOnBar over the bar and the text's colour over the trough.
struct TileLook {
    Colour background;
    Colour text;
    Colour bar;
    Colour trough;

    friend bool operator==(const TileLook&, const TileLook&) = default;
};

TileLook lookOf(TileState state);

inline constexpr Colour kOnBar{0xFF, 0xFF, 0xFF};
// Around the tiles, the bar at the top and its text, and the band of a
// station's problem and its text.
inline constexpr Colour kWindowBackground{0x37, 0x47, 0x4F};
inline constexpr Colour kBarBackground{0x26, 0x32, 0x38};
inline constexpr Colour kBarText{0xFF, 0xFF, 0xFF};
inline constexpr Colour kProblemBackground{0xC6, 0x28, 0x28};
inline constexpr Colour kProblemText{0xFF, 0xFF, 0xFF};

// What the operator hears when a slot has a result: a pass and a fail sound
// different, so that a glance is needed only for a fail.
enum class ResultSound { Passed, Failed };

// The sound for what changed between two redraws, if any: a result is new
// when a tile came to one, or when another device came to one in between.
// Results that come together sound once, a fail if there is one: it is what
// must be heard. A tile missing from before was waiting.
std::optional<ResultSound> soundFor(const std::vector<Tile>& before, const std::vector<Tile>& now);

// At most four redraws a second while changes come, however fast they come;
// the first after a quiet spell at once; none while nothing changes.
inline constexpr std::chrono::milliseconds kRedrawPeriod{250};

// What a scan came to is drawn at once, whatever the pace above: the
// operator waits on it. True when now tells of a scan that before did not:
// the last scan, a tile's label or its pick, a tile come to wait for its
// label, the operator or the work order.
bool scanShownChanged(const StationView& before, const StationView& now);

// Closing asks first when it would interrupt an update (the engine's busy
// slots): the question, or none when closing interrupts nothing.
std::optional<std::string> closingQuestion(const std::vector<std::string>& busySlots);

// The heading above why the station cannot start.
std::string refusalHeading();

// The program's exit statuses, the same on every system.
enum ExitStatus : int {
    kExitClosed = 0,       // the window was closed after the station ran
    kExitCannotStart = 1,  // the station could not start; the window said why
    kExitShutDown = 130,   // ended by the system (shutting down, a signal) after every update was recorded
};

}  // namespace korv::line
