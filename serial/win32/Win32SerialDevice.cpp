#include "serial/SerialDevice.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <windows.h>

#include "serial/win32/OverlappedIo.h"
#include "serial/win32/Win32Error.h"
#include "serial/win32/Win32SerialDevice.h"
#include "text/win32/WideText.h"

namespace korv {
namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kInputQueueSize = 4096;
constexpr DWORD kOutputQueueSize = 4096;

std::wstring widePath(const std::string& path)
{
    // A port's path is ASCII ("\\.\COM7"); one given with --device may
    // name a folder in any language.
    return wideFromUtf8(path);
}

// Whether handle is a working serial port, not a file, a console or a
// device name that stands for nothing (such a name opens, but no port call
// then works).
SerialFailure checkSerialPort(HANDLE handle)
{
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_UNKNOWN)
        return {SerialError::NotFound, 0, "the name stands for no device"};
    if (type != FILE_TYPE_CHAR)
        return {SerialError::NotATerminal, 0, "not a character device"};
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (GetCommState(handle, &dcb))
        return {};
    SerialFailure failure = failureFromWin32(GetLastError(), Win32Stage::Opening);
    failure.kind = SerialError::NotATerminal;
    return failure;
}

SerialFailure lastFailure()
{
    return failureFromWin32(GetLastError(), Win32Stage::InUse);
}

LineReadBack readBackOf(const DCB& dcb)
{
    LineReadBack line;
    line.bitRate = dcb.BaudRate;
    line.dataBits = dcb.ByteSize;
    constexpr char kParities[] = {'N', 'O', 'E', 'M', 'S'};
    line.parity = dcb.Parity < sizeof kParities ? kParities[dcb.Parity] : '?';
    line.stopBits = dcb.StopBits == ONESTOPBIT ? "1" : dcb.StopBits == ONE5STOPBITS ? "1.5" : "2";
    line.hardwareFlow = dcb.fOutxCtsFlow || dcb.fOutxDsrFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE
        || dcb.fDtrControl == DTR_CONTROL_HANDSHAKE;
    line.softwareFlow = dcb.fOutX || dcb.fInX;
    line.dtr = dcb.fDtrControl != DTR_CONTROL_DISABLE;
    line.rts = dcb.fRtsControl != RTS_CONTROL_DISABLE;
    return line;
}

class Win32SerialDevice final : public SerialDevice {
public:
    Win32SerialDevice(HANDLE handle, HANDLE stop, HANDLE readDone, HANDLE bulkDone, HANDLE writeDone,
                      CommStatusQuery query)
        : handle_(handle),
          stop_(stop),
          bulkDone_(bulkDone),
          writeDone_(writeDone),
          query_(std::move(query))
    {
        waitRead_.hEvent = readDone;
    }

    ~Win32SerialDevice() override
    {
        if (readPending_) {
            CancelIoEx(handle_, &waitRead_);
            DWORD moved = 0;
            GetOverlappedResult(handle_, &waitRead_, &moved, TRUE);
        }
        CloseHandle(handle_);
        CloseHandle(stop_);
        CloseHandle(waitRead_.hEvent);
        CloseHandle(bulkDone_);
        CloseHandle(writeDone_);
    }

    SerialFailure configure(const LineSettings& settings) override
    {
        // Asked for, not required: a driver may keep queues of its own size.
        SetupComm(handle_, kInputQueueSize, kOutputQueueSize);

        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(handle_, &dcb))
            return lastFailure();
        dcb.BaudRate = settings.bitRate;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        // DTR and RTS off for as long as the port is open.
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fTXContinueOnXoff = TRUE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        // Faulty bytes are delivered as received, and a line error stops no I/O.
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        if (!SetCommState(handle_, &dcb))
            return lastFailure();

        DCB back{};
        back.DCBlength = sizeof back;
        if (!GetCommState(handle_, &back))
            return lastFailure();
        readBack_ = readBackOf(back);
        if (back.ByteSize != 8 || back.Parity != NOPARITY || back.StopBits != ONESTOPBIT
            || !bitRateAccepted(static_cast<unsigned>(back.BaudRate), settings.bitRate) || back.fOutxCtsFlow
            || back.fOutX || back.fInX)
            return {SerialError::SettingsRefused, 0, "the line reads back as " + describe(*readBack_)};

