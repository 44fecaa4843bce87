#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dispatch/RequestQueue.h"
#include "dispatch/UnhurriedRequests.h"
#include "link/Link.h"
#include "ui/CheckValueStore.h"

namespace korv {

// The toolkit's own object behind a control (a widget, a window handle) and
// what the toolkit keeps beside it. Each toolkit defines it in its folder,
// ui/qt/ or ui/win32/, and implements the members below that touch it there;
// the build compiles one of the two.
struct NativeControl;
// Owns one: deleted where the toolkit has defined it, so that the face can
// hold it without knowing what it is.
struct NativeControlDeleter {
    void operator()(NativeControl* native) const;
};
using NativeControlPtr = std::unique_ptr<NativeControl, NativeControlDeleter>;

// A control as the program sees it: operations that may be requested from any
// thread and run on the window thread, in request order.
class Control {
public:
    Control(RequestQueue& requests, NativeControlPtr native);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Operation setVisible();  // off only for the integer 0
    Operation setEnabled();

    NativeControl& native() const { return *native_; }

protected:
    void onWindow(const std::function<void()>& fn) { requests_.call(fn); }
    // Window thread: after the control has been shown or enabled.
    virtual void becameUsable() {}
    RequestQueue& requests_;

private:
    // Shows or enables (on), hides or disables, with the focus handed on as
    // the user would expect.
    enum class Aspect { Visible, Enabled };
    void switchState(Aspect aspect, bool on);
    // The toolkit's part, window thread: the focus taken from a control
    // about to be hidden or disabled, and the switch itself.
    void parkFocusIfHeld();
    void apply(Aspect aspect, bool on);

    NativeControlPtr native_;
};

// A push button: reports a click (the integer 0) only while enabled.
class Button : public Control {
public:
    Button(RequestQueue& requests, NativeControlPtr native);
    EventOut click;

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
    PortList(RequestQueue& requests, NativeControlPtr native);
    Operation addEntry();
    EventOut entryChosen;

private:
    // Window thread: the user chose the entry at index, in the order added.
    void reportChoice(std::int64_t index);
    std::vector<std::string> entries_;  // the entries as given, byte for byte
};

class ProgressBar : public Control {
public:
    ProgressBar(RequestQueue& requests, UnhurriedRequests& unhurried, NativeControlPtr native)
        : Control(requests, std::move(native)),
          unhurried_(unhurried)
    {
    }
    // The value as an integer, kept within the bar's range. From another
    // thread the request is queued without waiting for it to run.
    Operation setPosition();

private:
    void moveTo(std::int32_t position);  // window thread, the toolkit's part
    UnhurriedRequests& unhurried_;
};

// The hidden field that stores the running check value. Its text lives in a
// store of its own that the field shows, so that the per-byte set and get
// need no round trip to the window thread: a get after a set returns the new
// text at once, from any thread.
class CheckValueField : public Control {
public:
    CheckValueField(RequestQueue& requests, UnhurriedRequests& unhurried, NativeControlPtr native, std::string initial);
    Operation setText();
    Getter getText();

    void set(std::string text) { store_.set(std::move(text)); }
    std::string get() const { return store_.get(); }

private:
    CheckValueStore store_;
};

}  // namespace korv
