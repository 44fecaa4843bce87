#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korv::test {

// The tests' virtual X display (fixture LineDisplay): its name, ":N", or
// empty when the fixture has not started it.
std::string testDisplay();

// Makes this process's windows open on the tests' display, as a desktop's
// do (the X platform), with no session bus; false without the display.
bool useTheTestDisplay();

// What a window manager sends when the user closes a window (its close box,
// Alt+F4), to the X window given; empty when sent, else what went wrong.
std::string closeAsTheWindowManagerDoes(std::uint32_t window);

// Keys typed through the X server into whichever window has its focus, as
// xdotool names them ("Escape", "alt+i"); empty when typed, else why not.
std::string typeKeys(const std::string& keys);

// xdotool's commands, chained as it chains them ("type", "--delay", "3",
// "KV-1", "key", "Return"), into the window that has the focus: a scanner
// or a person at the keyboard. Empty when done, else what went wrong.
std::string xdotool(const std::vector<std::string>& commands);

// The first X window whose title matches the pattern (xdotool's search),
// or 0 when there is none.
std::uint32_t findWindow(const std::string& title);

// How many windows shown now have a title that matches the pattern.
int shownWindows(const std::string& title);

}  // namespace korv::test
