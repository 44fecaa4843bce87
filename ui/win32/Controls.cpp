#include "ui/win32/Controls.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>

#include "text/win32/WideText.h"

namespace korv {

Operation Control::setVisible()
{
    return [this](TData v) { switchState(v.isSet(), true); };
}

Operation Control::setEnabled()
{
    return [this](TData v) { switchState(v.isSet(), false); };
}

void Control::switchState(bool on, bool visibility)
{
    onWindow([&] {
        if (!on)
            parkFocusIfHeld();
        if (visibility)
            ShowWindow(handle_, on ? SW_SHOWNA : SW_HIDE);
        else
            EnableWindow(handle_, on ? TRUE : FALSE);
        if (on)
            becameUsable();
    });
}

void Control::parkFocusIfHeld()
{
    // Left to itself the system drops the focus, or the dialog manager hands
    // it to the next control with its whole text selected. The window itself
    // holds it instead, until a button takes it.
    const HWND focused = GetFocus();
    if (focused != nullptr && (focused == handle_ || IsChild(handle_, focused)))
        SetFocus(GetParent(handle_));
}

void Button::notified(unsigned code)
{
    if (code == BN_CLICKED)
        click.fire(TData(std::int32_t{0}));
}

void Button::becameUsable()
{
    // A button that becomes usable takes the focus the window holds, so
    // that the keyboard goes on where the user is expected to go next.
    const HWND w = handle();
    const HWND window = GetParent(w);
    const HWND focused = GetFocus();
    const bool shown = (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0;
    if ((focused == nullptr || focused == window) && IsWindowEnabled(w) && shown && IsWindowEnabled(window))
        SetFocus(w);
}

Operation StatusField::setText()
{
    return [this](TData v) {
        const std::wstring text = toWide(v.toText());
        onWindow([&] {
            DWORD start = 0;
            SendMessageW(handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
            SetWindowTextW(handle(), text.c_str());
            const auto caret = static_cast<WPARAM>(std::min<std::size_t>(start, text.size()));
            SendMessageW(handle(), EM_SETSEL, caret, static_cast<LPARAM>(caret));
        });
    };
}

PortList::PortList(RequestQueue& requests, WindowHandle handle) : Control(requests, handle)
{
    // With no entries the open list still shows one empty row.
    fitDropDown();
}

Operation PortList::addEntry()
{
    return [this](TData v) {
        std::string bytes = v.toText();
        onWindow([&] {
            // Adding leaves the selection and the text part as they are.
            const std::wstring text = toWide(bytes);
            entries_.push_back(std::move(bytes));
            SendMessageW(handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            fitDropDown();
        });
    };
}

void PortList::fitDropDown()
{
    // The open list is as tall as its entries, from one row to eight; the
    // combo box's window height is what it may drop down to.
    constexpr int kMaxRows = 8;
    const int rows = std::clamp(static_cast<int>(entries_.size()), 1, kMaxRows);
    const auto itemHeight = static_cast<int>(SendMessageW(handle(), CB_GETITEMHEIGHT, 0, 0));
    RECT closed{};
    GetWindowRect(handle(), &closed);
    const int border = 2 * GetSystemMetrics(SM_CYBORDER);
    SetWindowPos(handle(), nullptr, 0, 0, closed.right - closed.left,
                 closed.bottom - closed.top + rows * itemHeight + border, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PortList::notified(unsigned code)
{
    // A choice is an entry confirmed in the open list (click or Enter), or
    // an arrow key's step in the closed box. What typing does to the list's
    // selection, and a list closed without a choice, report nothing.
    const bool dropped = SendMessageW(handle(), CB_GETDROPPEDSTATE, 0, 0) != 0;
    switch (code) {
    case CBN_SELCHANGE:
        if (dropped)
            movedInList_ = true;
        else
            reportChoice();
        break;
    case CBN_SELENDOK:
        if (movedInList_)
            reportChoice();
        movedInList_ = false;
        break;
    case CBN_SELENDCANCEL:
    case CBN_EDITCHANGE:
        movedInList_ = false;
        break;
    default:
        break;
    }
}

void PortList::reportChoice()
{
    const auto index = SendMessageW(handle(), CB_GETCURSEL, 0, 0);
    if (index >= 0 && static_cast<std::size_t>(index) < entries_.size())
        entryChosen.fire(TData(entries_[static_cast<std::size_t>(index)]));
}

Operation ProgressBar::setPosition()
{
    return [this](TData v) {
        const std::int32_t position = v.toInt();
        const auto move = [this, position] {
            const auto high = static_cast<std::int32_t>(SendMessageW(handle(), PBM_GETRANGE, FALSE, 0));
            const auto low = static_cast<std::int32_t>(SendMessageW(handle(), PBM_GETRANGE, TRUE, 0));
            SendMessageW(handle(), PBM_SETPOS, static_cast<WPARAM>(std::clamp(position, low, high)), 0);
        };
        // The transfer moves the bar once per block, right before it sends
        // the next block: waiting for the window thread (busy painting, say)
        // would hold the block back, and so would waking it each time. The
        // request goes into the same queue as every other, so the window's
        // changes keep their order.
        if (requests_.onOwnerThread())
            onWindow(move);
        else
            unhurried_.post(move);
    };
}

CheckValueField::CheckValueField(RequestQueue& requests, UnhurriedRequests& unhurried, WindowHandle handle,
                                 std::string initial)
    : Control(requests, handle),
      store_(unhurried, std::move(initial),
             [handle](const std::string& text) { SetWindowTextW(handle, toWide(text).c_str()); })
{
    SetWindowTextW(handle, toWide(store_.get()).c_str());
}

Operation CheckValueField::setText()
{
    return [this](TData v) { set(v.toText()); };
}

Getter CheckValueField::getText()
{
    return [this] { return TData(get()); };
}

}  // namespace korv
