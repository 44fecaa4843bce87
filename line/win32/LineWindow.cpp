#include "line/win32/LineWindow.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "line/TileLines.h"
#include "line/win32/TileLayout.h"
#include "text/win32/WideText.h"
#include "ui/win32/DisplayScale.h"

namespace korv::line {
namespace {

using displayscale::scaled;

constexpr const wchar_t* kClassName = L"KorvantemisLine";
constexpr const wchar_t* kProblemClassName = L"KorvantemisLineProblem";
constexpr UINT kChangedMessage = WM_APP + 1;
constexpr UINT_PTR kRedrawTimer = 1;
// At most four redraws a second while changes come.
constexpr UINT kRedrawPeriodMs = 250;
constexpr int kBarId = 100;
constexpr int kFirstTileId = 101;

// The 96-DPI lengths the DPI scales: the client area at the start, the
// smallest window, the top bar and its texts, the gaps between tiles.
constexpr int kClientWidth = 960;
constexpr int kClientHeight = 600;
constexpr int kSmallestWidth = 480;
constexpr int kSmallestHeight = 320;
constexpr int kBarHeight = 76;
constexpr int kProblemHeight = 34;
constexpr int kStationText = 28;
constexpr int kBarText = 17;
constexpr int kProblemText = 19;
constexpr int kBarPadding = 10;
constexpr int kGap = 6;

constexpr COLORREF kBackground = RGB(0x37, 0x47, 0x4F);
constexpr COLORREF kBarColour = RGB(0x26, 0x32, 0x38);
constexpr COLORREF kProblemColour = RGB(0xC6, 0x28, 0x28);
constexpr COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kBlack = RGB(0x10, 0x10, 0x10);
constexpr COLORREF kAmber = RGB(0xFF, 0xB3, 0x00);
constexpr COLORREF kBlue = RGB(0x15, 0x65, 0xC0);
constexpr COLORREF kTrough = RGB(0xFF, 0xE0, 0x82);

struct Colours {
    COLORREF back;
    COLORREF text;
};

// Each state a colour of its own: grey waiting, blue busy, green updated,
// red failed, dark red stopped.
Colours coloursOf(TileState state)
{
    switch (state) {
    case TileState::Waiting:
        return {RGB(0xBD, 0xBD, 0xBD), kBlack};
    case TileState::Identifying:
        return {kBlue, kWhite};
    case TileState::Writing:
        return {kAmber, kBlack};
    case TileState::Updated:
        return {RGB(0x2E, 0x7D, 0x32), kWhite};
    case TileState::Failed:
        return {RGB(0xC6, 0x28, 0x28), kWhite};
    case TileState::Stopped:
        return {RGB(0x4A, 0x0E, 0x0E), kWhite};
    }
    return {kBackground, kWhite};
}

HFONT makeFont(int pixels, bool bold)
{
    // Negative: the characters' own height, whatever the font's leading.
    return CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Tahoma");
}

SIZE extentOf(HDC dc, HFONT font, const std::wstring& text)
{
    const HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    return size;
}

// One line of text at the top of the box, cut with an ellipsis where it is
// too wide; the box's top moves down past it.
void line(HDC dc, HFONT font, const std::string& text, RECT& box, UINT align = DT_LEFT)
{
    if (text.empty())
        return;
    const std::wstring wide = wideFromUtf8(text);
    SelectObject(dc, font);
    RECT place = box;
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &place,
              align | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_TOP);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    box.top += metrics.tmHeight + metrics.tmExternalLeading;
}

// Text broken into lines at the top of the box, at most the given number.
void lines(HDC dc, HFONT font, const std::string& text, RECT& box, int most)
{
    if (text.empty())
        return;
    const std::wstring wide = wideFromUtf8(text);
    SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    RECT place = box;
    place.bottom = std::min(box.bottom, box.top + most * metrics.tmHeight);
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &place,
              DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS | DT_EDITCONTROL);
    box.top = place.bottom;
}

// The work area of the monitor the point is on.
RECT workAreaAt(POINT point)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromPoint(point, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcWork;
}

}  // namespace

void systemChime(Sound sound)
{
    MessageBeep(sound == Sound::Pass ? MB_OK : MB_ICONHAND);
}

