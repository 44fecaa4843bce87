// Prints what the window program shows, as the window system sees it: the
// main window's state, where its client area starts on the screen and its
// outer size; its client size, the screen's DPI, whether it is shown and
// whether it is minimised; then one line per control in the order the system
// keeps them: visible (0/1), enabled (0/1), class, text in UTF-8; with
// --places each control's line starts with its place in the client area
// (left, top, width, height). Then the port list's entries and its open
// list, the ports of SERIALCOMM in the key's order, and last the control
// that holds the keyboard focus ("focus none" when none does).
//
// With --texts [DPI], one line per control in creation order instead: the
// size of its text in the font the window is to show it in at the screen's
// DPI (or the one given), the room the control gives its text, and for text
// fields the first character shown; "class textwidth textheight roomwidth
// roomheight first text".
//
// With --title-boxes, the screen points of the window's minimise box and
// close box: "minimise x y", "close x y". With --dpi-changed DPI LEFT TOP
// RIGHT BOTTOM, tells the window it is now on a monitor of that DPI, with
// that outer rectangle suggested.
// Exits 1 when no such window is there.
#include <windows.h>

#include <commctrl.h>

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

std::wstring textOf(HWND window)
{
    wchar_t buffer[512] = {};
    // WM_GETTEXT, unlike GetWindowText, reads another process's controls too.
    SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000, nullptr);
    return buffer;
}

std::string describe(HWND control)
{
    wchar_t className[64] = {};
    GetClassNameW(control, className, 64);
    std::string text = utf8(textOf(control));
    for (char& c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return utf8(className) + " " + text;
}

bool withPlaces = false;

// The layout's range of DPIs, as the window keeps to it.
int windowDpi()
{
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi < 96 ? 96 : dpi > 480 ? 480 : dpi;
}

// The window's fonts: "MS Sans Serif" 8 pt, 10 pt bold for the success
// message and 10 pt for the docked error message and hint, by the controls'
// creation order from identifier 100 on.
HFONT fontFor(int id, int dpi)
{
    const int index = id - 100;
    const int points = index == 9 || index == 10 || index == 12 ? 10 : 8;
    return CreateFontW(-MulDiv(points, dpi, 72), 0, 0, 0, index == 9 ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
}

void printText(HWND control, int dpi)
{
    wchar_t className[64] = {};
    GetClassNameW(control, className, 64);
    const std::wstring kind = className;
    // A port list's text is in the text field inside it.
    HWND holder = control;
    if (kind == L"ComboBox") {
        if (const HWND inner = FindWindowExW(control, nullptr, L"Edit", nullptr))
            holder = inner;
    }
    const std::wstring text = textOf(holder);
    const HFONT font = fontFor(GetDlgCtrlID(control), dpi);
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, font);
    RECT extent{0, 0, 0, 0};
    if (!text.empty())
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &extent, DT_CALCRECT | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    RECT room{};
    GetClientRect(holder, &room);
    long width = room.right - room.left;
    long first = 0;
    wchar_t holderClass[64] = {};
    GetClassNameW(holder, holderClass, 64);
    if (std::wstring(holderClass) == L"Edit") {
        DWORD_PTR margins = 0;
        SendMessageTimeoutW(holder, EM_GETMARGINS, 0, 0, SMTO_ABORTIFHUNG, 2000, &margins);
        width -= LOWORD(margins) + HIWORD(margins);
        DWORD_PTR shown = 0;
        SendMessageTimeoutW(holder, EM_GETFIRSTVISIBLELINE, 0, 0, SMTO_ABORTIFHUNG, 2000, &shown);
        first = static_cast<long>(shown);
    } else if (kind == L"Button") {
        // Inside the raised edge and the focus rectangle.
        width -= 2 * (GetSystemMetrics(SM_CXEDGE) + 1);
    }
    std::printf("%s %ld %ld %ld %ld %ld %s\n", utf8(kind).c_str(), extent.right - extent.left,
                extent.bottom - extent.top, width, room.bottom - room.top, first,
                describe(control).substr(kind.size() + 1).c_str());
}

// The port list's entries, and its open list when it is open: shown, height
// of its inside, height of a row, number of rows.
void printPortList(HWND window)
{
    HWND ports = nullptr;
    while ((ports = FindWindowExW(window, ports, L"ComboBox", nullptr)) != nullptr) {
        DWORD_PTR count = 0;
        DWORD_PTR chosen = 0;
        SendMessageTimeoutW(ports, CB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &count);
        SendMessageTimeoutW(ports, CB_GETCURSEL, 0, 0, SMTO_ABORTIFHUNG, 2000, &chosen);
        std::printf("entries %ld chosen %ld:", static_cast<long>(count),
                    static_cast<long>(static_cast<LRESULT>(chosen)));
        for (DWORD_PTR i = 0; i < count; ++i) {
            wchar_t entry[256] = {};
            SendMessageTimeoutW(ports, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry), SMTO_ABORTIFHUNG, 2000,
                                nullptr);
            std::printf(" %s", utf8(entry).c_str());
        }
        std::printf("\n");
    }
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    EnumThreadWindows(
        thread,
        [](HWND list, LPARAM) -> BOOL {
            wchar_t className[64] = {};
            GetClassNameW(list, className, 64);
            if (std::wstring(className) != L"ComboLBox")
                return TRUE;
            RECT inside{};
            GetClientRect(list, &inside);
            DWORD_PTR row = 0;
            DWORD_PTR rows = 0;
            SendMessageTimeoutW(list, LB_GETITEMHEIGHT, 0, 0, SMTO_ABORTIFHUNG, 2000, &row);
            SendMessageTimeoutW(list, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &rows);
            std::printf("open-list %d %ld %ld %ld\n", IsWindowVisible(list) ? 1 : 0, inside.bottom - inside.top,
                        static_cast<long>(row), static_cast<long>(rows));
            return TRUE;
        },
        0);
}

