#include "console/Console.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "console/TerminalText.h"
#include "text/Encodings.h"

namespace korv::console {
namespace {

DWORD g_errorMode = 0;  // standard error's console mode before, to give back at exit
bool g_errorTakesSequences = false;

// Older consoles refuse a write of more than about 64 kB at once.
constexpr std::size_t kLargestConsoleWrite = 8192;

// The start of a UTF-8 sequence the last write to a console ended with, one
// for standard output and one for standard error; the lines come from
// several threads.
std::mutex g_heldMutex;
std::string g_held[2];

void restoreErrorMode()
{
    SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), g_errorMode);
}

bool isConsole(DWORD stream)
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

bool dumbTerminalAskedFor()
{
    const char* term = std::getenv("TERM");
    return term != nullptr && std::strcmp(term, "dumb") == 0;
}

int writeBytes(std::FILE* out, std::string_view text)
{
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0)
        return errno != 0 ? errno : EIO;
    return 0;
}

// The console's characters are UTF-16: written as such, they do not pass
// through its code page, which may have no Cyrillic (437) or other
// characters at the same bytes (866).
int writeConsole(HANDLE console, std::string& held, std::string_view text)
{
    std::string whole = held;
    whole += text;
    const std::size_t length = wholeUtf8Length(whole);
    held = whole.substr(length);
    whole.resize(length);
    std::wstring units;
    for (const char16_t unit : utf8ToUtf16(whole)) {
        // A line ends as the C runtime's text mode ends it, so that a console
        // told not to return at a bare line feed still starts the next line at its left.
        if (unit == u'\n')
            units.push_back(L'\r');
        units.push_back(static_cast<wchar_t>(unit));
    }
    std::size_t done = 0;
    while (done < units.size()) {
        std::size_t count = std::min(units.size() - done, kLargestConsoleWrite);
        // A surrogate pair is not cut between two writes.
        if (done + count < units.size() && IS_HIGH_SURROGATE(units[done + count - 1]))
            --count;
        DWORD written = 0;
        if (!WriteConsoleW(console, units.data() + done, static_cast<DWORD>(count), &written, nullptr) || written == 0)
            return EIO;
        done += written;
    }
    return 0;
}

}  // namespace

bool prepareStandardStreams()
{
    // Lines are redrawn in place with a terminal's control sequences, which
    // the console takes once asked to, from Windows 10 on. Windows 7 and 8
    // refuse, and so do consoles of Windows 10 where the old console is
    // chosen: there the progress is redrawn with a carriage return alone.
    DWORD mode = 0;
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (GetConsoleMode(error, &mode) && !dumbTerminalAskedFor()) {
        if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
            g_errorTakesSequences = true;
        } else if (SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
            g_errorTakesSequences = true;
            g_errorMode = mode;
            std::atexit(restoreErrorMode);  // NOLINT(cert-err33-c): at worst the console keeps the mode
        }
    }
    // The serial port is opened as a handle of its own, never as a C
    // descriptor: a missing standard stream cannot be taken over by it.
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    return output != nullptr && output != INVALID_HANDLE_VALUE;
}

int writeText(std::FILE* out, std::string_view text)
{
    const DWORD stream = out == stdout ? STD_OUTPUT_HANDLE : out == stderr ? STD_ERROR_HANDLE : 0;
    DWORD mode = 0;
    const HANDLE console = stream != 0 ? GetStdHandle(stream) : nullptr;
    if (console == nullptr || !GetConsoleMode(console, &mode))
        return writeBytes(out, text);
    const std::lock_guard lock(g_heldMutex);
    return writeConsole(console, g_held[out == stdout ? 0 : 1], text);
}

bool terminalTakesUtf8()
{
    // A console is given every character as its own (writeText), and files
    // and pipes take UTF-8.
    return true;
}

Redraw errorRedraw()
{
    if (!isConsole(STD_ERROR_HANDLE))
        return Redraw::None;
    return g_errorTakesSequences ? Redraw::ControlSequences : Redraw::CarriageReturn;
}

int terminalColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace korv::console
