#include "ui/win32/NativeControl.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>

#include "text/win32/WideText.h"

namespace korv {

void NativeControlDeleter::operator()(NativeControl* native) const
{
    delete native;
}

void Control::apply(Aspect aspect, bool on)
{
    if (aspect == Aspect::Visible)
        ShowWindow(native_->handle, on ? SW_SHOWNA : SW_HIDE);
    else
        EnableWindow(native_->handle, on ? TRUE : FALSE);
}

void Control::parkFocusIfHeld()
{
    // Left to itself the system drops the focus, or the dialog manager hands
    // it to the next control with its whole text selected. The window itself
    // holds it instead, until a button takes it.
    const HWND handle = native_->handle;
    const HWND focused = GetFocus();
    if (focused != nullptr && (focused == handle || IsChild(handle, focused)))
        SetFocus(GetParent(handle));
}

Button::Button(RequestQueue& requests, NativeControlPtr native) : Control(requests, std::move(native))
{
    // A disabled button sends no click to report.
    this->native().notified = [this](unsigned code) {
        if (code == BN_CLICKED)
            click.fire(TData(std::int32_t{0}));
    };
}

void Button::becameUsable()
{
    // A button that becomes usable takes the focus the window holds, so
    // that the keyboard goes on where the user is expected to go next.
    const HWND w = handleOf(*this);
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
            const HWND field = handleOf(*this);
            DWORD start = 0;
            SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
            SetWindowTextW(field, text.c_str());
            const auto caret = static_cast<WPARAM>(std::min<std::size_t>(start, text.size()));
            SendMessageW(field, EM_SETSEL, caret, static_cast<LPARAM>(caret));
        });
    };
}

PortList::PortList(RequestQueue& requests, NativeControlPtr native) : Control(requests, std::move(native))
{
    // With no entries the open list still shows one empty row.
    fitDropDown(handleOf(*this));
    // A choice is an entry confirmed in the open list (click or Enter), or
    // an arrow key's step in the closed box. What typing does to the list's
    // selection, and a list closed without a choice, report nothing.
    // movedInList: the selection was moved in the open drop-down and not yet
    // confirmed or cancelled.
    this->native().notified = [this, movedInList = false](unsigned code) mutable {
        const HWND box = handleOf(*this);
        const bool dropped = SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0) != 0;
        const auto chosen = [box] { return static_cast<std::int64_t>(SendMessageW(box, CB_GETCURSEL, 0, 0)); };
        switch (code) {
        case CBN_SELCHANGE:
            if (dropped)
                movedInList = true;
            else
                reportChoice(chosen());
            break;
        case CBN_SELENDOK:
            if (movedInList)
                reportChoice(chosen());
            movedInList = false;
            break;
        case CBN_SELENDCANCEL:
        case CBN_EDITCHANGE:
            movedInList = false;
            break;
        default:
            break;
        }
    };
}

Operation PortList::addEntry()
{
    return [this](TData v) {
        std::string bytes = v.toText();
        onWindow([&] {
            // Adding leaves the selection and the text part as they are.
            const std::wstring text = toWide(bytes);
            entries_.push_back(std::move(bytes));
            SendMessageW(handleOf(*this), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            fitDropDown(handleOf(*this));
        });
    };
}

void fitDropDown(WindowHandle box)
{
    // The open list is as tall as its entries, from one row to eight; the
    // combo box's window height is what it may drop down to.
    constexpr int kMaxRows = 8;
    const int rows = std::clamp(static_cast<int>(SendMessageW(box, CB_GETCOUNT, 0, 0)), 1, kMaxRows);
    const auto itemHeight = static_cast<int>(SendMessageW(box, CB_GETITEMHEIGHT, 0, 0));
    RECT closed{};
    GetWindowRect(box, &closed);
    const int border = 2 * GetSystemMetrics(SM_CYBORDER);
    SetWindowPos(box, nullptr, 0, 0, closed.right - closed.left,
                 closed.bottom - closed.top + rows * itemHeight + border, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ProgressBar::moveTo(std::int32_t position)
{
    const HWND bar = handleOf(*this);
    const auto high = static_cast<std::int32_t>(SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
    const auto low = static_cast<std::int32_t>(SendMessageW(bar, PBM_GETRANGE, TRUE, 0));
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(std::clamp(position, low, high)), 0);
}

CheckValueField::CheckValueField(RequestQueue& requests, UnhurriedRequests& unhurried, NativeControlPtr native,
                                 std::string initial)
    : Control(requests, std::move(native)),
      store_(unhurried, std::move(initial),
             [handle = handleOf(*this)](const std::string& text) { SetWindowTextW(handle, toWide(text).c_str()); })
{
    SetWindowTextW(handleOf(*this), toWide(store_.get()).c_str());
}

}  // namespace korv