// The fonts of the top bar, made for the DPI, and of the tiles, made for
// the tiles' size.
struct LineWindow::Fonts {
    Fonts(unsigned dpi, const TileFonts& tile)
        : station(makeFont(scaled(kStationText, dpi), true)),
          bar(makeFont(scaled(kBarText, dpi), false)),
          problem(makeFont(scaled(kProblemText, dpi), true)),
          name(makeFont(tile.name, true)),
          state(makeFont(tile.state, true)),
          detail(makeFont(tile.detail, false)),
          small(makeFont(tile.small, false)),
          padding(tile.padding)
    {
    }
    ~Fonts()
    {
        for (const HFONT font : {station, bar, problem, name, state, detail, small})
            DeleteObject(font);
    }
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;
    HFONT station;
    HFONT bar;
    HFONT problem;
    HFONT name;
    HFONT state;
    HFONT detail;
    HFONT small;
    int padding;
};

LineWindow::LineWindow(LineEngine& engine, Chime chime) : engine_(engine), chime_(std::move(chime))
{
    displayscale::declareAwareness();
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = reinterpret_cast<WNDPROC>(&LineWindow::windowProc);
    windowClass.hInstance = instance;
    windowClass.hIcon = static_cast<HICON>(LoadImageW(instance, L"TULP", IMAGE_ICON, 32, 32, 0));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, L"TULP", IMAGE_ICON, 16, 16, 0));
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = CreateSolidBrush(kBackground);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);

    view_ = engine_.view();
    window_ = CreateWindowExW(0, kClassName, wideFromUtf8(titleFor(view_.name)).c_str(),
                              WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, kClientWidth,
                              kClientHeight, nullptr, nullptr, instance, this);
    // Each panel a static the window draws (SS_OWNERDRAW): a screen reader
    // reads its window text, which holds all it shows.
    bar_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 0, 0, 1, 1, window_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBarId)), instance, nullptr);
    makePanels(view_.tiles.size());
    setDpi(displayscale::rawDpiOf(window_));

    // The client area at the start, for the DPI, within the monitor's work area.
    const RECT work = workAreaAt({0, 0});
    const DWORD style = WS_OVERLAPPEDWINDOW;
    const SIZE frame = displayscale::frameAround(style, 0, dpi_);
    const int width = std::min<int>(scaled(kClientWidth, dpi_) + frame.cx, work.right - work.left);
    const int height = std::min<int>(scaled(kClientHeight, dpi_) + frame.cy, work.bottom - work.top);
    SetWindowPos(window_, nullptr, work.left + scaled(kGap * 2, dpi_), work.top + scaled(kGap * 2, dpi_), width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    layOut();
}

LineWindow::~LineWindow()
{
    stopEngine();
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

void LineWindow::run()
{
    refresh();
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    engineRunning_ = true;
    // Called on the engine's threads: it only posts, and only when no
    // change waits already.
    engine_.start([this, target = window_] {
        if (!changePending_.exchange(true))
            PostMessageW(target, kChangedMessage, 0, 0);
    });
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void LineWindow::stopEngine()
{
    if (engineRunning_) {
        engineRunning_ = false;
        engine_.stop();
    }
}

void LineWindow::makePanels(std::size_t tiles)
{
    for (const HWND tile : tiles_)
        DestroyWindow(tile);
    tiles_.clear();
    for (std::size_t i = 0; i < tiles; ++i) {
        tiles_.push_back(CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 0, 0, 1, 1, window_,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstTileId + i)),
                                         GetModuleHandleW(nullptr), nullptr));
    }
}

void LineWindow::setDpi(unsigned dpi)
{
    dpi_ = displayscale::clampedDpi(dpi);
}

void LineWindow::layOut()
{
    RECT client{};
    GetClientRect(window_, &client);
    const int barHeight = scaled(kBarHeight, dpi_) + (view_.problem.empty() ? 0 : scaled(kProblemHeight, dpi_));
    SetWindowPos(bar_, nullptr, 0, 0, client.right, barHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    const Box area{0, barHeight, static_cast<int>(client.right), std::max<int>(client.bottom - barHeight, 0)};
    const Grid grid = gridFor(tiles_.size(), area.width, area.height);
    const int gap = scaled(kGap, dpi_);
    Box first{};
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const Box box = tileBox(grid, i, area, gap);
        if (i == 0)
            first = box;
        SetWindowPos(tiles_[i], nullptr, box.left, box.top, box.width, box.height,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    }
    TileFonts tile = fontsFor(first.width, first.height);
    // The state's font shrinks until the longest state of all fits a tile.
    const HDC dc = GetDC(window_);
    const int room = first.width - 2 * tile.padding;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const HFONT trial = makeFont(tile.state, true);
        LONG widest = 0;
        for (const TileState state : {TileState::Waiting, TileState::Identifying, TileState::Writing,
                                      TileState::Updated, TileState::Failed, TileState::Stopped}) {
            Tile sample;
            sample.state = state;
            widest = std::max(widest, extentOf(dc, trial, wideFromUtf8(wordsFor(sample).state)).cx);
        }
        DeleteObject(trial);
        if (widest <= room || tile.state <= kSmallestText)
            break;
        tile.state = std::max(kSmallestText, static_cast<int>(tile.state * room / widest));
    }
    ReleaseDC(window_, dc);
    fonts_ = std::make_unique<Fonts>(dpi_, tile);
    InvalidateRect(window_, nullptr, TRUE);
}

