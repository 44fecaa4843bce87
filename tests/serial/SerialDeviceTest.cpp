/*
 * Runs SerialDevice against pseudo-terminals and temporary paths. openSerialDevice and
 * probeSerialDevice must refuse each unsuitable path with the same error, and a device stays busy
 * to others until its holder releases it. cancel() ends a blocked waitForInput or write, a write
 * can also end by its time-out or by a hang-up, and reading returns exactly the bytes waiting.
 * After a hang-up, waitForInput gives Gone and whyGone reports EIO.
 */
#include <cctype>
#include <cerrno>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "serial/SerialDevice.h"
#include "support/DeviceLine.h"
#include "support/Pty.h"

namespace korv {
namespace {

using namespace std::chrono_literals;

struct RefusalCase {
    const char* what;
    SerialError expected;
};

class SerialDeviceRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Where each kind of path ends up, made fresh for every case.
std::string pathFor(const std::string& what, test::TempDir& dir, test::Pty& pty)
{
    // Each case gets a path of its own kind, inside the fresh temporary directory or the fresh
    // pseudo-terminal.
    if (what == "regular file")
        return dir.file("plain");
    if (what == "directory")
        return dir.dir("sub");
    if (what == "/dev/null")
        return "/dev/null";
    if (what == "missing")
        return dir.path() + "/absent";
    // "held": a pseudo-terminal whose lock another program holds.
    EXPECT_TRUE(pty.lockSlave());
    // Every name not matched above counts as "held". EXPECT_TRUE is used because a gtest ASSERT
    // cannot appear in a function that returns a value.
    return pty.slavePath();
}

TEST_P(SerialDeviceRefusal, OpenAndProbeRefuse)
{
    test::TempDir dir;
    test::Pty pty;
    ASSERT_TRUE(pty.isOpen());
    // The pseudo-terminal is opened before the path is chosen, so the "held" case can lock its
    // slave side.
    const std::string path = pathFor(GetParam().what, dir, pty);

    const OpenedDevice opened = openSerialDevice(path);
    EXPECT_EQ(opened.device, nullptr);
    EXPECT_EQ(opened.error, GetParam().expected);
    // The probe must give the same refusal as a real open of the same path.
    EXPECT_EQ(probeSerialDevice(path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, SerialDeviceRefusal,
                         ::testing::Values(RefusalCase{"regular file", SerialError::NotATerminal},
                                           RefusalCase{"directory", SerialError::NotATerminal},
                                           RefusalCase{"/dev/null", SerialError::NotATerminal},
                                           RefusalCase{"missing", SerialError::NotFound},
                                           RefusalCase{"held", SerialError::Busy}),
                         [](const auto& info) {
                             std::string n = info.param.what;
                             for (char& c : n)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });

TEST(SerialDevice, SecondOpenOfHeldDeviceIsBusyUntilClosed)
{
    test::Pty pty;
    OpenedDevice first = openSerialDevice(pty.slavePath());
    ASSERT_NE(first.device, nullptr);
    // Both the open and the probe see the first holder.
    EXPECT_EQ(openSerialDevice(pty.slavePath()).error, SerialError::Busy);
    EXPECT_EQ(probeSerialDevice(pty.slavePath()), SerialError::Busy);
    // Releasing the first device frees the port, so the probe that follows succeeds.
    first.device.reset();
    EXPECT_EQ(probeSerialDevice(pty.slavePath()), SerialError::None);
}

TEST(SerialDevice, CancelEndsAWaitForInput)
{
    test::Pty pty;
    OpenedDevice opened = openSerialDevice(pty.slavePath());
    ASSERT_NE(opened.device, nullptr);
    auto wake = std::async(std::launch::async, [&] { return opened.device->waitForInput(); });
    // Nothing has been sent, so the wait must still be blocked after 100 ms. This shows that
    // cancel(), not input, is what ends it.
    EXPECT_EQ(wake.wait_for(100ms), std::future_status::timeout);
    opened.device->cancel();
    ASSERT_EQ(wake.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(wake.get(), SerialDevice::Wake::Stopped);
}

enum class Stuck { Cancelled, TimedOut, HungUp };

class SerialDeviceStuckWrite : public ::testing::TestWithParam<Stuck> {};

// The far end reads nothing, so a write far larger than the kernel's buffers
// has to wait; it must end by cancel(), by its time-out, or when the far end
// goes.
TEST_P(SerialDeviceStuckWrite, Ends)
{
    test::Pty pty;
    OpenedDevice opened = openSerialDevice(pty.slavePath());
    ASSERT_NE(opened.device, nullptr);
    ASSERT_EQ(opened.device->configure(test::kDeviceLine), SerialError::None);
    // 8 << 20 is 8,388,608 bytes, far more than the kernel buffers can take.
    const std::string big(8 << 20, 'x');
    // Only the TimedOut case gets a short limit. The 60 s limit in the other cases lies well past
    // the 10 s wait below, so only cancel() or the hang-up can end those writes in time.
    const auto timeout = GetParam() == Stuck::TimedOut ? 200ms : 60000ms;
    auto written = std::async(std::launch::async, [&] { return opened.device->write(big, timeout); });
    if (GetParam() != Stuck::TimedOut) {
        // The write is checked to be still blocked before acting, so its end is caused by that
        // action.
        EXPECT_EQ(written.wait_for(100ms), std::future_status::timeout);
        if (GetParam() == Stuck::Cancelled)
            opened.device->cancel();
        else
            pty.hangUp();
    }
    ASSERT_EQ(written.wait_for(10s), std::future_status::ready);
    const SerialError expected = GetParam() == Stuck::Cancelled ? SerialError::Cancelled
        : GetParam() == Stuck::TimedOut                         ? SerialError::TimedOut
                                                                : SerialError::Gone;
    EXPECT_EQ(written.get(), expected);
}

INSTANTIATE_TEST_SUITE_P(Ways, SerialDeviceStuckWrite,
                         ::testing::Values(Stuck::Cancelled, Stuck::TimedOut, Stuck::HungUp), [](const auto& info) {
                             return info.param == Stuck::Cancelled ? std::string("Cancelled")
                                 : info.param == Stuck::TimedOut   ? std::string("TimedOut")
                                                                   : std::string("HungUp");
                         });

TEST(SerialDevice, ReadsExactlyWhatIsWaitingAndSeesHangUp)
{
    test::Pty pty;
    OpenedDevice opened = openSerialDevice(pty.slavePath());
    ASSERT_NE(opened.device, nullptr);
    ASSERT_EQ(opened.device->configure(test::kDeviceLine), SerialError::None);
    // The length 4 is given because the text holds a zero byte, which would end a plain C-string
    // copy after "ab".
    ASSERT_TRUE(pty.send(std::string("ab\0c", 4)));
    std::string got;
    // The bytes may arrive over several wake-ups, so the loop reads until all four are in.
    while (got.size() < 4) {
        ASSERT_EQ(opened.device->waitForInput(), SerialDevice::Wake::Input);
        const auto text = opened.device->readWaiting();
        ASSERT_TRUE(text.has_value());
        got += *text;
    }
    EXPECT_EQ(got, std::string("ab\0c", 4));
    // With nothing waiting, readWaiting gives an empty string and not nullopt. That keeps an empty
    // read apart from a dead line.
    EXPECT_EQ(opened.device->readWaiting(), std::string());

    pty.hangUp();
    EXPECT_EQ(opened.device->waitForInput(), SerialDevice::Wake::Gone);
}

// A count of the bytes waiting that fails because the line has hung up ends
// the reader, with the system's word for it.
TEST(SerialDevice, AHungUpLineReadsAsGone)
{
    test::Pty pty;
    OpenedDevice opened = openSerialDevice(pty.slavePath());
    ASSERT_NE(opened.device, nullptr);
    ASSERT_EQ(opened.device->configure(test::kDeviceLine), SerialError::None);
    pty.hangUp();
    // After the hang-up, counting the waiting bytes fails and gives nullopt. whyGone then holds
    // the kind and the errno behind it.
    EXPECT_EQ(opened.device->readWaiting(), std::nullopt);
    const SerialFailure why = opened.device->whyGone();
    EXPECT_EQ(why.kind, SerialError::Gone);
    EXPECT_EQ(why.code, EIO);
}

}  // namespace
}  // namespace korv
