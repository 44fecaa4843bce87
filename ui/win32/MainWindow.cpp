#include "ui/win32/MainWindow.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "text/Cp1251Literal.h"
#include "text/win32/WideText.h"
#include "ui/WindowTexts.h"
#include "ui/win32/DisplayScale.h"
#include "ui/win32/NativeControl.h"
#include "update/Protocol.h"

namespace korv {
namespace {

// The window's place and outer size at 96 DPI.
constexpr int kLeft = 200;
constexpr int kTop = 200;
constexpr int kOuterWidth = 503;
constexpr int kOuterHeight = 162;
constexpr int kFirstId = 100;  // clear of IDOK and IDCANCEL, which the dialog keys send
constexpr UINT kWakeMessage = WM_APP + 1;
// Apart from the controls' own timers, which carry their control ids.
constexpr UINT_PTR kUnhurriedRestTimer = 0xFFFF;
constexpr const wchar_t* kClassName = L"KorvantemisBootloader";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// Every text is black, whatever colours the system is set to.
constexpr COLORREF kTextColour = RGB(0, 0, 0);

enum class FontKind { None, Normal, Success, Error };
// A fixed place and size; a label sized to its text at a fixed place; a
// label docked to the top, under the docked ones before it.
enum class Sizing { Fixed, ToText, Docked };

using namespace windowtexts;
using displayscale::scaled;

HFONT makeFont(int points, bool bold, unsigned dpi)
{
    // The Cyrillic character set, so that the texts show whatever language
    // the system is set to.
    const int height = -MulDiv(points, static_cast<int>(dpi), 72);
    return CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, RUSSIAN_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                       L"MS Sans Serif");
}

// The picture scaled with smoothing into the box, proportions kept, centred,
// the strips it leaves in button face.
HBITMAP fitPicture(HINSTANCE instance, const wchar_t* name, SIZE box)
{
    const HDC screen = GetDC(nullptr);
    const HBITMAP fitted = CreateCompatibleBitmap(screen, box.cx, box.cy);
    const HDC target = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    const HGDIOBJ oldTarget = SelectObject(target, fitted);
    const RECT all{0, 0, box.cx, box.cy};
    FillRect(target, &all, GetSysColorBrush(COLOR_BTNFACE));
    const auto picture = static_cast<HBITMAP>(LoadImageW(instance, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    BITMAP info{};
    if (picture != nullptr && GetObjectW(picture, sizeof info, &info) != 0 && info.bmWidth > 0 && info.bmHeight > 0) {
        const double scale
            = std::min(static_cast<double>(box.cx) / info.bmWidth, static_cast<double>(box.cy) / info.bmHeight);
        const int width = std::max(1, static_cast<int>(info.bmWidth * scale));
        const int height = std::max(1, static_cast<int>(info.bmHeight * scale));
        const HDC source = CreateCompatibleDC(target);
        const HGDIOBJ oldSource = SelectObject(source, picture);
        SetStretchBltMode(target, HALFTONE);
        SetBrushOrgEx(target, 0, 0, nullptr);
        StretchBlt(target, (box.cx - width) / 2, (box.cy - height) / 2, width, height, source, 0, 0, info.bmWidth,
                   info.bmHeight, SRCCOPY);
        SelectObject(source, oldSource);
        DeleteDC(source);
    }
    if (picture != nullptr)
        DeleteObject(picture);
    SelectObject(target, oldTarget);
    DeleteDC(target);
    return fitted;
}

// The size of a control's text in the given font.
SIZE textExtent(HWND control, HFONT font)
{
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(control, text.data(), length + 1);
    const HDC dc = GetDC(control);
    const HGDIOBJ old = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), length, &extent);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return extent;
}

NativeControlPtr native(HWND handle)
{
    return NativeControlPtr(new NativeControl{handle, {}});
}

}  // namespace

std::unique_ptr<MainWindow> makeMainWindow()
{
    return std::make_unique<Win32MainWindow>();
}

struct Win32MainWindow::Design {
    int left, top, width, height;
    FontKind font;
    Sizing sizing;
};