void LineWindow::refresh()
{
    changePending_.store(false);
    StationView now = engine_.view();
    if (viewShown_)
        chimeFor(view_, now);
    const bool problemChanged = now.problem.empty() != view_.problem.empty();
    const bool tilesChanged = now.tiles.size() != tiles_.size();
    const bool nameChanged = now.name != view_.name;
    view_ = std::move(now);
    viewShown_ = true;
    if (nameChanged)
        SetWindowTextW(window_, wideFromUtf8(titleFor(view_.name)).c_str());
    if (tilesChanged)
        makePanels(view_.tiles.size());
    if (tilesChanged || problemChanged)
        layOut();
    // A panel's text is all it shows: set when it differs, it redraws the
    // panel; the bar is redrawn with it for its counts.
    const auto show = [](HWND panel, const std::string& text) {
        const std::wstring wide = wideFromUtf8(text);
        const int length = GetWindowTextLengthW(panel);
        std::wstring old(static_cast<std::size_t>(length) + 1, L'\0');
        GetWindowTextW(panel, old.data(), length + 1);
        old.resize(static_cast<std::size_t>(length));
        if (old != wide)
            SetWindowTextW(panel, wide.c_str());
        InvalidateRect(panel, nullptr, FALSE);
    };
    show(bar_, wordsFor(view_).whole());
    for (std::size_t i = 0; i < tiles_.size(); ++i)
        show(tiles_[i], wordsFor(view_.tiles[i]).whole());
}

void LineWindow::chimeFor(const StationView& before, const StationView& now) const
{
    if (!chime_ || before.tiles.size() != now.tiles.size())
        return;
    bool passed = false;
    bool failed = false;
    for (std::size_t i = 0; i < now.tiles.size(); ++i) {
        const TileState was = before.tiles[i].state;
        const TileState is = now.tiles[i].state;
        if (is == was)
            continue;
        passed = passed || is == TileState::Updated;
        failed = failed || is == TileState::Failed || is == TileState::Stopped;
    }
    // A failure is the one not to miss when both come at once.
    if (failed)
        chime_(Sound::Fail);
    else if (passed)
        chime_(Sound::Pass);
}