        // No time-outs at all: a read waits until it has every byte it asked
        // for, which is what the reader's one-byte wait needs; the read of
        // the bytes waiting after it bounds its own wait. Wine's reads with
        // "return at once" time-outs wait for a first byte all the same.
        COMMTIMEOUTS timeouts{};
        if (!SetCommTimeouts(handle_, &timeouts))
            return lastFailure();
        return {};
    }

    std::optional<LineReadBack> lineReadBack() const override { return readBack_; }

    SerialFailure discardQueues() override { return purge(PURGE_RXCLEAR | PURGE_TXCLEAR); }
    SerialFailure discardInput() override { return purge(PURGE_RXCLEAR); }

    Wake waitForInput() override
    {
        // A one-byte read waits without polling; waiting for a comm event
        // instead polls on some drivers. The byte read is held for readWaiting().
        const HANDLE waits[2] = {stop_, waitRead_.hEvent};
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0)
                    return Wake::Stopped;
                // Once gone, for good: a gone device refuses every read at
                // once, and trying again would only spin.
                if (gone_.failed())
                    return Wake::Gone;
                if (!held_.empty())
                    return Wake::Input;
                if (!readPending_ && !startWaitRead())
                    return Wake::Gone;
            }
            const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            if (woke == WAIT_OBJECT_0)
                return Wake::Stopped;
            if (woke != WAIT_OBJECT_0 + 1) {
                gone_ = lastFailure();
                return Wake::Gone;
            }
            std::lock_guard lock(mutex_);
            // discardInput() may have taken the byte meanwhile: then read again.
            if (readPending_ && !collectWaitRead())
                return WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0 ? Wake::Stopped : Wake::Gone;
        }
    }

    std::optional<std::string> readWaiting() override
    {
        std::lock_guard lock(mutex_);
        std::string text;
        text.swap(held_);
        DWORD errors = 0;
        COMSTAT status{};
        if (!query_(handle_, &errors, &status)) {
            // Only a device that has gone ends the reader, and the byte the
            // wait took is handed on first (the next wait then says gone).
            // Any other failure is this wake-up's alone: the bytes behind
            // the one taken are read at the next wake-ups, each of which
            // takes a byte, so a query that keeps failing slows the reader
            // to a byte a wake-up and never spins it.
            SerialFailure failure = lastFailure();
            if (failure == SerialError::Gone) {
                gone_ = std::move(failure);
                if (text.empty())
                    return std::nullopt;
            }
            return text;
        }
        if (status.cbInQue == 0 || readPending_)
            return text;
        const std::size_t old = text.size();
        // A count beyond the queue asked for is read in parts, one per wait.
        const DWORD asked = std::min<DWORD>(status.cbInQue, kInputQueueSize);
        text.resize(old + asked);
        // The time-outs let the one-byte wait wait for ever, so this read
        // too would wait for every byte asked for: it is bounded instead.
        // Bytes the count promised but that have not come are read after
        // the next wait.
        text.resize(old + readArrived(handle_, text.data() + old, asked, bulkDone_, stop_, query_));
        return text;
    }

    SerialFailure whyGone() const override { return gone_; }

    SerialFailure write(std::string_view bytes, std::chrono::milliseconds timeout) override
    {
        const Clock::time_point deadline = Clock::now() + timeout;
        while (!bytes.empty()) {
            // A write that ends at once does not look at the stop event:
            // after a cancel, nothing more is handed to the port.
            if (cancelled_.load())
                return SerialError::Cancelled;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return SerialError::TimedOut;
            OVERLAPPED op{};
            op.hEvent = writeDone_;
            const DWORD size = bytes.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(bytes.size());
            DWORD moved = 0;
            // A write that ends at once, as one into a queue with room does,
            // is not waited for: each wait costs a trip through the system.
            if (WriteFile(handle_, bytes.data(), size, nullptr, &op)) {
                GetOverlappedResult(handle_, &op, &moved, FALSE);
            } else {
                if (GetLastError() != ERROR_IO_PENDING)
                    return lastFailure();
                SerialFailure error = finishOverlapped(handle_, op, stop_, static_cast<DWORD>(left.count()), moved);
                if (error.failed())
                    return error;
            }
            bytes.remove_prefix(moved);
        }
        return {};
    }

    SerialFailure drain(std::chrono::milliseconds timeout) override
    {
        // FlushFileBuffers() can be neither bounded nor cancelled: watch the
        // queue instead, and leave it only the transmitter's own few bytes.
        constexpr DWORD kQueueCheckMs = 1;
        const Clock::time_point deadline = Clock::now() + timeout;
        for (;;) {
            DWORD errors = 0;
            COMSTAT status{};
            if (!ClearCommError(handle_, &errors, &status))
                return lastFailure();
            if (status.cbOutQue == 0)
                break;
            if (Clock::now() >= deadline)
                return SerialError::TimedOut;
            if (WaitForSingleObject(stop_, kQueueCheckMs) == WAIT_OBJECT_0)
                return SerialError::Cancelled;
        }
        return FlushFileBuffers(handle_) ? SerialFailure() : lastFailure();
    }

    void cancel() override
    {
        // Never reset: once raised, the event stays for every later wait.
        cancelled_.store(true);
        SetEvent(stop_);
    }

