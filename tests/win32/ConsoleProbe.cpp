// Runs a program on this console with the console's output code page set as
// given, then reads back what the console shows of its output, character by
// character, from the screen buffer:
//
//   korvantemis-console-probe CODEPAGE SAVED PROGRAM [ARGUMENTS...]
//
// SAVED gets, in UTF-8, "exit N" (the program's exit status), "code page N"
// (the console's output code page after the program), then each screen line
// the program wrote, without its trailing blanks. The screen is made wide
// enough first that no line of the program's wraps. Exits 0 once SAVED is
// written, 1 with a message on standard error otherwise.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// Wider than the longest line any check expects.
constexpr SHORT kScreenColumns = 512;
constexpr DWORD kLongestRunMs = 120000;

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

int failure(const char* what)
{
    std::fprintf(stderr, "korvantemis-console-probe: %s (error %lu)\n", what, GetLastError());
    return 1;
}

// The arguments from the first one given, quoted as a command line.
std::wstring commandLine(wchar_t** args, int count)
{
    std::wstring line;
    for (int i = 0; i < count; ++i) {
        const std::wstring arg = args[i];
        if (!line.empty())
            line += L' ';
        line += arg.find_first_of(L" \t") == std::wstring::npos ? arg : L'"' + arg + L'"';
    }
    return line;
}

}  // namespace

int main()
{
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (args == nullptr || count < 4) {
        std::fprintf(stderr, "usage: korvantemis-console-probe CODEPAGE SAVED PROGRAM [ARGUMENTS...]\n");
        return 1;
    }
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE)
        return failure("no console");
    const auto codePage = static_cast<UINT>(std::wcstoul(args[1], nullptr, 10));
    if (!SetConsoleOutputCP(codePage))
        return failure("the code page is refused");

    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen, &info))
        return failure("cannot read the screen's size");
    if (info.dwSize.X < kScreenColumns && !SetConsoleScreenBufferSize(screen, {kScreenColumns, info.dwSize.Y}))
        return failure("cannot widen the screen");
    // The program's output starts on a line of its own, at the screen's top,
    // so that it does not scroll away.
    std::wstring blank(static_cast<std::size_t>(kScreenColumns), L' ');
    DWORD done = 0;
    for (SHORT row = 0; row < info.dwSize.Y; ++row)
        WriteConsoleOutputCharacterW(screen, blank.data(), kScreenColumns, {0, row}, &done);
    if (!SetConsoleCursorPosition(screen, {0, 0}))
        return failure("cannot move the cursor");

    std::wstring command = commandLine(args + 3, count - 3);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return failure("cannot start the program");
    if (WaitForSingleObject(process.hProcess, kLongestRunMs) != WAIT_OBJECT_0)
        return failure("the program did not end");
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);

    if (!GetConsoleScreenBufferInfo(screen, &info))
        return failure("cannot read where the output ended");
    std::string saved = "exit " + std::to_string(status) + "\ncode page " + std::to_string(GetConsoleOutputCP()) + "\n";
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        DWORD read = 0;
        if (!ReadConsoleOutputCharacterW(screen, row.data(), info.dwSize.X, {0, y}, &read))
            return failure("cannot read the screen");
        std::wstring line = row.substr(0, read);
        line.erase(line.find_last_not_of(L' ') + 1);
        saved += utf8(line) + "\n";
    }
    std::FILE* file = _wfopen(args[2], L"wb");
    if (file == nullptr)
        return failure("cannot open the file for the screen");
    const bool written = std::fwrite(saved.data(), 1, saved.size(), file) == saved.size();
    return std::fclose(file) == 0 && written ? 0 : failure("cannot write the screen");
}