struct Win32MainWindow::Designs {
    Design writeButton;
    Design statusField;
    Design portList;  // the closed box's height
    Design progressBar;
    Design versionLabel;
    Design checkValueField;
    Design receivedCheckLabel;
    Design checkValueLabel;
    Design okButton;
    Design successMessage;
    Design errorMessage;
    Design errorIcon;
    Design connectionHint;
};

const Win32MainWindow::Designs Win32MainWindow::kDesigns{
    .writeButton = {5, 50, 85, 30, FontKind::Normal, Sizing::Fixed},
    .statusField = {110, 10, 320, 25, FontKind::Normal, Sizing::Fixed},
    .portList = {10, 10, 85, 24, FontKind::Normal, Sizing::Fixed},
    .progressBar = {5, 90, 485, 30, FontKind::None, Sizing::Fixed},
    .versionLabel = {110, 55, 0, 0, FontKind::Normal, Sizing::ToText},
    .checkValueField = {45, 145, 85, 25, FontKind::Normal, Sizing::Fixed},
    .receivedCheckLabel = {140, 150, 0, 0, FontKind::Normal, Sizing::ToText},
    .checkValueLabel = {10, 150, 0, 0, FontKind::Normal, Sizing::ToText},
    .okButton = {190, 60, 115, 30, FontKind::Normal, Sizing::Fixed},
    .successMessage = {5, 0, 492, 54, FontKind::Success, Sizing::Fixed},
    .errorMessage = {0, 0, 0, 0, FontKind::Error, Sizing::Docked},
    .errorIcon = {80, 3, 15, 14, FontKind::None, Sizing::Fixed},
    .connectionHint = {0, 0, 0, 0, FontKind::Error, Sizing::Docked},
};

struct Win32MainWindow::Child {
    WindowHandle handle;
    const Design* design;
};

struct Win32MainWindow::Fonts {
    explicit Fonts(unsigned dpi)
        : normal(makeFont(8, false, dpi)),
          success(makeFont(10, true, dpi)),
          error(makeFont(10, false, dpi))
    {
    }
    ~Fonts()
    {
        DeleteObject(normal);
        DeleteObject(success);
        DeleteObject(error);
    }
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;
    HFONT of(FontKind kind) const
    {
        switch (kind) {
        case FontKind::Normal:
            return normal;
        case FontKind::Success:
            return success;
        case FontKind::Error:
            return error;
        case FontKind::None:
            break;
        }
        return nullptr;
    }
    HFONT normal;
    HFONT success;
    HFONT error;
};

Win32MainWindow::Win32MainWindow()
{
    displayscale::declareAwareness();
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = reinterpret_cast<WNDPROC>(&Win32MainWindow::windowProc);
    windowClass.hInstance = instance;
    windowClass.hIcon = static_cast<HICON>(LoadImageW(instance, L"TULP", IMAGE_ICON, 32, 32, 0));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, L"TULP", IMAGE_ICON, 16, 16, 0));
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);

    // Fixed single border, title bar with system menu, minimise and close
    // boxes; no maximise box and no sizing frame. Made at its 96-DPI place,
    // then laid out for the DPI of the monitor it is on.
    window_ = CreateWindowExW(0, kClassName, toWide(kTitle.view()).c_str(), kWindowStyle, kLeft, kTop, kOuterWidth,
                              kOuterHeight, nullptr, nullptr, instance, this);
    // A posted message wakes the window thread: it carries nothing, the
    // requests themselves pass through the queue's own queue.
    requests_ = std::make_unique<RequestQueue>([this, target = window_] {
        if (!wakePosted_.exchange(true))
            PostMessageW(target, kWakeMessage, 0, 0);
    });
    // The bar moves once per block: its moves wake the window thread at most
    // once a rest, which the eye cannot tell from once a block.
    unhurried_ = std::make_unique<UnhurriedRequests>(*requests_, [target = window_](std::chrono::milliseconds lag) {
        SetTimer(target, kUnhurriedRestTimer, static_cast<UINT>(lag.count()), nullptr);
    });
    buildControls();
    layOut(displayscale::rawDpiOf(window_), nullptr);
}

