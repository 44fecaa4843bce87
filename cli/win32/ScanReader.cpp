#include "cli/ScanReader.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <windows.h>

#include "text/Encodings.h"

namespace korv::cli {
namespace {

// How long a reader stuck in a read that cannot be cancelled is waited
// for at the end; the program then leaves it behind.
constexpr DWORD kStopGraceMs = 2000;

using CancelSynchronousIoCall = BOOL(WINAPI*)(HANDLE);

// Newer than the oldest Windows the program runs on: looked up, not imported.
CancelSynchronousIoCall cancelSynchronousIo()
{
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel == nullptr ? nullptr
                             : reinterpret_cast<CancelSynchronousIoCall>(
                                 reinterpret_cast<void*>(GetProcAddress(kernel, "CancelSynchronousIo")));
}

bool wholeUtf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = utf8SequenceLength(bytes.substr(i));
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// A line of bytes from a pipe or a file: UTF-8 when it is that, else
// characters of the console's code page, or of the system's without a console.
std::string lineAsUtf8(const std::string& bytes)
{
    if (wholeUtf8(bytes))
        return bytes;
    UINT codePage = GetConsoleCP();
    if (codePage == 0)
        codePage = GetACP();
    const int units = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (units <= 0)
        return bytes;
    std::u16string wide(static_cast<std::size_t>(units), u'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                        reinterpret_cast<wchar_t*>(wide.data()), units);
    return utf16ToUtf8(wide);
}

}  // namespace

// Shared with the reading thread, which may outlive the reader when its
// read cannot be cancelled.
struct ScanReader::Impl {
    InputLines::Take onLine;
    OnEnd onEnd;
    HANDLE input = nullptr;
    std::optional<DWORD> consoleMode;  // the console's input mode to put back
    HANDLE thread = nullptr;           // the reading thread's own handle, for cancelling its read
    HANDLE finished = nullptr;         // raised when the reading thread is done
    std::mutex mutex;                  // held while onLine or onEnd runs
    bool stopped = false;              // under mutex: they are not called any more
    std::atomic<bool> stopping{false};

    void line(InputLine line)
    {
        std::lock_guard lock(mutex);
        if (!stopped)
            onLine(std::move(line));
    }
    void end(int error)
    {
        std::lock_guard lock(mutex);
        if (!stopped)
            onEnd(error);
    }

    // A console keeps characters: they are read as such, whatever its code page.
    int readConsole()
    {
        InputLines lines;
        const InputLines::Take take = [this](InputLine l) { line(std::move(l)); };
        wchar_t buffer[1024];
        std::u16string pending;  // a surrogate pair's first half, waiting for its second
        while (!stopping) {
            DWORD got = 0;
            if (!ReadConsoleW(input, buffer, 1024, &got, nullptr))
                return stopping ? 0 : static_cast<int>(GetLastError());
            if (stopping)
                return 0;
            if (got == 0)
                break;
            pending.append(reinterpret_cast<const char16_t*>(buffer), got);
            std::size_t whole = pending.size();
            if (whole > 0 && pending[whole - 1] >= 0xD800 && pending[whole - 1] <= 0xDBFF)
                --whole;
            // Ctrl-Z at the start of a line is the console's end of input.
            const std::u16string_view text(pending.data(), whole);
            const std::size_t endMark = text.find(u'\x1A');
            lines.add(utf16ToUtf8(text.substr(0, endMark)), take);
            if (endMark != std::u16string_view::npos)
                break;
            pending.erase(0, whole);
        }
        lines.end(take);
        return 0;
    }

    int readBytes()
    {
        InputLines lines;
        const InputLines::Take take = [this](InputLine l) {
            l.text = lineAsUtf8(l.text);
            line(std::move(l));
        };
        char buffer[4096];
        while (!stopping) {
            DWORD got = 0;
            if (!ReadFile(input, buffer, sizeof buffer, &got, nullptr)) {
                const DWORD error = GetLastError();
                if (stopping)
                    return 0;
                if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF)
                    return static_cast<int>(error);
                break;
            }
            if (stopping)
                return 0;
            if (got == 0)
                break;
            lines.add({buffer, got}, take);
        }
        lines.end(take);
        return 0;
    }

    void run()
    {
        DWORD mode = 0;
        const int error = GetConsoleMode(input, &mode) ? readConsole() : readBytes();
        if (!stopping)
            end(error);
    }
};

ScanReader::ScanReader(InputLines::Take onLine, OnEnd onEnd, bool echo) : impl_(std::make_unique<Impl>())
{
    impl_->onLine = std::move(onLine);
    impl_->onEnd = std::move(onEnd);
    impl_->input = GetStdHandle(STD_INPUT_HANDLE);
    impl_->finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (impl_->input == nullptr || impl_->input == INVALID_HANDLE_VALUE || impl_->finished == nullptr) {
        impl_->onEnd(impl_->finished == nullptr ? static_cast<int>(GetLastError()) : 0);
        return;
    }
    DWORD mode = 0;
    if (!echo && GetConsoleMode(impl_->input, &mode) && (mode & ENABLE_ECHO_INPUT) != 0
        && SetConsoleMode(impl_->input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)))
        impl_->consoleMode = mode;
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    try {
        std::thread([impl = impl_.get(), ready] {
            DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &impl->thread, 0, FALSE,
                            DUPLICATE_SAME_ACCESS);
            SetEvent(ready);
            impl->run();
            SetEvent(impl->finished);
        }).detach();
    } catch (const std::system_error&) {
        CloseHandle(ready);
        impl_->onEnd(ERROR_NOT_ENOUGH_MEMORY);
        return;
    }
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
}

ScanReader::~ScanReader()
{
    if (impl_->finished == nullptr)
        return;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopped = true;
    }
    impl_->stopping = true;
    if (impl_->consoleMode)
        SetConsoleMode(impl_->input, *impl_->consoleMode);
    // A read that began just after a cancel would not see it: it is
    // cancelled again until the thread is done.
    const auto cancel = cancelSynchronousIo();
    const ULONGLONG until = GetTickCount64() + kStopGraceMs;
    while (WaitForSingleObject(impl_->finished, 50) != WAIT_OBJECT_0 && GetTickCount64() < until) {
        if (cancel != nullptr && impl_->thread != nullptr)
            cancel(impl_->thread);
    }
    if (WaitForSingleObject(impl_->finished, 0) != WAIT_OBJECT_0) {
        // The read goes on until the program ends: what it reads with stays.
        impl_.release();
        return;
    }
    if (impl_->thread != nullptr)
        CloseHandle(impl_->thread);
    CloseHandle(impl_->finished);
}

}  // namespace korv::cli
