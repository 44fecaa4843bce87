// The Windows serial device against a real COM port: under Wine, a COM port
// mapped to the emulator's pseudo-terminal. scripts/test-windows runs it
// with the emulator answering on KORVANTEMIS_TEST_PORT ("\\.\COM7") and
// KORVANTEMIS_TEST_MISSING_PORT naming a port whose device does not exist.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

#include <windows.h>

#include "serial/SerialDevice.h"
#include "serial/win32/OverlappedIo.h"
#include "serial/win32/Win32SerialDevice.h"
#include "support/DeviceLine.h"
#include "support/Watchdog.h"

namespace korv {
namespace {

using namespace std::chrono_literals;

std::string fromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

const std::string kIdentity = "KORVANTEMIS KV-12 8.6";

// The device, asking query in place of ClearCommError() when one is given.
std::unique_ptr<SerialDevice> openConfigured(CommStatusQuery query = nullptr)
{
    const std::string port = fromEnvironment("KORVANTEMIS_TEST_PORT");
    if (port.empty()) {
        ADD_FAILURE() << "KORVANTEMIS_TEST_PORT names no port";
        return nullptr;
    }
    OpenedDevice opened = query ? openSerialDevice(port, std::move(query)) : openSerialDevice(port);
    EXPECT_EQ(opened.error, SerialError::None) << port;
    if (!opened.device)
        return nullptr;
    // The rate read back may differ a little from 38462 (38400 under Wine).
    EXPECT_EQ(opened.device->configure(test::kDeviceLine), SerialError::None);
    return std::move(opened.device);
}

// Reads until text holds want, or the device stops giving input.
std::string readUntil(SerialDevice& device, const std::string& want)
{
    std::string text;
    while (text.find(want) == std::string::npos) {
        if (device.waitForInput() != SerialDevice::Wake::Input)
            break;
        const std::optional<std::string> got = device.readWaiting();
        if (!got)
            break;
        text += *got;
    }
    return text;
}

TEST(Win32SerialDevice, AsksTheDeviceAndReadsItsWholeReply)
{
    test::Watchdog watchdog(60s);
    const std::unique_ptr<SerialDevice> device = openConfigured();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->discardQueues(), SerialError::None);
    ASSERT_EQ(device->write("VERS", 2s), SerialError::None);
    EXPECT_NE(readUntil(*device, "KORVANTEMIS").find("KORVANTEMIS"), std::string::npos);
    EXPECT_EQ(device->drain(2s), SerialError::None);
}

TEST(Win32SerialDevice, DiscardedInputIsNotReadLater)
{
    test::Watchdog watchdog(60s);
    const std::unique_ptr<SerialDevice> device = openConfigured();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->write("VERS", 2s), SerialError::None);
    // The first byte of the reply is taken by the reader's wait already.
    ASSERT_EQ(device->waitForInput(), SerialDevice::Wake::Input);
    std::this_thread::sleep_for(500ms);  // the rest of the reply arrives
    ASSERT_EQ(device->discardInput(), SerialError::None);
    const std::optional<std::string> left = device->readWaiting();
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(*left, "");
}

TEST(Win32SerialDevice, CancelEndsAPendingWaitAndEveryLaterOne)
{
    test::Watchdog watchdog(60s);
    const std::unique_ptr<SerialDevice> device = openConfigured();
    ASSERT_NE(device, nullptr);
    SerialDevice::Wake woke = SerialDevice::Wake::Input;
    std::thread reader([&] { woke = device->waitForInput(); });
    std::this_thread::sleep_for(300ms);  // the reader is waiting on the silent line
    device->cancel();
    reader.join();
    EXPECT_EQ(woke, SerialDevice::Wake::Stopped);
    EXPECT_EQ(device->waitForInput(), SerialDevice::Wake::Stopped);
    EXPECT_EQ(device->write("V", 2s), SerialError::Cancelled);
}

// Run with an emulator that hangs up once the first block has arrived.
TEST(Win32SerialDevice, AGoneDeviceEndsTheWait)
{
    test::Watchdog watchdog(60s);
    const std::unique_ptr<SerialDevice> device = openConfigured();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->write("VERS", 2s), SerialError::None);
    ASSERT_NE(readUntil(*device, "KORVANTEMIS").find("KORVANTEMIS"), std::string::npos);
    ASSERT_EQ(device->write(std::string(256, '\x5A'), 2s), SerialError::None);
    // Whatever the device still said before it went, the wait then ends.
    SerialDevice::Wake woke = SerialDevice::Wake::Input;
    while (woke == SerialDevice::Wake::Input) {
        woke = device->waitForInput();
        if (woke == SerialDevice::Wake::Input)
            device->readWaiting();
    }
    EXPECT_EQ(woke, SerialDevice::Wake::Gone);
    EXPECT_EQ(device->waitForInput(), SerialDevice::Wake::Gone);
    // With what the system said when it refused the read.
    const SerialFailure why = device->whyGone();
    EXPECT_EQ(why.kind, SerialError::Gone);
    EXPECT_NE(why.code, 0);
    EXPECT_FALSE(why.text.empty());
}

