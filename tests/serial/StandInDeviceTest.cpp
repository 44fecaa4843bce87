#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ports/PortMap.h"
#include "serial/Recorder.h"
#include "serial/SerialDevice.h"
#include "serial/SerialPortChannel.h"
#include "support/DeviceLine.h"
#include "support/StandInDevice.h"

namespace korv {
namespace {

using namespace std::chrono_literals;

class StandInChannelTest : public ::testing::Test {
protected:
    SerialPortChannel::ReaderWrites mode = SerialPortChannel::ReaderWrites::EachAtOnce;

    std::unique_ptr<SerialPortChannel> makeChannel(const std::string& portName)
    {
        auto channel = std::make_unique<SerialPortChannel>(PortMap({{3, "/stand-in/three"}}).lookup(),
                                                           test::kDeviceLine, mode, line.opener());
        channel->portName.connect([portName] { return TData(portName); });
        return channel;
    }

    test::DeliveryOn delivery;
    test::StandInLine line;
};

struct RefusalCase {
    const char* what;
    SerialError configureGives;
    SerialError discardGives;
    unsigned readBackRate;  // 0: the rate asked for
    SerialPortChannel::OpenFailure::Step step;
    SerialError cause;
};

class StandInRefusal : public StandInChannelTest, public ::testing::WithParamInterface<RefusalCase> {};

// A device that refuses a step of the opening is closed again at once: open
// result 0, no reader, and nothing written to it afterwards.
TEST_P(StandInRefusal, ClosesTheDeviceAndReportsZero)
{
    line.configureGives = GetParam().configureGives;
    line.discardGives = GetParam().discardGives;
    line.readBackRate = GetParam().readBackRate;
    auto channel = makeChannel("COM3");
    test::Recorder recorder(*channel);
    channel->open();

    EXPECT_EQ(recorder.results(), std::vector<int>{0});
    EXPECT_EQ(line.get(line.opened), std::vector<std::string>{"/stand-in/three"});
    EXPECT_EQ(line.get(line.configured), 38462U);
    EXPECT_EQ(line.get(line.alive), 0);
    // Why, kept for the asking, so that nobody opens the port again to find out.
    const auto failure = channel->lastOpenFailure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->step, GetParam().step);
    EXPECT_EQ(failure->path, "/stand-in/three");
    EXPECT_EQ(failure->cause.kind, GetParam().cause);
    channel->write(TData("VERS"));
    EXPECT_EQ(line.get(line.written), "");

    // Not left half open: the next request opens again, and the failure is forgotten.
    line.configureGives = SerialError::None;
    line.discardGives = SerialError::None;
    line.readBackRate = 0;
    channel->open();
    EXPECT_EQ(recorder.results(), (std::vector<int>{0, 3}));
    EXPECT_FALSE(channel->lastOpenFailure());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StandInRefusal,
    ::testing::Values(RefusalCase{"settings", SerialError::SettingsRefused, SerialError::None, 0,
                                  SerialPortChannel::OpenFailure::Step::Settings, SerialError::SettingsRefused},
                      RefusalCase{"notATerminal", SerialError::NotATerminal, SerialError::None, 0,
                                  SerialPortChannel::OpenFailure::Step::Settings, SerialError::NotATerminal},
                      // A driver that only gets near the rate: 2 % off is a line that garbles.
                      RefusalCase{"rateReadBackOff", SerialError::None, SerialError::None, 37692,
                                  SerialPortChannel::OpenFailure::Step::Settings, SerialError::SettingsRefused},
                      RefusalCase{"discard", SerialError::None, SerialError::Io, 0,
                                  SerialPortChannel::OpenFailure::Step::Queues, SerialError::Io}),
    [](const auto& info) { return std::string(info.param.what); });

// A rate read back within 1 % of the one asked for (Wine's pseudo-terminal
// at 38400) opens the port.
TEST_F(StandInChannelTest, RateReadBackWithinOnePercentOpens)
{
    line.readBackRate = 38400;
    auto channel = makeChannel("COM3");
    test::Recorder recorder(*channel);
    channel->open();
    EXPECT_EQ(recorder.results(), std::vector<int>{3});
    EXPECT_FALSE(channel->lastOpenFailure());
    channel->close();
}

// Names the check refuses, and names the port map does not know, never reach
// the device opener.
TEST_F(StandInChannelTest, RefusedNamesOpenNoDevice)
{
    using Step = SerialPortChannel::OpenFailure::Step;
    const struct {
        const char* name;
        Step step;
    } cases[]
        = {{"COM1234", Step::Name}, {"COM0", Step::Name},      {"COM256", Step::Name},    {"LPT3", Step::Name},
           {"", Step::Name},        {"COM03", Step::NoDevice}, {"COM3X", Step::NoDevice}, {"COM4", Step::NoDevice}};
    for (const auto& c : cases) {
        auto channel = makeChannel(c.name);
        test::Recorder recorder(*channel);
        channel->open();
        EXPECT_EQ(recorder.results(), std::vector<int>{0}) << c.name;
        const auto failure = channel->lastOpenFailure();
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->step, c.step) << c.name;
    }
    EXPECT_TRUE(line.get(line.opened).empty());
}