Win32MainWindow::~Win32MainWindow()
{
    requests_->shutDown();
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    DeleteObject(errorPicture_);
}

WindowHandle Win32MainWindow::makeChild(const Design& design, const wchar_t* className, unsigned long style,
                                        unsigned long exStyle, std::string_view cp1251)
{
    // Each made at its 96-DPI place; the layout moves and sizes it.
    const int id = kFirstId + static_cast<int>(children_.size());
    const HWND child
        = CreateWindowExW(exStyle, className, toWide(cp1251).c_str(), WS_CHILD | WS_CLIPSIBLINGS | style, design.left,
                          design.top, std::max(design.width, 1), std::max(design.height, 1), window_,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    // Each later control lies above the earlier ones.
    SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    children_.push_back({child, &design});
    return child;
}

WindowHandle Win32MainWindow::makeLabel(const Design& design, std::string_view cp1251, unsigned long align)
{
    // SS_NOTIFY keeps a press on the label from falling through to the
    // background, where it would move the window.
    return makeChild(design, L"STATIC", align | SS_NOTIFY | WS_VISIBLE, 0, cp1251);
}

void Win32MainWindow::buildControls()
{
    RequestQueue& d = *requests_;

    const HWND write
        = makeChild(kDesigns.writeButton, L"BUTTON",
                    BS_PUSHBUTTON | BS_MULTILINE | WS_TABSTOP | WS_VISIBLE | WS_DISABLED, 0, kWrite.view());
    writeButton_ = std::make_unique<Button>(d, native(write));

    const HWND status
        = makeChild(kDesigns.statusField, L"EDIT", ES_LEFT | ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP | WS_VISIBLE,
                    WS_EX_CLIENTEDGE, kChoosePort.view());
    statusField_ = std::make_unique<StatusField>(d, native(status));

    // Unsorted: the entries stay in the order added.
    const HWND ports = makeChild(kDesigns.portList, L"COMBOBOX",
                                 CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 0, {});
    portList_ = std::make_unique<PortList>(d, native(ports));

    const HWND progress = makeChild(kDesigns.progressBar, PROGRESS_CLASSW, PBS_SMOOTH | WS_VISIBLE, 0, {});
    // The bar is set to each block's number as it goes out: full at the last.
    SendMessageW(progress, PBM_SETRANGE32, 0, protocol::kLastBlockIndex);
    SendMessageW(progress, PBM_SETPOS, 0, 0);
    SendMessageW(progress, PBM_SETBARCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_BTNSHADOW)));
    SendMessageW(progress, PBM_SETBKCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_BTNFACE)));
    progressBar_ = std::make_unique<ProgressBar>(d, *unhurried_, native(progress));

    versionLabel_ = std::make_unique<Control>(d, native(makeLabel(kDesigns.versionLabel, kVersion.view(), SS_LEFT)));

    const HWND check
        = makeChild(kDesigns.checkValueField, L"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, {});
    checkValueField_ = std::make_unique<CheckValueField>(d, *unhurried_, native(check), kInitialCheckValue.str());

    receivedCheckLabel_
        = std::make_unique<Control>(d, native(makeLabel(kDesigns.receivedCheckLabel, kReceivedCheck.view(), SS_LEFT)));
    checkValueLabel_
        = std::make_unique<Control>(d, native(makeLabel(kDesigns.checkValueLabel, kCheckValue.view(), SS_LEFT)));

    const HWND ok = makeChild(kDesigns.okButton, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, kOk.view());
    okButton_ = std::make_unique<Button>(d, native(ok));

    // The two lines, joined by CR LF, are each centred in the fixed size.
    const HWND success = makeChild(kDesigns.successMessage, L"STATIC", SS_CENTER | SS_NOTIFY, 0, kSuccess.view());
    successMessage_ = std::make_unique<Control>(d, native(success));

    // Docked to the top in creation order: the error message first, the
    // connection hint directly below it.
    const HWND error = makeLabel(kDesigns.errorMessage, kError.view(), SS_CENTER);
    ShowWindow(error, SW_HIDE);
    errorMessage_ = std::make_unique<Control>(d, native(error));

    const HWND icon = makeChild(kDesigns.errorIcon, L"STATIC", SS_OWNERDRAW | SS_NOTIFY, 0, {});
    errorIcon_ = std::make_unique<Control>(d, native(icon));

    const HWND hint = makeLabel(kDesigns.connectionHint, kHint.view(), SS_CENTER);
    ShowWindow(hint, SW_HIDE);
    connectionHint_ = std::make_unique<Control>(d, native(hint));

    controls_ = {writeButton_.get(),   statusField_.get(),     portList_.get(),           progressBar_.get(),
                 versionLabel_.get(),  checkValueField_.get(), receivedCheckLabel_.get(), checkValueLabel_.get(),
                 okButton_.get(),      successMessage_.get(),  errorMessage_.get(),       errorIcon_.get(),
                 connectionHint_.get()};
}