// Run with an emulator that hangs up once the first block has arrived. The
// wait has taken the reply's first byte when the device goes: the byte is
// handed on, and the failed query of the line that follows ends the reader
// with what the system said then (Wine: error 21, "not ready").
TEST(Win32SerialDevice, AGoneDeviceFailsTheQueryAfterAByteWasTaken)
{
    test::Watchdog watchdog(60s);
    const std::unique_ptr<SerialDevice> device = openConfigured();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->write("VERS", 2s), SerialError::None);
    ASSERT_EQ(device->waitForInput(), SerialDevice::Wake::Input);
    ASSERT_EQ(device->write(std::string(256, '\x5A'), 2s), SerialError::None);
    // Watched through a second handle (Wine opens a pseudo-terminal twice),
    // so that the device's own reader does not see it go first. When that
    // open fails, the device has gone already.
    const std::string port = fromEnvironment("KORVANTEMIS_TEST_PORT");
    const HANDLE watch = CreateFileW(std::wstring(port.begin(), port.end()).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    if (watch != INVALID_HANDLE_VALUE) {
        DWORD errors = 0;
        COMSTAT status{};
        while (ClearCommError(watch, &errors, &status))
            std::this_thread::sleep_for(10ms);
        CloseHandle(watch);
    }

    EXPECT_EQ(device->readWaiting(), std::optional<std::string>("K"));
    EXPECT_EQ(device->waitForInput(), SerialDevice::Wake::Gone);
    const SerialFailure why = device->whyGone();
    EXPECT_EQ(why.kind, SerialError::Gone);
    EXPECT_EQ(why.code, static_cast<long>(ERROR_NOT_READY)) << describe(why);
}

