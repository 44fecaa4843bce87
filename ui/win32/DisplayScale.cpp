#include "ui/win32/DisplayScale.h"

#include <algorithm>

namespace korv::displayscale {
namespace {

// From Windows 10 (1607 and 1703) only: looked up, never imported, so that
// the program starts on Windows 7.
template <class Function> Function userCall(const char* name)
{
    const HMODULE user = GetModuleHandleW(L"user32.dll");
    return user == nullptr ? nullptr : reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user, name)));
}

using SetAwarenessContext = BOOL(WINAPI*)(HANDLE);
using DpiForWindow = UINT(WINAPI*)(HWND);
using DpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

unsigned systemDpi()
{
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned>(dpi) : kBaseDpi;
}

}  // namespace

unsigned clampedDpi(unsigned dpi)
{
    return std::clamp(dpi, kLowestDpi, kHighestDpi);
}

int scaled(int length, unsigned dpi)
{
    return MulDiv(length, static_cast<int>(dpi), static_cast<int>(kBaseDpi));
}

void declareAwareness()
{
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2. When the manifest has
    // already set the awareness, the call fails and changes nothing.
    const auto perMonitorV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
    if (const auto setContext = userCall<SetAwarenessContext>("SetProcessDpiAwarenessContext")) {
        setContext(perMonitorV2);
        return;
    }
    SetProcessDPIAware();
}

unsigned rawDpiOf(HWND window)
{
    static const auto forWindow = userCall<DpiForWindow>("GetDpiForWindow");
    if (forWindow != nullptr && window != nullptr) {
        if (const UINT dpi = forWindow(window); dpi > 0)
            return dpi;
    }
    // Windows 8.1 knows the monitor's DPI, from a library of its own.
    static const auto forMonitor = [] {
        const HMODULE shcore = LoadLibraryW(L"shcore.dll");
        return shcore == nullptr
            ? nullptr
            : reinterpret_cast<DpiForMonitor>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
    }();
    if (forMonitor != nullptr && window != nullptr) {
        constexpr int kEffectiveDpi = 0;
        UINT x = 0;
        UINT y = 0;
        if (forMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), kEffectiveDpi, &x, &y) == S_OK && y > 0)
            return y;
    }
    return systemDpi();
}

SIZE frameAround(DWORD style, DWORD exStyle, unsigned dpi)
{
    static const auto adjustForDpi = userCall<AdjustForDpi>("AdjustWindowRectExForDpi");
    RECT outer{0, 0, 0, 0};
    if (adjustForDpi != nullptr && adjustForDpi(&outer, style, FALSE, exStyle, dpi) != FALSE)
        return {outer.right - outer.left, outer.bottom - outer.top};
    // The system's own metrics, which are for its DPI; another DPI gets them
    // in proportion.
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    const auto system = static_cast<int>(systemDpi());
    return {MulDiv(outer.right - outer.left, static_cast<int>(dpi), system),
            MulDiv(outer.bottom - outer.top, static_cast<int>(dpi), system)};
}

}  // namespace korv::displayscale