void Win32MainWindow::layOut(unsigned rawDpi, const RECT* suggested)
{
    // The frame is the system's, drawn at the DPI it reports; the layout
    // keeps to the range it is made for.
    const unsigned dpi = displayscale::clampedDpi(rawDpi);
    const auto exStyle = static_cast<DWORD>(GetWindowLongW(window_, GWL_EXSTYLE));
    RECT outer{};
    if (suggested != nullptr) {
        outer = *suggested;
    } else {
        // The client area at 96 DPI is what the outer size leaves there.
        const SIZE frame96 = displayscale::frameAround(kWindowStyle, exStyle, displayscale::kBaseDpi);
        const SIZE frame = displayscale::frameAround(kWindowStyle, exStyle, rawDpi);
        outer.left = scaled(kLeft, dpi);
        outer.top = scaled(kTop, dpi);
        outer.right = outer.left + scaled(kOuterWidth - frame96.cx, dpi) + frame.cx;
        outer.bottom = outer.top + scaled(kOuterHeight - frame96.cy, dpi) + frame.cy;
    }
    SetWindowPos(window_, nullptr, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    RECT client{};
    GetClientRect(window_, &client);

    auto fonts = std::make_unique<Fonts>(dpi);
    int dockedTop = 0;
    for (const Child& child : children_) {
        const Design& design = *child.design;
        const HWND control = child.handle;
        const HFONT font = fonts->of(design.font);
        if (font != nullptr)
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        int left = scaled(design.left, dpi);
        int top = scaled(design.top, dpi);
        int width = scaled(design.width, dpi);
        int height = scaled(design.height, dpi);
        if (design.sizing != Sizing::Fixed) {
            // Sized to its text plus 1 pixel, measured in the label's own
            // font; a label docked to the top keeps the client width.
            const SIZE text = textExtent(control, font);
            width = text.cx + 1;
            height = text.cy + 1;
            if (design.sizing == Sizing::Docked) {
                left = 0;
                top = dockedTop;
                width = client.right - client.left;
                dockedTop += height;
            }
        }
        SetWindowPos(control, nullptr, left, top, width, height,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOCOPYBITS);
    }
    fitPortList(scaled(kDesigns.portList.height, dpi));
    fonts_ = std::move(fonts);

    const Design& icon = kDesigns.errorIcon;
    const SIZE box{scaled(icon.width, dpi), scaled(icon.height, dpi)};
    if (errorPicture_ != nullptr)
        DeleteObject(errorPicture_);
    errorPicture_ = fitPicture(GetModuleHandleW(nullptr), L"BITMAP0", box);
}

void Win32MainWindow::fitPortList(int height)
{
    // The closed box is its text part's height plus a frame that the control
    // keeps to itself: set, measured, and set again when the frame differs.
    const HWND ports = handleOf(*portList_);
    const auto closedHeight = [ports] {
        RECT closed{};
        GetWindowRect(ports, &closed);
        return static_cast<int>(closed.bottom - closed.top);
    };
    constexpr int kUsualFrame = 6;
    int text = height - kUsualFrame;
    SendMessageW(ports, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), text);
    if (const int measured = closedHeight(); measured != height) {
        text += height - measured;
        SendMessageW(ports, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), text);
    }
    fitDropDown(ports);
}