// The test port opened straight, as the serial device opens it, with the
// events its reads take and no time-outs: a read waits for every byte it
// asks for. Closed again however the test ends.
class RawPort {
public:
    RawPort()
    {
        const std::string port = fromEnvironment("KORVANTEMIS_TEST_PORT");
        handle = CreateFileW(std::wstring(port.begin(), port.end()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return;
        COMMTIMEOUTS none{};
        configured = SetCommTimeouts(handle, &none) != FALSE;
    }
    ~RawPort()
    {
        CloseHandle(stop);
        CloseHandle(done);
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    RawPort(const RawPort&) = delete;
    RawPort& operator=(const RawPort&) = delete;

    bool ready() const { return handle != INVALID_HANDLE_VALUE && configured; }

    // Hands bytes to the port and waits until they are written.
    bool writeAll(const std::string& bytes) const
    {
        OVERLAPPED op{};
        op.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        DWORD moved = 0;
        const bool started = WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &op)
            || GetLastError() == ERROR_IO_PENDING;
        const bool written = started && GetOverlappedResult(handle, &op, &moved, TRUE) && moved == bytes.size();
        CloseHandle(op.hEvent);
        return written;
    }

    // Waits until the input queue holds count bytes; false if it holds more
    // or cannot be asked.
    bool waitForQueue(DWORD count) const
    {
        COMSTAT status{};
        for (DWORD errors = 0; status.cbInQue < count; std::this_thread::sleep_for(10ms)) {
            if (!ClearCommError(handle, &errors, &status))
                return false;
        }
        return status.cbInQue == count;
    }

    HANDLE handle = INVALID_HANDLE_VALUE;
    const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);

private:
    bool configured = false;
};

// The read of the bytes the port counts as received, asking for more than
// have come, as it does behind a driver whose count runs ahead of its
// bytes: it ends with those that came instead of waiting for the rest.
TEST(Win32SerialDevice, AReadAskingForMoreThanHasComeEndsWithWhatCame)
{
    test::Watchdog watchdog(60s);
    RawPort port;
    ASSERT_TRUE(port.ready()) << fromEnvironment("KORVANTEMIS_TEST_PORT");
    ASSERT_TRUE(port.writeAll("VERS"));
    ASSERT_TRUE(port.waitForQueue(static_cast<DWORD>(kIdentity.size())));

    char buffer[4096] = {};
    const DWORD got = readArrived(port.handle, buffer, sizeof buffer, port.done, port.stop, ClearCommError);
    EXPECT_EQ(std::string(buffer, got), kIdentity);

    // With nothing come at all and no limit, the stop ends it, and the
    // queue is not asked again: the reader is to stop.
    int asked = 0;
    const CommStatusQuery counted = [&](HANDLE queried, DWORD* errors, COMSTAT* queues) {
        ++asked;
        return ClearCommError(queried, errors, queues);
    };
    SetEvent(port.stop);
    EXPECT_EQ(readArrived(port.handle, buffer, sizeof buffer, port.done, port.stop, counted, INFINITE), 0u);
    EXPECT_EQ(asked, 0);
}

// Bytes that come after a cut-short read has ended are read with it: the
// queue is asked again, and what it holds read, as far as there is room.
TEST(Win32SerialDevice, ACutShortReadTakesWhatCameAfterTheCut)
{
    test::Watchdog watchdog(60s);
    RawPort port;
    ASSERT_TRUE(port.ready()) << fromEnvironment("KORVANTEMIS_TEST_PORT");
    ASSERT_TRUE(port.writeAll("VERS"));
    ASSERT_TRUE(port.waitForQueue(static_cast<DWORD>(kIdentity.size())));

    // Asked again once the read has been cut, the queue first gets a block,
    // whose two-byte answer then waits there.
    int asked = 0;
    const CommStatusQuery blockThenAsk = [&](HANDLE queried, DWORD* errors, COMSTAT* status) {
        ++asked;
        if (!port.writeAll(std::string(256, '\x5A')) || !port.waitForQueue(2))
            return FALSE;
        return ClearCommError(queried, errors, status);
    };
    // Room for one byte more than the identity, and a guard behind it.
    constexpr DWORD kRoom = 22;
    std::string buffer(kRoom + 8, '#');
    const DWORD got = readArrived(port.handle, buffer.data(), kRoom, port.done, port.stop, blockThenAsk);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(got, kRoom);
    EXPECT_EQ(buffer.substr(0, kIdentity.size()), kIdentity);
    EXPECT_EQ(buffer.substr(kRoom), std::string(8, '#')) << "read beyond the room asked for";
    // The answer's second byte, for which there was no room, is left.
    DWORD errors = 0;
    COMSTAT status{};
    ASSERT_TRUE(ClearCommError(port.handle, &errors, &status));
    EXPECT_EQ(status.cbInQue, 1u);
}

// A stand-in for ClearCommError() that fails with a given error, from the
// first call on: always, or a number of times; it counts the calls.
struct FailingQuery {
    DWORD error = 0;
    int failures = 0;  // -1: every call
    std::atomic<int> calls{0};

    CommStatusQuery query()
    {
        return [this](HANDLE port, DWORD* errors, COMSTAT* status) -> BOOL {
            const int call = calls++;
            if (failures < 0 || call < failures) {
                SetLastError(error);
                return FALSE;
            }
            return ClearCommError(port, errors, status);
        };
    }
};

struct QueryCase {
    const char* what;
    DWORD error;
    int failures;
};

void PrintTo(const QueryCase& c, std::ostream* os)
{
    *os << c.what;
}

class StatusQueryFailing : public ::testing::TestWithParam<QueryCase> {};

// A failed query of the line's status that does not mean the device has
// gone ends nothing: every byte arrives, the one taken by each wait handed
// on at once, the rest at later wake-ups; no wake-up goes by with nothing
// and none without its one query, so a query that keeps failing does not
// spin the reader.
TEST_P(StatusQueryFailing, LeavesEveryByteToArrive)
{
    test::Watchdog watchdog(60s);
    FailingQuery failing{GetParam().error, GetParam().failures};
    const std::unique_ptr<SerialDevice> device = openConfigured(failing.query());
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->write("VERS", 2s), SerialError::None);
    std::string text;
    int wakeUps = 0;
    while (text.size() < kIdentity.size()) {
        ASSERT_EQ(device->waitForInput(), SerialDevice::Wake::Input) << describe(device->whyGone());
        ++wakeUps;
        const std::optional<std::string> got = device->readWaiting();
        ASSERT_TRUE(got.has_value()) << "told gone: " << describe(device->whyGone());
        ASSERT_FALSE(got->empty()) << "a wake-up that brought nothing, after " << text;
        text += *got;
    }
    EXPECT_EQ(text, kIdentity);
    EXPECT_EQ(failing.calls.load(), wakeUps);
    // Once the query works again, the rest of the reply comes in one piece.
    const int expectedWakeUps = GetParam().failures < 0 ? static_cast<int>(kIdentity.size()) : GetParam().failures + 1;
    EXPECT_EQ(wakeUps, expectedWakeUps);
}