void LineWindow::paintPanel(const void* item)
{
    const auto* draw = static_cast<const DRAWITEMSTRUCT*>(item);
    const int width = draw->rcItem.right - draw->rcItem.left;
    const int height = draw->rcItem.bottom - draw->rcItem.top;
    if (width <= 0 || height <= 0 || fonts_ == nullptr)
        return;
    // Drawn whole off the screen, then copied at once: no flicker.
    const HDC memory = CreateCompatibleDC(draw->hDC);
    const HBITMAP bitmap = CreateCompatibleBitmap(draw->hDC, width, height);
    const HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    const HGDIOBJ oldFont = SelectObject(memory, fonts_->small);
    SetBkMode(memory, TRANSPARENT);
    if (draw->hwndItem == bar_) {
        paintBar(memory, width, height);
    } else {
        const auto index = static_cast<std::size_t>(draw->CtlID - kFirstTileId);
        if (index < view_.tiles.size())
            paintTile(memory, index, width, height);
    }
    BitBlt(draw->hDC, draw->rcItem.left, draw->rcItem.top, width, height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

void LineWindow::paintBar(void* context, int width, int height) const
{
    const auto dc = static_cast<HDC>(context);
    const BarLines words = wordsFor(view_);
    const int barHeight = scaled(kBarHeight, dpi_);
    const int padding = scaled(kBarPadding, dpi_);
    const HBRUSH back = CreateSolidBrush(kBarColour);
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, back);
    DeleteObject(back);
    SetTextColor(dc, kWhite);

    // The counts on the right, as wide as they need; the station and the
    // image on the left in what is left.
    const LONG countsWidth = std::max(extentOf(dc, fonts_->bar, wideFromUtf8(words.sinceStart)).cx,
                                      extentOf(dc, fonts_->bar, wideFromUtf8(words.today)).cx);
    RECT right{std::max<LONG>(width / 2, width - padding - countsWidth), padding, width - padding, barHeight};
    line(dc, fonts_->bar, words.sinceStart, right, DT_RIGHT);
    line(dc, fonts_->bar, words.today, right, DT_RIGHT);
    RECT left{padding, padding / 2, std::max<LONG>(padding, right.left - padding), barHeight};
    line(dc, fonts_->station, words.station, left);
    line(dc, fonts_->bar, words.image, left);

    if (!words.problem.empty()) {
        const HBRUSH red = CreateSolidBrush(kProblemColour);
        const RECT band{0, barHeight, width, height};
        FillRect(dc, &band, red);
        DeleteObject(red);
        std::wstring problem = wideFromUtf8(words.problem);
        std::replace(problem.begin(), problem.end(), L'\n', L' ');
        SelectObject(dc, fonts_->problem);
        RECT place{padding, barHeight, width - padding, height};
        DrawTextW(dc, problem.c_str(), static_cast<int>(problem.size()), &place,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
}

void LineWindow::paintTile(void* context, std::size_t index, int width, int height) const
{
    const auto dc = static_cast<HDC>(context);
    const Tile& tile = view_.tiles[index];
    const TileLines words = wordsFor(tile);
    const Colours colours = coloursOf(tile.state);
    const HBRUSH back = CreateSolidBrush(colours.back);
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, back);
    DeleteObject(back);
    SetTextColor(dc, colours.text);

    const int padding = fonts_->padding;
    RECT box{padding, padding, width - padding, height - padding};
    // The counts keep the bottom line; the rest goes down from the top.
    {
        SelectObject(dc, fonts_->small);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        RECT bottom = box;
        bottom.top = box.bottom - metrics.tmHeight;
        line(dc, fonts_->small, words.counts, bottom);
        box.bottom -= metrics.tmHeight;
    }
    line(dc, fonts_->name, words.name, box);
    line(dc, fonts_->small, words.port, box);
    line(dc, fonts_->state, words.state, box);
    if (tile.state == TileState::Writing) {
        // The bar: blue over a light trough, the percent in its middle.
        SelectObject(dc, fonts_->detail);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        const int barHeight = metrics.tmHeight * 3 / 2;
        const int top = box.top + padding / 2;
        RECT trough{box.left, top, box.right, std::min<LONG>(top + barHeight, box.bottom)};
        const HBRUSH dark = CreateSolidBrush(kTrough);
        FillRect(dc, &trough, dark);
        DeleteObject(dark);
        RECT done = trough;
        done.right = done.left + (trough.right - trough.left) * std::clamp(tile.percent, 0, 100) / 100;
        const HBRUSH blue = CreateSolidBrush(kBlue);
        FillRect(dc, &done, blue);
        DeleteObject(blue);
        // The percent white over the blue and dark over the trough, each
        // part clipped to its side, so that every digit stands out.
        const std::wstring percent = wideFromUtf8(words.percent);
        RECT rest = trough;
        rest.left = done.right;
        for (const auto& [side, colour] : {std::pair{done, kWhite}, std::pair{rest, kBlack}}) {
            const int saved = SaveDC(dc);
            IntersectClipRect(dc, side.left, side.top, side.right, side.bottom);
            SetTextColor(dc, colour);
            DrawTextW(dc, percent.c_str(), static_cast<int>(percent.size()), &trough,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            RestoreDC(dc, saved);
        }
        return;
    }
    line(dc, fonts_->detail, words.detail, box);
    lines(dc, fonts_->detail, words.advice, box, 2);
}

bool LineWindow::mayClose()
{
    const std::vector<std::string> busy = engine_.busySlots();
    if (busy.empty())
        return true;
    // No by default: Enter alone interrupts nothing.
    const int answer
        = MessageBoxW(window_, wideFromUtf8(closeQuestion(busy)).c_str(), wideFromUtf8(titleFor(view_.name)).c_str(),
                      MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    return answer == IDYES;
}

long long __stdcall LineWindow::windowProc(HWND window, unsigned message, unsigned long long wParam, long long lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* self = static_cast<LineWindow*>(create->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<LineWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->onMessage(window, message, wParam, lParam);
}

long long LineWindow::onMessage(HWND window, unsigned message, unsigned long long wParam, long long lParam)
{
    switch (message) {
    case kChangedMessage:
        // The first change after a quiet spell is shown at once; those that
        // follow wait for the timer's next tick.
        if (!timerRunning_) {
            refresh();
            timerRunning_ = SetTimer(window_, kRedrawTimer, kRedrawPeriodMs, nullptr) != 0;
        }
        return 0;
    case WM_TIMER:
        if (wParam == kRedrawTimer) {
            if (changePending_.load()) {
                refresh();
            } else {
                // Quiet: no timer runs while nothing changes.
                KillTimer(window_, kRedrawTimer);
                timerRunning_ = false;
            }
        }
        return 0;
    case WM_DRAWITEM:
        paintPanel(reinterpret_cast<const void*>(lParam));
        return TRUE;
    case WM_SIZE:
        if (bar_ != nullptr)
            layOut();
        return 0;
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize = {scaled(kSmallestWidth, dpi_), scaled(kSmallestHeight, dpi_)};
        return 0;
    }
    case WM_DPICHANGED: {
        // On a monitor of another DPI: the bar and the gaps scaled again, at
        // the place the system suggests.
        setDpi(LOWORD(wParam));
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        layOut();
        return 0;
    }
    case WM_ENDSESSION:
        // Windows is shutting down or the user logs off: the process ends
        // after this, so every update is interrupted and recorded first.
        if (wParam != FALSE)
            stopEngine();
        return 0;
    case WM_CLOSE:
        if (mayClose()) {
            stopEngine();
            DestroyWindow(window_);
        }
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

namespace {

// The problem window's DPI, and its text's font made for it.
struct ProblemLook {
    unsigned dpi = displayscale::kBaseDpi;
    HFONT font = nullptr;

    void useDpi(HWND window, unsigned rawDpi)
    {
        dpi = displayscale::clampedDpi(rawDpi);
        const HFONT old = font;
        font = makeFont(scaled(kBarText, dpi), false);
        SendMessageW(GetDlgItem(window, kBarId), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        if (old != nullptr)
            DeleteObject(old);
    }
    // The text fills the client area within a margin.
    void layOut(HWND window) const
    {
        RECT client{};
        GetClientRect(window, &client);
        const int margin = scaled(kGap * 2, dpi);
        SetWindowPos(GetDlgItem(window, kBarId), nullptr, margin, margin, std::max<int>(client.right - 2 * margin, 1),
                     std::max<int>(client.bottom - 2 * margin, 1), SWP_NOZORDER | SWP_NOACTIVATE);
    }
};

LRESULT CALLBACK problemProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* look = reinterpret_cast<ProblemLook*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_SIZE:
        if (look != nullptr)
            look->layOut(window);
        return 0;
    case WM_DPICHANGED: {
        if (look != nullptr)
            look->useDpi(window, LOWORD(wParam));
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        if (look != nullptr)
            look->layOut(window);
        return 0;
    }
    case WM_CTLCOLORSTATIC: {
        const auto dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, kBlack);
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void showProblem(const std::string& problem)
{
    displayscale::declareAwareness();
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &problemProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = static_cast<HICON>(LoadImageW(instance, L"TULP", IMAGE_ICON, 32, 32, 0));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, L"TULP", IMAGE_ICON, 16, 16, 0));
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    windowClass.lpszClassName = kProblemClassName;
    RegisterClassExW(&windowClass);

    const HWND window
        = CreateWindowExW(0, kProblemClassName, wideFromUtf8(titleFor({})).c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                          CW_USEDEFAULT, kClientWidth, kClientHeight, nullptr, nullptr, instance, nullptr);
    // The problem's lines as the system breaks lines, read-only, so that
    // they can be selected and copied.
    std::wstring text;
    for (const wchar_t c : wideFromUtf8(problem)) {
        if (c == L'\n')
            text += L'\r';
        text += c;
    }
    CreateWindowExW(0, L"EDIT", text.c_str(),
                    WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 0, 1, 1,
                    window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBarId)), instance, nullptr);
    ProblemLook look;
    look.useDpi(window, displayscale::rawDpiOf(window));
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&look));
    const unsigned dpi = look.dpi;
    const SIZE frame = displayscale::frameAround(WS_OVERLAPPEDWINDOW, 0, dpi);
    const RECT work = workAreaAt({0, 0});
    SetWindowPos(window, nullptr, work.left + scaled(kGap * 2, dpi), work.top + scaled(kGap * 2, dpi),
                 std::min<int>(scaled(kClientWidth * 3 / 4, dpi) + frame.cx, work.right - work.left),
                 std::min<int>(scaled(kClientHeight / 2, dpi) + frame.cy, work.bottom - work.top),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    look.layOut(window);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    DeleteObject(look.font);
}

}  // namespace korv::line
