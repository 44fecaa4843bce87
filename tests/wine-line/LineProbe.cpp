// Prints what the line window shows, as the window system sees it:
//   window CLASS TITLE
//   client WIDTH HEIGHT dpi DPI at X Y        (the client area's screen point)
//   close X Y                                 (the close box's middle, on the screen)
//   foreground 0|1                            (whether it has the keyboard)
//   child ID CLASS LEFT TOP WIDTH HEIGHT TEXT (each panel, its lines joined by " | ")
//   dialog TITLE                              (a message box the window has open)
//   dialog-text TEXT                          (its texts, lines joined by " | ")
// With --dpi-changed DPI LEFT TOP RIGHT BOTTOM, tells the window it is now on
// a monitor of that DPI with that outer rectangle suggested. With
// --end-session, tells it the session ends, as Windows does before it shuts
// down: "query 1" when the window lets it. Exits 1 when
// there is no line window.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string utf8(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int length
        = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), length, nullptr, nullptr);
    return out;
}

std::string textOf(HWND window)
{
    std::wstring buffer(4096, L'\0');
    // WM_GETTEXT, unlike GetWindowText, reads another process's controls too.
    DWORD_PTR length = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), SMTO_ABORTIFHUNG,
                        2000, &length);
    buffer.resize(length);
    std::string text;
    for (const char c : utf8(buffer)) {
        if (c == '\r')
            continue;
        text += c == '\n' ? std::string(" | ") : std::string(1, c);
    }
    return text;
}

std::string classOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return utf8(name);
}

HWND lineWindow = nullptr;

BOOL CALLBACK findLine(HWND window, LPARAM)
{
    const std::string name = classOf(window);
    if ((name == "KorvantemisLine" || name == "KorvantemisLineProblem") && IsWindowVisible(window)) {
        lineWindow = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK printChild(HWND child, LPARAM)
{
    if (GetParent(child) != lineWindow)
        return TRUE;
    RECT box{};
    GetWindowRect(child, &box);
    MapWindowPoints(nullptr, lineWindow, reinterpret_cast<POINT*>(&box), 2);
    std::printf("child %d %s %ld %ld %ld %ld %s\n", GetDlgCtrlID(child), classOf(child).c_str(), box.left, box.top,
                box.right - box.left, box.bottom - box.top, textOf(child).c_str());
    return TRUE;
}

BOOL CALLBACK printDialogText(HWND child, LPARAM)
{
    const std::string text = textOf(child);
    if (!text.empty())
        std::printf("dialog-text %s\n", text.c_str());
    return TRUE;
}

BOOL CALLBACK printDialog(HWND window, LPARAM)
{
    if (GetWindow(window, GW_OWNER) == lineWindow && classOf(window) == "#32770" && IsWindowVisible(window)) {
        std::printf("dialog %s\n", textOf(window).c_str());
        EnumChildWindows(window, &printDialogText, 0);
    }
    return TRUE;
}

// The rectangle the message points to is handed over in the window's own
// process: the system carries no pointer of this message across processes.
int tellDpiChanged(HWND window, int dpi, const RECT& suggested)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    const HANDLE target = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, process);
    if (target == nullptr)
        return 1;
    void* remote = VirtualAllocEx(target, nullptr, sizeof suggested, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    int status = 1;
    if (remote != nullptr && WriteProcessMemory(target, remote, &suggested, sizeof suggested, nullptr) != FALSE) {
        DWORD_PTR result = 0;
        if (SendMessageTimeoutW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(remote),
                                SMTO_ABORTIFHUNG, 5000, &result)
            != 0)
            status = 0;
    }
    if (remote != nullptr)
        VirtualFreeEx(target, remote, 0, MEM_RELEASE);
    CloseHandle(target);
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    EnumWindows(&findLine, 0);
    if (lineWindow == nullptr)
        return 1;
    if (argc == 2 && std::string(argv[1]) == "--end-session") {
        // As Windows asks every window before it shuts down, then tells it.
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(lineWindow, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
        std::printf("query %d\n", answer != 0 ? 1 : 0);
        SendMessageTimeoutW(lineWindow, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 30000, nullptr);
        return 0;
    }
    if (argc == 7 && std::string(argv[1]) == "--dpi-changed") {
        const RECT suggested{std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])};
        return tellDpiChanged(lineWindow, std::atoi(argv[2]), suggested);
    }
    RECT client{};
    GetClientRect(lineWindow, &client);
    POINT origin{0, 0};
    ClientToScreen(lineWindow, &origin);
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    std::printf("window %s %s\n", classOf(lineWindow).c_str(), textOf(lineWindow).c_str());
    std::printf("client %ld %ld dpi %d at %ld %ld\n", client.right, client.bottom, dpi, origin.x, origin.y);
    // The close box: where the window says the close box is, along the
    // title bar's middle.
    RECT outer{};
    GetWindowRect(lineWindow, &outer);
    const long middle = (outer.top + origin.y) / 2;
    long from = -1;
    long to = -1;
    for (long x = outer.left; x < outer.right; ++x) {
        DWORD_PTR hit = 0;
        SendMessageTimeoutW(lineWindow, WM_NCHITTEST, 0, MAKELPARAM(x, middle), SMTO_ABORTIFHUNG, 2000, &hit);
        if (static_cast<LRESULT>(hit) == HTCLOSE) {
            from = from < 0 ? x : from;
            to = x;
        }
    }
    if (from >= 0)
        std::printf("close %ld %ld\n", (from + to) / 2, middle);
    std::printf("foreground %d\n", GetForegroundWindow() == lineWindow ? 1 : 0);
    EnumChildWindows(lineWindow, &printChild, 0);
    EnumWindows(&printDialog, 0);
    std::fflush(stdout);
    return 0;
}