// The progress bar's range and position: "progress LOW HIGH POSITION".
void printProgress(HWND window)
{
    HWND bar = nullptr;
    while ((bar = FindWindowExW(window, bar, L"msctls_progress32", nullptr)) != nullptr) {
        DWORD_PTR low = 0;
        DWORD_PTR high = 0;
        DWORD_PTR position = 0;
        SendMessageTimeoutW(bar, PBM_GETRANGE, TRUE, 0, SMTO_ABORTIFHUNG, 2000, &low);
        SendMessageTimeoutW(bar, PBM_GETRANGE, FALSE, 0, SMTO_ABORTIFHUNG, 2000, &high);
        SendMessageTimeoutW(bar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 2000, &position);
        std::printf("progress %ld %ld %ld\n", static_cast<long>(static_cast<LRESULT>(low)),
                    static_cast<long>(static_cast<LRESULT>(high)), static_cast<long>(static_cast<LRESULT>(position)));
    }
}

// The ports the system's table names, in the key's own order.
void printSerialComm()
{
    std::printf("serialcomm");
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        for (DWORD index = 0;; ++index) {
            wchar_t name[256] = {};
            wchar_t data[256] = {};
            DWORD nameLength = 256;
            DWORD dataSize = sizeof data - sizeof(wchar_t);
            DWORD type = 0;
            if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize)
                != ERROR_SUCCESS)
                break;
            std::printf(" %s", utf8(data).c_str());
        }
        RegCloseKey(key);
    }
    std::printf("\n");
}