Control* Win32MainWindow::controlWithId(int id) const
{
    const int index = id - kFirstId;
    if (index < 0 || index >= static_cast<int>(controls_.size()))
        return nullptr;
    return controls_[static_cast<std::size_t>(index)];
}

void Win32MainWindow::setInputAccepted(bool on)
{
    // The system refuses a disabled top-level window all input: it can be
    // neither used, moved, minimised nor closed, and its controls, still
    // enabled themselves, keep their look.
    EnableWindow(window_, on ? TRUE : FALSE);
}

bool Win32MainWindow::acceptsInput() const
{
    return IsWindowEnabled(window_) != FALSE;
}

void Win32MainWindow::requestClose()
{
    if (window_ != nullptr)
        SendMessageW(window_, WM_CLOSE, 0, 0);
}

void Win32MainWindow::show()
{
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
}

void Win32MainWindow::runUntilClosed()
{
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (window_ != nullptr && IsDialogMessageW(window_, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

long long __stdcall Win32MainWindow::windowProc(WindowHandle window, unsigned message, unsigned long long wParam,
                                                long long lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* self = static_cast<Win32MainWindow*>(create->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->onMessage(window, message, wParam, lParam);
}

long long Win32MainWindow::onMessage(WindowHandle window, unsigned message, unsigned long long wParam, long long lParam)
{
    switch (message) {
    case kWakeMessage:
        wakePosted_.store(false);
        requests_->runPending();
        return 0;
    case WM_COMMAND:
        // A control's notification; the dialog keys' IDOK and IDCANCEL,
        // which come with no control, name none.
        if (lParam != 0) {
            if (Control* control = controlWithId(LOWORD(wParam)); control != nullptr && control->native().notified)
                control->native().notified(HIWORD(wParam));
        }
        return 0;
    case WM_TIMER:
        if (wParam == kUnhurriedRestTimer) {
            KillTimer(window_, kUnhurriedRestTimer);
            unhurried_->restEnded();
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // The bare background: labels and the picture take their own presses.
        ReleaseCapture();
        SendMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        return 0;
    case WM_CTLCOLORSTATIC: {
        // Labels and the picture in button face; the read-only status field
        // (which asks here too) in 3-D light. All texts black.
        const auto dc = reinterpret_cast<HDC>(wParam);
        const int colour = reinterpret_cast<HWND>(lParam) == handleOf(*statusField_) ? COLOR_3DLIGHT : COLOR_BTNFACE;
        SetTextColor(dc, kTextColour);
        SetBkColor(dc, GetSysColor(colour));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(colour));
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
        const auto dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, kTextColour);
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
    case WM_CTLCOLORBTN:
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->hwndItem == handleOf(*errorIcon_)) {
            const HDC source = CreateCompatibleDC(item->hDC);
            const HGDIOBJ old = SelectObject(source, errorPicture_);
            BitBlt(item->hDC, 0, 0, item->rcItem.right - item->rcItem.left, item->rcItem.bottom - item->rcItem.top,
                   source, 0, 0, SRCCOPY);
            SelectObject(source, old);
            DeleteDC(source);
        }
        return TRUE;
    }
    case WM_DPICHANGED:
        // On a monitor of another DPI: laid out again at the place the
        // system suggests, drawn once when all is in place.
        layOut(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        return 0;
    case WM_SYSCOMMAND:
        // A disabled window cannot be moved, minimised or closed by the
        // user, whatever reaches it.
        if (!IsWindowEnabled(window_))
            return 0;
        break;
    case WM_CLOSE:
        if (mayClose(!IsWindowEnabled(window_)))
            DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        window_ = nullptr;
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace korv
