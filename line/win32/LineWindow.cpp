#include "line/win32/LineWindow.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>

#include "line/LineLook.h"
#include "line/TileFit.h"
#include "line/TileLayout.h"
#include "line/TileLines.h"
#include "line/win32/GdiTextMeasure.h"
#include "text/Encodings.h"
#include "text/win32/WideText.h"
#include "ui/win32/DisplayScale.h"

namespace korv::line {
namespace {

using displayscale::scaled;

constexpr const wchar_t* kClassName = L"KorvantemisLine";
constexpr const wchar_t* kProblemClassName = L"KorvantemisLineProblem";
constexpr UINT kChangedMessage = WM_APP + 1;
constexpr UINT_PTR kRedrawTimer = 1;
constexpr UINT_PTR kPickTimer = 2;
constexpr auto kRedrawPeriodMs = static_cast<UINT>(kRedrawPeriod.count());
constexpr int kBarId = 100;
constexpr int kFirstTileId = 101;

// The 96-DPI lengths the DPI scales: the client area at the start, the
// smallest window, the top bar and its texts, the margin around a window's
// text.
constexpr int kClientWidth = 960;
constexpr int kClientHeight = 600;
constexpr int kSmallestWidth = 480;
constexpr int kSmallestHeight = 320;
constexpr int kBarHeight = 76;
constexpr int kScanRowHeight = 26;
constexpr int kStationPixels = 28;
constexpr int kBarPixels = 17;
constexpr int kProblemPixels = 19;
constexpr int kBarPadding = 10;
constexpr int kMargin = 12;

constexpr COLORREF ref(Colour colour)
{
    return RGB(colour.red, colour.green, colour.blue);
}

HFONT makeFont(int pixels, bool bold)
{
    return makeLineFont(pixels, bold);
}

SIZE extentOf(HDC dc, HFONT font, const std::wstring& text)
{
    const HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    return size;
}

// One line of text at the top of the box, as it is; the box's top moves
// down past it.
void line(HDC dc, HFONT font, const std::string& text, RECT& box, UINT align = DT_LEFT)
{
    if (text.empty())
        return;
    const std::wstring wide = wideFromUtf8(text);
    SelectObject(dc, font);
    RECT place = box;
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &place, align | DT_SINGLELINE | DT_NOPREFIX | DT_TOP);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    box.top += metrics.tmHeight + metrics.tmExternalLeading;
}

// The lines a fit broke, one under another from the top of the box.
void fittedLines(HDC dc, HFONT font, const std::vector<std::string>& lines, const RECT& box, int lineHeight)
{
    RECT place = box;
    for (const std::string& text : lines) {
        place.bottom = place.top + lineHeight;
        line(dc, font, text, place);
        place.top = place.bottom;
    }
}

// The problem's lines, broken between words, at the problem's size or as
// near it as its longest word leaves it.
struct ProblemLines {
    int pixels = 0;
    std::vector<std::string> lines;
    int lineHeight = 0;
};

ProblemLines problemLines(HDC dc, const std::string& problem, int width, int pixels)
{
    const GdiTextMeasure measure(dc);
    ProblemLines fit{pixels, breakLines(problem, width, pixels, true, measure), 0};
    while (fit.lines.empty() && fit.pixels > kLeastPixels)
        fit.lines = breakLines(problem, width, --fit.pixels, true, measure);
    if (fit.lines.empty())
        fit.lines = {problem};
    fit.lineHeight = measure.lineHeight(fit.pixels, true);
    return fit;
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

void systemChime(ResultSound sound)
{
    MessageBeep(sound == ResultSound::Passed ? MB_OK : MB_ICONHAND);
}

// The fonts of the top bar, made for the DPI; a tile's are made for its
// fit when it is drawn.
struct LineWindow::Fonts {
    explicit Fonts(unsigned dpi)
        : station(makeFont(scaled(kStationPixels, dpi), true)),
          bar(makeFont(scaled(kBarPixels, dpi), false)),
          problem(makeFont(scaled(kProblemPixels, dpi), true))
    {
    }
    ~Fonts()
    {
        for (const HFONT font : {station, bar, problem})
            DeleteObject(font);
    }
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;
    HFONT station;
    HFONT bar;
    HFONT problem;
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
    windowClass.hbrBackground = CreateSolidBrush(ref(kWindowBackground));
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
    SetWindowPos(window_, nullptr, work.left + scaled(kMargin, dpi_), work.top + scaled(kMargin, dpi_), width, height,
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

int LineWindow::run()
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
    return status_;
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

int LineWindow::problemHeight(int width) const
{
    const std::string problem = wordsFor(view_).problem;
    if (problem.empty())
        return 0;
    const int padding = scaled(kBarPadding, dpi_);
    const HDC dc = GetDC(window_);
    const ProblemLines fit = problemLines(dc, problem, width - 2 * padding, scaled(kProblemPixels, dpi_));
    ReleaseDC(window_, dc);
    return static_cast<int>(fit.lines.size()) * fit.lineHeight + padding;
}

void LineWindow::layOut()
{
    RECT client{};
    GetClientRect(window_, &client);
    // The bar, and below it the problem's lines, whole.
    const int barHeight = barRowsHeight() + problemHeight(client.right);
    SetWindowPos(bar_, nullptr, 0, 0, client.right, barHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    const Box area{0, barHeight, static_cast<int>(client.right), std::max<int>(client.bottom - barHeight, 0)};
    const Grid grid = gridFor(tiles_.size(), area.width, area.height);
    const int gap = scaled(kTileGap, dpi_);
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const Box box = tileBox(grid, i, area, gap);
        SetWindowPos(tiles_[i], nullptr, box.left, box.top, box.width, box.height,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    }
    fonts_ = std::make_unique<Fonts>(dpi_);
    InvalidateRect(window_, nullptr, TRUE);
}

void LineWindow::refresh()
{
    changePending_.store(false);
    changedSinceRefresh_ = false;
    StationView now = engine_.view();
    if (scanShownChanged(view_, now))
        awaitingScan_ = false;
    if (viewShown_ && chime_) {
        if (const std::optional<ResultSound> sound = soundFor(view_.tiles, now.tiles))
            chime_(*sound);
    }
    const bool problemChanged = wordsFor(now).problem != wordsFor(view_).problem;
    const bool scanRow = hasScanRow();
    const bool tilesChanged = now.tiles.size() != tiles_.size();
    const bool nameChanged = now.name != view_.name;
    view_ = std::move(now);
    viewShown_ = true;
    input_.setTiles(view_.tiles.size());
    const bool scanRowChanged = scanRow != hasScanRow();
    if (nameChanged)
        SetWindowTextW(window_, wideFromUtf8(titleFor(view_.name)).c_str());
    if (tilesChanged)
        makePanels(view_.tiles.size());
    if (tilesChanged || problemChanged || scanRowChanged)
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
    const int waiting = labelsWanted(view_.tiles);
    for (std::size_t i = 0; i < tiles_.size(); ++i)
        show(tiles_[i], wordsFor(view_.tiles[i], i + 1, waiting).whole());
}

bool LineWindow::hasScanRow() const
{
    return view_.labelsUsed || view_.signInUsed || !view_.workOrder.empty() || view_.lastScan || !typedText_.empty();
}

int LineWindow::barRowsHeight() const
{
    return scaled(kBarHeight, dpi_) + (hasScanRow() ? scaled(kScanRowHeight, dpi_) : 0);
}

void LineWindow::typed(unsigned code)
{
    const ScanInput::Clock::time_point now = ScanInput::Clock::now();
    // A character beyond 16 bits comes as two halves, one message each.
    if (code >= 0xD800 && code <= 0xDBFF) {
        highSurrogate_ = code;
        return;
    }
    std::u16string units(1, static_cast<char16_t>(code));
    if (code >= 0xDC00 && code <= 0xDFFF) {
        if (highSurrogate_ == 0)
            return;
        units.insert(units.begin(), static_cast<char16_t>(highSurrogate_));
    }
    highSurrogate_ = 0;
    switch (code) {
    case '\r':
    case '\n':
        act(input_.enter(now));
        return;
    case '\b':
        act(input_.backspace(now));
        return;
    case 0x1B:
        input_.escape();
        act({});
        return;
    default:
        break;
    }
    // A control character goes into the code as it came: the engine refuses
    // the code in words.
    act(input_.typed(utf16ToUtf8(units), now));
}

void LineWindow::act(const std::vector<ScanAction>& actions)
{
    if (!actions.empty() && engineRunning_) {
        awaitingScan_ = true;
        // A change waiting for the tick would hold back the outcome's notice.
        changedSinceRefresh_ = changedSinceRefresh_ || changePending_.exchange(false);
    }
    pass(actions, engine_);
    if (const auto due = input_.deadline()) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - ScanInput::Clock::now());
        SetTimer(window_, kPickTimer, static_cast<UINT>(std::max<long long>(wait.count(), USER_TIMER_MINIMUM)),
                 nullptr);
    } else {
        KillTimer(window_, kPickTimer);
    }
    const std::string text = typedText(input_.typedSoFar(), input_.tooLong());
    if (text == typedText_)
        return;
    const bool scanRow = hasScanRow();
    typedText_ = text;
    if (scanRow != hasScanRow())
        layOut();
    InvalidateRect(bar_, nullptr, FALSE);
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
    const HGDIOBJ oldFont = SelectObject(memory, fonts_->bar);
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
    const int barHeight = barRowsHeight();
    const int twoRows = scaled(kBarHeight, dpi_);
    const int padding = scaled(kBarPadding, dpi_);
    const HBRUSH back = CreateSolidBrush(ref(kBarBackground));
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, back);
    DeleteObject(back);
    SetTextColor(dc, ref(kBarText));

    // The counts on the right, as wide as they need; the station and the
    // image on the left in what is left.
    const LONG countsWidth = std::max(extentOf(dc, fonts_->bar, wideFromUtf8(words.sinceStart)).cx,
                                      extentOf(dc, fonts_->bar, wideFromUtf8(words.today)).cx);
    RECT right{std::max<LONG>(width / 2, width - padding - countsWidth), padding, width - padding, twoRows};
    // A text wider than its room is drawn smaller, whole.
    const GdiTextMeasure measure(dc);
    const auto fitted = [&](const std::string& text, int pixels, bool bold, LONG room) {
        while (pixels > kLeastPixels && measure.width(text, pixels, bold) > room)
            --pixels;
        return measure.font(pixels, bold);
    };
    const int barText = scaled(kBarPixels, dpi_);
    line(dc, fitted(words.sinceStart, barText, false, right.right - right.left), words.sinceStart, right, DT_RIGHT);
    line(dc, fitted(words.today, barText, false, right.right - right.left), words.today, right, DT_RIGHT);
    RECT left{padding, padding / 2, std::max<LONG>(padding, right.left - padding), twoRows};
    line(dc, fitted(words.station, scaled(kStationPixels, dpi_), true, left.right - left.left), words.station, left);
    line(dc, fitted(words.image, barText, false, left.right - left.left), words.image, left);
    if (hasScanRow()) {
        // The operator and the work order on the left; on the right what is
        // being typed, or else the last scan no tile shows.
        const std::string& scan = typedText_.empty() ? words.scan : typedText_;
        RECT people{padding, twoRows - padding / 2, width / 2 - padding, barHeight};
        RECT scanned{width / 2, twoRows - padding / 2, width - padding, barHeight};
        line(dc, fitted(words.people, barText, true, people.right - people.left), words.people, people);
        line(dc, fitted(scan, barText, false, scanned.right - scanned.left), scan, scanned, DT_RIGHT);
    }

    if (!words.problem.empty()) {
        const HBRUSH red = CreateSolidBrush(ref(kProblemBackground));
        const RECT band{0, barHeight, width, height};
        FillRect(dc, &band, red);
        DeleteObject(red);
        SetTextColor(dc, ref(kProblemText));
        const ProblemLines fit = problemLines(dc, words.problem, width - 2 * padding, scaled(kProblemPixels, dpi_));
        fittedLines(dc, measure.font(fit.pixels, true), fit.lines, RECT{padding, barHeight, width - padding, height},
                    fit.lineHeight);
    }
}

void LineWindow::paintTile(void* context, std::size_t index, int width, int height) const
{
    const auto dc = static_cast<HDC>(context);
    const Tile& tile = view_.tiles[index];
    const TileLines words = wordsFor(tile, index + 1, labelsWanted(view_.tiles));
    const TileLook look = lookOf(tile.state);
    const HBRUSH back = CreateSolidBrush(ref(look.background));
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, back);
    DeleteObject(back);
    SetTextColor(dc, ref(look.text));

    // Every row whole, as TileFit breaks and sizes it; the percent on the bar.
    const GdiTextMeasure measure(dc);
    const TileFit fit = fitTile(words, width, height, measure);
    for (const FittedRow& row : fit.rows) {
        const RECT box{row.box.left, row.box.top, row.box.left + row.box.width, row.box.top + row.box.height};
        const HFONT font = measure.font(row.pixels, row.bold);
        if (row.row != TileRow::Percent) {
            fittedLines(dc, font, row.lines, box, measure.lineHeight(row.pixels, row.bold));
            continue;
        }
        // The bar: blue over a light trough, the percent in its middle.
        const HBRUSH trough = CreateSolidBrush(ref(look.trough));
        FillRect(dc, &box, trough);
        DeleteObject(trough);
        RECT done = box;
        done.right = done.left + (box.right - box.left) * std::clamp(tile.percent, 0, 100) / 100;
        const HBRUSH bar = CreateSolidBrush(ref(look.bar));
        FillRect(dc, &done, bar);
        DeleteObject(bar);
        // The percent kOnBar over the bar and the text's colour over the
        // trough, each part clipped to its side, so that every digit stands out.
        const std::wstring percent = wideFromUtf8(words.percent);
        RECT rest = box;
        rest.left = done.right;
        SelectObject(dc, font);
        for (const auto& [side, colour] : {std::pair{done, ref(kOnBar)}, std::pair{rest, ref(look.text)}}) {
            const int saved = SaveDC(dc);
            IntersectClipRect(dc, side.left, side.top, side.right, side.bottom);
            SetTextColor(dc, colour);
            RECT place = box;
            DrawTextW(dc, percent.c_str(), static_cast<int>(percent.size()), &place,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            RestoreDC(dc, saved);
        }
    }
}

bool LineWindow::mayClose()
{
    const std::optional<std::string> question = closingQuestion(engine_.busySlots());
    if (!question)
        return true;
    // No by default: Enter alone interrupts nothing.
    const int answer = MessageBoxW(window_, wideFromUtf8(*question).c_str(), wideFromUtf8(titleFor(view_.name)).c_str(),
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
        } else if (awaitingScan_) {
            // A scan's outcome does not wait for the tick: the operator waits
            // on it. Until it comes, each change is told and looked at.
            changePending_.store(false);
            changedSinceRefresh_ = true;
            if (scanShownChanged(view_, engine_.view()))
                refresh();
        }
        return 0;
    case WM_CHAR:
        typed(static_cast<unsigned>(wParam));
        return 0;
    case WM_TIMER:
        if (wParam == kPickTimer) {
            KillTimer(window_, kPickTimer);
            act(input_.timePassed(ScanInput::Clock::now()));
            return 0;
        }
        if (wParam == kRedrawTimer) {
            if (changePending_.load() || changedSinceRefresh_) {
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
    case WM_QUERYENDSESSION:
        // The session may end: nothing is stopped yet, as another program
        // may still hold it up.
        return TRUE;
    case WM_ENDSESSION:
        // Windows is shutting down or the user logs off: the process ends
        // after this, so every update is interrupted and recorded first, and
        // the window goes without asking.
        if (wParam != FALSE) {
            stopEngine();
            status_ = kExitShutDown;
            DestroyWindow(window_);
        }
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
        font = makeFont(scaled(kBarPixels, dpi), false);
        SendMessageW(GetDlgItem(window, kBarId), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        if (old != nullptr)
            DeleteObject(old);
    }
    // The text fills the client area within a margin.
    void layOut(HWND window) const
    {
        RECT client{};
        GetClientRect(window, &client);
        const int margin = scaled(kMargin, dpi);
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
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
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
    // The heading, then the problem's lines as the system breaks lines,
    // read-only, so that they can be selected and copied.
    std::wstring text;
    for (const wchar_t c : wideFromUtf8(refusalHeading() + "\n\n" + problem)) {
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
    SetWindowPos(window, nullptr, work.left + scaled(kMargin, dpi), work.top + scaled(kMargin, dpi),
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