TEST_F(StandInChannelTest, OpenerThatFailsReportsZero)
{
    SerialPortChannel channel(PortMap({{3, "/stand-in/three"}}).lookup(), test::kDeviceLine, mode,
                              [](const std::string&) {
                                  return OpenedDevice{nullptr, {SerialError::Busy, 16, "Device or resource busy"}};
                              });
    channel.portName.connect([] { return TData("com3"); });
    test::Recorder recorder(channel);
    channel.open();
    EXPECT_EQ(recorder.results(), std::vector<int>{0});
    // The system's own code and words stay with the failure.
    const auto failure = channel.lastOpenFailure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->step, SerialPortChannel::OpenFailure::Step::Open);
    EXPECT_EQ(failure->cause.kind, SerialError::Busy);
    EXPECT_EQ(failure->cause.code, 16);
    EXPECT_EQ(describe(failure->cause), "Device or resource busy (error 16)");
}

// The reader hands each wake-up's bytes on, the writes reach the device, and
// close cancels and destroys it.
TEST_F(StandInChannelTest, CarriesBothWaysAndCloseDestroysTheDevice)
{
    auto channel = makeChannel("Com3");
    test::Recorder recorder(*channel);
    channel->open();
    ASSERT_EQ(recorder.results(), std::vector<int>{3});
    EXPECT_EQ(line.get(line.alive), 1);

    channel->write(TData("VERS"));
    EXPECT_EQ(line.get(line.written), "VERS");
    line.arrive(std::string("KORVANTEMIS\0 x", 14));
    ASSERT_TRUE(recorder.waitForBytes(14));
    EXPECT_EQ(recorder.received(), std::string("KORVANTEMIS\0 x", 14));

    channel->close();
    EXPECT_TRUE(line.get(line.cancelled));
    EXPECT_EQ(line.get(line.alive), 0);
    channel->write(TData("PUSK"));
    EXPECT_EQ(line.get(line.written), "VERS");
}

// A drain tells whether the bytes written since the last one can have left:
// a write that failed makes the next drain fail with that write's cause,
// even when the queue itself drains, and only that drain.
TEST_F(StandInChannelTest, DrainFailsWithTheFirstWriteThatFailedSinceTheLast)
{
    auto channel = makeChannel("COM3");
    test::Recorder recorder(*channel);
    channel->open();
    ASSERT_EQ(recorder.results(), std::vector<int>{3});
    EXPECT_FALSE(channel->drain().failed());

    {
        std::lock_guard lock(line.mutex);
        line.writeGives = {SerialError::TimedOut, 121, "The semaphore timeout period has expired"};
    }
    channel->write(TData("PU"));
    {
        std::lock_guard lock(line.mutex);
        line.writeGives = {SerialError::Gone, 22, "The device does not recognize the command"};
    }
    channel->write(TData("SK"));
    const SerialFailure unsent = channel->drain();
    EXPECT_EQ(unsent.kind, SerialError::TimedOut);
    EXPECT_EQ(unsent.code, 121);
    {
        std::lock_guard lock(line.mutex);
        line.writeGives = {};
    }
    EXPECT_FALSE(channel->drain().failed());

    // The queue's own failure, with the writes all well.
    channel->write(TData("PUSK"));
    {
        std::lock_guard lock(line.mutex);
        line.drainGives = SerialError::Gone;
    }
    EXPECT_EQ(channel->drain().kind, SerialError::Gone);
    channel->close();
    EXPECT_TRUE(channel->drain().failed());
}

// A device whose wait tells of input, and whose read then says it has gone
// (an adapter pulled out just after its last bytes): what came is delivered,
// and the port is told as gone once, with the system's cause, so that the
// program says the port went away instead of waiting for a reply.
TEST_F(StandInChannelTest, ADeviceFoundGoneAtTheReadAfterItsInputIsToldAsGone)
{
    auto channel = makeChannel("COM3");
    test::Recorder recorder(*channel);
    std::mutex mutex;
    std::condition_variable told;
    std::vector<SerialFailure> causes;
    channel->setWhenGone([&](const SerialFailure& cause) {
        std::lock_guard lock(mutex);
        causes.push_back(cause);
        told.notify_all();
    });
    channel->open();
    ASSERT_EQ(recorder.results(), std::vector<int>{3});
    {
        // Both at once, so that the wait that finds the input finds the device gone too.
        std::lock_guard lock(line.mutex);
        line.goneCause = {SerialError::Gone, 5, "Input/output error"};
        line.piecesBeforeGone = 1;
        line.handIn("KORVANTEMIS KV-12");
    }
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(told.wait_for(lock, 10s, [&] { return !causes.empty(); })) << "the port is not told as gone";
    }
    EXPECT_EQ(recorder.received(), "KORVANTEMIS KV-12");
    channel->close();
    std::lock_guard lock(mutex);
    ASSERT_EQ(causes.size(), 1U);
    EXPECT_EQ(causes[0].kind, SerialError::Gone);
    EXPECT_EQ(describe(causes[0]), "Input/output error (error 5)");
}

}  // namespace
}  // namespace korv
