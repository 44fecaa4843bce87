#pragma once

#include <functional>

#include "ui/Controls.h"

// The window system's handle type, without the whole of <windows.h> in
// every file that sees a control.
struct HWND__;

namespace korv {

using WindowHandle = HWND__*;

// Under Win32 a control is a child window of the main window's.
struct NativeControl {
    WindowHandle handle;
    // Window thread: what the control makes of a notification it sent the
    // main window (its code from WM_COMMAND); nothing when empty.
    std::function<void(unsigned code)> notified;
};

inline WindowHandle handleOf(const Control& control)
{
    return control.native().handle;
}

// Window thread: the port list's open drop-down made as tall as its
// entries, in the rows' current height.
void fitDropDown(WindowHandle box);

}  // namespace korv