INSTANTIATE_TEST_SUITE_P(Errors, StatusQueryFailing,
                         ::testing::Values(QueryCase{"ioDeviceOnce", ERROR_IO_DEVICE, 1},
                                           QueryCase{"ioDeviceThrice", ERROR_IO_DEVICE, 3},
                                           QueryCase{"ioDeviceAlways", ERROR_IO_DEVICE, -1},
                                           QueryCase{"noResourcesAlways", ERROR_NO_SYSTEM_RESOURCES, -1},
                                           QueryCase{"invalidFunctionAlways", ERROR_INVALID_FUNCTION, -1},
                                           QueryCase{"timeOutOnce", ERROR_SEM_TIMEOUT, 1}),
                         [](const auto& info) { return std::string(info.param.what); });

class StatusQueryGone : public ::testing::TestWithParam<QueryCase> {};

// A failed query that means the device has gone ends the reader, with what
// the system said; the byte the wait had taken is handed on first.
TEST_P(StatusQueryGone, EndsTheReaderForGood)
{
    test::Watchdog watchdog(60s);
    FailingQuery failing{GetParam().error, -1};
    const std::unique_ptr<SerialDevice> device = openConfigured(failing.query());
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->write("VERS", 2s), SerialError::None);
    ASSERT_EQ(device->waitForInput(), SerialDevice::Wake::Input);
    EXPECT_EQ(device->readWaiting(), std::optional<std::string>("K"));
    EXPECT_EQ(device->waitForInput(), SerialDevice::Wake::Gone);
    EXPECT_EQ(device->waitForInput(), SerialDevice::Wake::Gone);
    EXPECT_EQ(failing.calls.load(), 1);
    const SerialFailure why = device->whyGone();
    EXPECT_EQ(why.kind, SerialError::Gone);
    EXPECT_EQ(why.code, static_cast<long>(GetParam().error));
    EXPECT_FALSE(why.text.empty());
}

INSTANTIATE_TEST_SUITE_P(Errors, StatusQueryGone,
                         ::testing::Values(QueryCase{"notReady", ERROR_NOT_READY, -1},
                                           QueryCase{"badCommand", ERROR_BAD_COMMAND, -1},
                                           QueryCase{"deviceRemoved", ERROR_DEVICE_REMOVED, -1},
                                           QueryCase{"genFailure", ERROR_GEN_FAILURE, -1},
                                           QueryCase{"accessDenied", ERROR_ACCESS_DENIED, -1},
                                           QueryCase{"operationAborted", ERROR_OPERATION_ABORTED, -1}),
                         [](const auto& info) { return std::string(info.param.what); });

// With no byte taken (a discard took it), a gone device's query tells the
// reader so at once.
TEST(Win32SerialDevice, AGoneQueryWithNothingTakenSaysGone)
{
    test::Watchdog watchdog(60s);
    FailingQuery failing{ERROR_NOT_READY, -1};
    const std::unique_ptr<SerialDevice> device = openConfigured(failing.query());
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->write("VERS", 2s), SerialError::None);
    ASSERT_EQ(device->waitForInput(), SerialDevice::Wake::Input);
    ASSERT_EQ(device->discardInput(), SerialError::None);
    EXPECT_EQ(device->readWaiting(), std::nullopt);
    EXPECT_EQ(device->whyGone().code, static_cast<long>(ERROR_NOT_READY));
    EXPECT_EQ(device->waitForInput(), SerialDevice::Wake::Gone);
}

TEST(Win32SerialDevice, PortsWithoutAWorkingDeviceAreRefused)
{
    const std::string missing = fromEnvironment("KORVANTEMIS_TEST_MISSING_PORT");
    ASSERT_FALSE(missing.empty()) << "KORVANTEMIS_TEST_MISSING_PORT names no port";
    for (const std::string& path : {missing, std::string("\\\\.\\COM200")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(probeSerialDevice(path), SerialError::NotFound);
        const OpenedDevice opened = openSerialDevice(path);
        EXPECT_EQ(opened.device, nullptr);
        EXPECT_EQ(opened.error, SerialError::NotFound);
    }
    // A character device that is no serial line.
    EXPECT_EQ(probeSerialDevice("NUL"), SerialError::NotATerminal);
}

}  // namespace
}  // namespace korv
