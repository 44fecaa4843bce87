#include "serial/win32/Win32Error.h"

#include <windows.h>

#include "text/win32/WideText.h"

namespace korv {
namespace {

SerialError kindWhileOpening(unsigned long code)
{
    switch (code) {
    case ERROR_SUCCESS:
        return SerialError::None;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_NETPATH:
        return SerialError::NotFound;
    // Windows refuses a serial port that another program holds with "access
    // denied"; a port has no permissions of its own to refuse.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return SerialError::Busy;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
        return SerialError::NotATerminal;
    case ERROR_INVALID_PARAMETER:
        return SerialError::SettingsRefused;
    case ERROR_TIMEOUT:
    case WAIT_TIMEOUT:
    case ERROR_SEM_TIMEOUT:
        return SerialError::TimedOut;
    case ERROR_OPERATION_ABORTED:
        return SerialError::Cancelled;
    case ERROR_NOT_READY:
    case ERROR_BROKEN_PIPE:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_HANDLE_EOF:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
        return SerialError::Gone;
    default:
        return SerialError::Io;
    }
}

SerialError kindInUse(unsigned long code)
{
    switch (code) {
    // What an open port's calls fail with once its device has been removed:
    // the USB serial drivers give "the device does not recognise the
    // command", "access denied" (the device's removal pending), "not
    // connected", "no longer available", or end a pending read as aborted
    // (our own cancel() is told apart before the code is looked at); Wine
    // gives "broken pipe" on a read and "not ready" elsewhere. Whatever else
    // an open port's call fails with leaves the device in place.
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_OPERATION_ABORTED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BROKEN_PIPE:
    case ERROR_NOT_READY:
    case ERROR_GEN_FAILURE:
    case ERROR_HANDLE_EOF:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_HANDLE:
        return SerialError::Gone;
    default:
        return kindWhileOpening(code);
    }
}

// The system's words for code in UTF-8, without the line end it adds;
// English where the system has it, else in the system's own language.
std::string systemText(unsigned long code)
{
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    wchar_t wide[512];
    DWORD length = FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), wide,
                                  sizeof wide / sizeof wide[0], nullptr);
    if (length == 0)
        length = FormatMessageW(flags, nullptr, code, 0, wide, sizeof wide / sizeof wide[0], nullptr);
    while (length > 0
           && (wide[length - 1] == L' ' || wide[length - 1] == L'\r' || wide[length - 1] == L'\n'
               || wide[length - 1] == L'.'))
        --length;
    if (length == 0)
        return "Windows error " + std::to_string(code);
    return utf8FromWide(std::wstring_view(wide, length));
}

}  // namespace

SerialFailure failureFromWin32(unsigned long code, Win32Stage stage)
{
    if (code == ERROR_SUCCESS)
        return {};
    const SerialError kind = stage == Win32Stage::Opening ? kindWhileOpening(code) : kindInUse(code);
    return {kind, static_cast<long>(code), systemText(code)};
}

}  // namespace korv
