#include "serial/win32/OverlappedIo.h"

#include <algorithm>

#include "serial/win32/Win32Error.h"

namespace korv {
namespace {

// One overlapped read of up to size bytes into buffer: how it ended, and in
// moved the bytes it brought, never more than it asked for.
SerialError readOnce(HANDLE port, char* buffer, DWORD size, HANDLE done, HANDLE stop, DWORD limitMs, DWORD& moved)
{
    OVERLAPPED op{};
    op.hEvent = done;
    moved = 0;
    SerialError end = SerialError::None;
    if (ReadFile(port, buffer, size, nullptr, &op))
        GetOverlappedResult(port, &op, &moved, FALSE);
    else if (GetLastError() == ERROR_IO_PENDING)
        end = finishOverlapped(port, op, stop, limitMs, moved).kind;
    else
        end = failureFromWin32(GetLastError(), Win32Stage::InUse).kind;
    // The count is the driver's word for a read it may have had to give up;
    // beyond the buffer it would hand on bytes nobody wrote.
    moved = std::min(moved, size);
    return end;
}

}  // namespace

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

DWORD readArrived(HANDLE port, char* buffer, DWORD size, HANDLE done, HANDLE stop, const CommStatusQuery& query,
                  DWORD limitMs)
{
    DWORD got = 0;
    if (readOnce(port, buffer, size, done, stop, limitMs, got) != SerialError::TimedOut || got == size)
        return got;
    // Cut short, the read has ended; what the driver took in after the cut
    // (or, on a driver that fills a read only from what it held when the
    // read began, while it was held) waits in its queue with no read for it,
    // and would reach the program only after another wake-up. Asked for
    // now, it goes with these bytes. Once only: a driver whose count still
    // runs ahead of its bytes costs at most a second limit.
    DWORD errors = 0;
    COMSTAT status{};
    if (!query(port, &errors, &status) || status.cbInQue == 0)
        return got;
    DWORD more = 0;
    readOnce(port, buffer + got, std::min<DWORD>(status.cbInQue, size - got), done, stop, limitMs, more);
    return got + more;
}

}  // namespace korv
