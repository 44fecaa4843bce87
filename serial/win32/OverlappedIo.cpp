#include "serial/win32/OverlappedIo.h"

#include "serial/win32/Win32Error.h"

namespace korv {

SerialFailure finishOverlapped(HANDLE handle, OVERLAPPED& op, HANDLE stop, DWORD timeout, DWORD& moved)
{
    const HANDLE waits[2] = {stop, op.hEvent};
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, timeout);
    SerialFailure early;
    if (woke == WAIT_OBJECT_0)
        early = SerialError::Cancelled;
    else if (woke == WAIT_TIMEOUT)
        early = SerialError::TimedOut;
    else if (woke != WAIT_OBJECT_0 + 1)
        early = failureFromWin32(GetLastError(), Win32Stage::InUse);
    if (early.failed())
        CancelIoEx(handle, &op);
    moved = 0;
    // A cancelled read still reports the bytes it had moved.
    const bool done = GetOverlappedResult(handle, &op, &moved, TRUE);
    if (early.failed())
        return early;
    return done ? SerialFailure() : failureFromWin32(GetLastError(), Win32Stage::InUse);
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