private:
    // With mutex_ held.
    bool startWaitRead()
    {
        waitRead_.Internal = waitRead_.InternalHigh = 0;
        waitRead_.Offset = waitRead_.OffsetHigh = 0;
        ResetEvent(waitRead_.hEvent);
        if (ReadFile(handle_, &waitByte_, 1, nullptr, &waitRead_) || GetLastError() == ERROR_IO_PENDING) {
            readPending_ = true;
            return true;
        }
        // A gone device refuses every read at once: trying again would spin.
        gone_ = lastFailure();
        return false;
    }

    // With mutex_ held and the read ended. False when it failed or brought
    // nothing, which a read without time-outs does only on a device that no
    // longer answers.
    bool collectWaitRead()
    {
        DWORD moved = 0;
        const bool done = GetOverlappedResult(handle_, &waitRead_, &moved, FALSE);
        readPending_ = false;
        if (!done) {
            gone_ = lastFailure();
            return false;
        }
        if (moved != 1) {
            gone_ = {SerialError::Gone, 0, "a read without time-outs ended with nothing (end of file)"};
            return false;
        }
        held_.push_back(waitByte_);
        return true;
    }

    SerialFailure purge(DWORD what)
    {
        std::lock_guard lock(mutex_);
        held_.clear();
        // A purge does not end a pending read everywhere: a byte it has
        // already taken is dropped here.
        if (readPending_ && HasOverlappedIoCompleted(&waitRead_)) {
            collectWaitRead();
            held_.clear();
        }
        return PurgeComm(handle_, what) ? SerialFailure() : lastFailure();
    }

    const HANDLE handle_;
    const HANDLE stop_;                   // manual-reset event raised by cancel()
    std::atomic<bool> cancelled_{false};  // raised with stop_, read without a system call
    const HANDLE bulkDone_;               // for readWaiting()'s reads
    const HANDLE writeDone_;              // for write()
    const CommStatusQuery query_;         // ClearCommError(), unless a test stands in for it
    std::mutex mutex_;                    // held_ and the one-byte read, shared by the reader and the purges
    OVERLAPPED waitRead_{};
    char waitByte_ = 0;
    bool readPending_ = false;
    std::string held_;
    std::optional<LineReadBack> readBack_;
    SerialFailure gone_;  // under mutex_ or on the reader thread
};

// Opens path for exclusive use (no sharing). Returns the handle, or
// INVALID_HANDLE_VALUE with error set.
HANDLE openExclusive(const std::string& path, DWORD flags, SerialFailure& error)
{
    const HANDLE handle
        = CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = failureFromWin32(GetLastError(), Win32Stage::Opening);
        return handle;
    }
    error = checkSerialPort(handle);
    if (error.failed()) {
        CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

}  // namespace

OpenedDevice openSerialDevice(const std::string& path)
{
    return openSerialDevice(path, ClearCommError);
}

OpenedDevice openSerialDevice(const std::string& path, CommStatusQuery query)
{
    SerialFailure error;
    const HANDLE handle = openExclusive(path, FILE_FLAG_OVERLAPPED, error);
    if (handle == INVALID_HANDLE_VALUE)
        return {nullptr, error};
    HANDLE events[4] = {};
    for (HANDLE& event : events) {
        event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (event == nullptr) {
            error = failureFromWin32(GetLastError(), Win32Stage::Opening);
            for (HANDLE made : events) {
                if (made != nullptr)
                    CloseHandle(made);
            }
            CloseHandle(handle);
            return {nullptr, error};
        }
    }
    return {std::make_unique<Win32SerialDevice>(handle, events[0], events[1], events[2], events[3], std::move(query)),
            {}};
}

SerialError probeSerialDevice(const std::string& path)
{
    SerialFailure error;
    const HANDLE handle = openExclusive(path, 0, error);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return error.kind;
}

void raiseThisThreadPriority()
{
    // Within the process's priority class; refused, the reader carries on
    // at the normal priority.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
}

}  // namespace korv