// Where a press minimises or closes the window: the middle of the title
// bar's minimise box and close box, found by asking the window what lies
// under each point of the title bar.
int printTitleBoxes(HWND window)
{
    RECT outer{};
    GetWindowRect(window, &outer);
    POINT client{0, 0};
    ClientToScreen(window, &client);
    const long y = (outer.top + client.y) / 2;
    struct Box {
        const char* name;
        LRESULT hit;
        long from = -1;
        long to = -1;
    };
    Box boxes[] = {{"minimise", HTMINBUTTON}, {"close", HTCLOSE}};
    for (long x = outer.left; x < outer.right; ++x) {
        DWORD_PTR hit = 0;
        SendMessageTimeoutW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, 2000, &hit);
        for (Box& box : boxes) {
            if (static_cast<LRESULT>(hit) == box.hit) {
                if (box.from < 0)
                    box.from = x;
                box.to = x;
            }
        }
    }
    for (const Box& box : boxes) {
        if (box.from < 0)
            return 1;
        std::printf("%s %ld %ld\n", box.name, (box.from + box.to) / 2, y);
    }
    return 0;
}

BOOL CALLBACK printChild(HWND child, LPARAM parent)
{
    const auto window = reinterpret_cast<HWND>(parent);
    if (GetParent(child) != window)
        return TRUE;
    if (withPlaces) {
        RECT place{};
        GetWindowRect(child, &place);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
        std::printf("%ld %ld %ld %ld ", place.left, place.top, place.right - place.left, place.bottom - place.top);
    }
    const bool visible = (GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) != 0;
    std::printf("%d %d %s\n", visible ? 1 : 0, IsWindowEnabled(child) ? 1 : 0, describe(child).c_str());
    return TRUE;
}

// Tells the window what the system tells it when it has been moved to a
// monitor of another DPI, with the rectangle suggested for it there. The
// rectangle is handed over in the window's own process.
int tellDpiChanged(HWND window, int dpi, RECT suggested)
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
    // The screen's own pixels, whatever the DPI.
    SetProcessDPIAware();
    const std::string mode = argc > 1 ? argv[1] : "";
    withPlaces = mode == "--places";
    const HWND window = FindWindowW(L"KorvantemisBootloader", nullptr);
    if (window == nullptr)
        return 1;
    if (mode == "--title-boxes")
        return printTitleBoxes(window);
    if (mode == "--dpi-changed" && argc == 7)
        return tellDpiChanged(window, std::atoi(argv[2]),
                              RECT{std::atol(argv[3]), std::atol(argv[4]), std::atol(argv[5]), std::atol(argv[6])});
    const int dpi = mode == "--texts" && argc > 2 ? std::atoi(argv[2]) : windowDpi();
    if (mode == "--texts") {
        for (int id = 100;; ++id) {
            const HWND control = GetDlgItem(window, id);
            if (control == nullptr)
                break;
            printText(control, dpi);
        }
        return 0;
    }
    POINT client{0, 0};
    ClientToScreen(window, &client);
    RECT outer{};
    GetWindowRect(window, &outer);
    std::printf("window %d %ld %ld %ldx%ld %s\n", IsWindowEnabled(window) ? 1 : 0, client.x, client.y,
                outer.right - outer.left, outer.bottom - outer.top, utf8(textOf(window)).c_str());
    RECT inside{};
    GetClientRect(window, &inside);
    std::printf("client %ldx%ld dpi %d shown %d minimised %d\n", inside.right - inside.left, inside.bottom - inside.top,
                dpi, IsWindowVisible(window) ? 1 : 0, IsIconic(window) ? 1 : 0);
    EnumChildWindows(window, printChild, reinterpret_cast<LPARAM>(window));
    printPortList(window);
    printProgress(window);
    printSerialComm();
    // The port list's text part is a control inside the combo box: the
    // focus is named by the window's own control that holds it.
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    HWND focus = nullptr;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &gui) != FALSE)
        focus = gui.hwndFocus;
    while (focus != nullptr && GetParent(focus) != window)
        focus = GetParent(focus);
    std::printf("focus %s\n", focus == nullptr ? "none" : describe(focus).c_str());
    return 0;
}
