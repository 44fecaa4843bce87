#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dispatch/RequestQueue.h"
#include "dispatch/UnhurriedRequests.h"
#include "link/Link.h"
#include "ui/CheckValueStore.h"

// The window system's handle type, without the whole of <windows.h> in
// every file that sees a control.
struct HWND__;

namespace korv {

using WindowHandle = HWND__*;

// A control as the program sees it: operations that may be requested from any
// thread and run on the window thread, in request order.
class Control {
public:
    Control(RequestQueue& requests, WindowHandle handle) : requests_(requests), handle_(handle) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Operation setVisible();  // off only for the integer 0
    Operation setEnabled();

    WindowHandle handle() const { return handle_; }

    // Window thread: a notification the control sent to the main window
    // (its code from WM_COMMAND).
    virtual void notified(unsigned code) { (void)code; }

protected:
    void onWindow(const std::function<void()>& fn) { requests_.call(fn); }
    // Window thread: after the control has been shown or enabled.
    virtual void becameUsable() {}
    RequestQueue& requests_;

private:
    // Shows or enables (on), hides or disables, with the focus handed on as
    // the user would expect.
    void switchState(bool on, bool visibility);
    void parkFocusIfHeld();
    WindowHandle handle_;
};

// A push button: reports a click (the integer 0); a disabled button sends
// no click to report.
class Button : public Control {
public:
    using Control::Control;
    EventOut click;
    void notified(unsigned code) override;

protected:
    void becameUsable() override;
};

// The read-only status field: set text replaces the whole text and keeps the
// caret at its character position.
class StatusField : public Control {
public:
    using Control::Control;
    Operation setText();
};

// The drop-down port list with an editable text part: reports the chosen
// entry's text once per choice from the list, and nothing for typing.
class PortList : public Control {
public:
    PortList(RequestQueue& requests, WindowHandle handle);
    Operation addEntry();
    EventOut entryChosen;
    void notified(unsigned code) override;
    // The open list's height for its entries, in the rows' current height.
    void fitDropDown();

private:
    void reportChoice();
    std::vector<std::string> entries_;  // the entries as given, byte for byte
    // The list's selection was moved in the open drop-down and not yet
    // confirmed or cancelled; typing clears it.
    bool movedInList_ = false;
};

class ProgressBar : public Control {
public:
    ProgressBar(RequestQueue& requests, UnhurriedRequests& unhurried, WindowHandle handle)
        : Control(requests, handle),
          unhurried_(unhurried)
    {
    }
    // The value as an integer, kept within the bar's range. From another
    // thread the request is queued without waiting for it to run.
    Operation setPosition();

private:
    UnhurriedRequests& unhurried_;
};

// The hidden field that stores the running check value. Its text lives in a
// store of its own that the field shows, so that the per-byte set and get
// need no round trip to the window thread: a get after a set returns the new
// text at once, from any thread.
class CheckValueField : public Control {
public:
    CheckValueField(RequestQueue& requests, UnhurriedRequests& unhurried, WindowHandle handle, std::string initial);
    Operation setText();
    Getter getText();

    void set(std::string text) { store_.set(std::move(text)); }
    std::string get() const { return store_.get(); }

private:
    CheckValueStore store_;
};

}  // namespace korv
