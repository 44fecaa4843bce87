#pragma once

#include <functional>
#include <windows.h>

#include "serial/SerialDevice.h"

namespace korv {

// Asks the driver for the line's status and its queues' counts, as
// ClearCommError() does (which also clears a pending line error). Tests put
// a stand-in in its place, to make it fail as a real port does not on
// request, or to act at the moment it is asked.
using CommStatusQuery = std::function<BOOL(HANDLE port, DWORD* errors, COMSTAT* status)>;

// Waits for an overlapped operation on handle to end, or for stop to be
// raised, or for timeout; an operation not ended in time is cancelled and
// waited for, since its OVERLAPPED must outlive it. Returns the error of the
// operation (None when it succeeded) and the bytes it moved, also those of
// an operation cut short.
SerialFailure finishOverlapped(HANDLE handle, OVERLAPPED& op, HANDLE stop, DWORD timeout, DWORD& moved);

// How long a read of bytes the port counts as received may take. They are
// in the driver's queue already, so the read ends at once, unless the
// driver counts bytes it cannot hand over yet.
inline constexpr DWORD kArrivedReadLimitMs = 100;

// Reads up to size bytes that the port has received, with done as the
// read's event, and returns how many it got, never more than size. A read
// the driver holds for bytes that have not come is ended after limitMs (or
// when stop is raised) with what it got by then; the queue is then asked
// again (with query) and what came meanwhile read too, in a read bounded
// the same way. The rest stays in the port for a later read.
DWORD readArrived(HANDLE port, char* buffer, DWORD size, HANDLE done, HANDLE stop, const CommStatusQuery& query,
                  DWORD limitMs = kArrivedReadLimitMs);

}  // namespace korv
