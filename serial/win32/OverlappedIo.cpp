#include "serial/win32/OverlappedIo.h"

#include "serial/win32/Win32Error.h"

namespace korv {

SerialError finishOverlapped(HANDLE handle, OVERLAPPED& op, HANDLE stop, DWORD timeout, DWORD& moved)
{
    const HANDLE waits[2] = {stop, op.hEvent};
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, timeout);
    SerialError early = SerialError::None;
    if (woke == WAIT_OBJECT_0)
        early = SerialError::Cancelled;
    else if (woke == WAIT_TIMEOUT)
        early = SerialError::TimedOut;
    else if (woke != WAIT_OBJECT_0 + 1)
        early = errorFromWin32(GetLastError());
    if (early != SerialError::None)
        CancelIoEx(handle, &op);
    moved = 0;
    // A cancelled read still reports the bytes it had moved.
    const bool done = GetOverlappedResult(handle, &op, &moved, TRUE);
    if (early != SerialError::None)
        return early;
    return done ? SerialError::None : errorFromWin32(GetLastError());
}

DWORD readArrived(HANDLE port, char* buffer, DWORD size, HANDLE done, HANDLE stop, DWORD limitMs)
{
    OVERLAPPED op{};
    op.hEvent = done;
    DWORD moved = 0;
    if (ReadFile(port, buffer, size, nullptr, &op))
        GetOverlappedResult(port, &op, &moved, FALSE);
    else if (GetLastError() == ERROR_IO_PENDING)
        finishOverlapped(port, op, stop, limitMs, moved);
    return moved;
}

} // namespace korv
