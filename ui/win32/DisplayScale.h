#pragma once

#include <windows.h>

namespace korv {

// Lengths are laid down for 96 DPI; the window scales them for the DPI of
// the monitor it is on. The calls that Windows 7 lacks are looked up at run
// time; without them the system's DPI serves.
namespace displayscale {

inline constexpr unsigned kBaseDpi = 96;
inline constexpr unsigned kLowestDpi = 96;
inline constexpr unsigned kHighestDpi = 480;

// A DPI as the layout uses it: kept within the range above, whatever the
// system reports.
unsigned clampedDpi(unsigned dpi);

// A length of the 96-DPI layout at the given DPI.
int scaled(int length, unsigned dpi);

// Asks for per-monitor awareness where the manifest was not read; where
// the system knows no such thing, for awareness of its DPI.
void declareAwareness();

// The DPI the system reports for the window (its monitor's, or the system's).
unsigned rawDpiOf(HWND window);

// The frame and title bar around a client area, as drawn at the given DPI:
// how much wider and taller the outer rectangle is.
SIZE frameAround(DWORD style, DWORD exStyle, unsigned dpi);

}  // namespace displayscale
}  // namespace korv
