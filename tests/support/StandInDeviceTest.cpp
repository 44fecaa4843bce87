#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/StandInDevice.h"
#include "support/WaitFor.h"

namespace korv::test {
namespace {

using namespace std::chrono_literals;

class StandInLineTest : public ::testing::Test {
protected:
    std::unique_ptr<SerialDevice> open()
    {
        OpenedDevice opened = line.opener()("/stand-in/one");
        EXPECT_FALSE(opened.error.failed());
        return std::move(opened.device);
    }

    StandInLine line;
};

// The reader blocks in its wait while nothing has come; cancel() wakes it.
TEST_F(StandInLineTest, CancelWakesABlockedWait)
{
    auto device = open();
    auto wake = std::async(std::launch::async, [&] { return device->waitForInput(); });
    {
        std::unique_lock lock(line.mutex);
        ASSERT_TRUE(line.changed.wait_for(lock, kPatience, [&] { return line.waiting == 1; }));
    }
    device->cancel();
    const bool woken = wake.wait_for(kPatience) == std::future_status::ready;
    if (!woken)
        line.changed.notify_all();  // lets the reader go, so that the failure is told instead of hanging
    ASSERT_TRUE(woken) << "the wait was not woken";
    EXPECT_EQ(wake.get(), SerialDevice::Wake::Stopped);
}

// Pieces handed in while the reader waits reach it once each, in order.
TEST_F(StandInLineTest, PiecesReachAWaitingReaderInOrder)
{
    const std::vector<std::string> pieces = {"KORV", std::string("\0", 1), "ANTEMIS", "", "KV-12"};
    std::string sent;
    for (const std::string& piece : pieces)
        sent += piece;
    auto device = open();
    auto read = std::async(std::launch::async, [&] {
        std::string got;
        while (got.size() < sent.size() && device->waitForInput() == SerialDevice::Wake::Input)
            got += device->readWaiting().value_or("");
        return got;
    });
    for (const std::string& piece : pieces)
        line.arrive(piece);
    const bool done = read.wait_for(kPatience) == std::future_status::ready;
    if (!done)
        device->cancel();  // lets the reader go, so that the failure is told instead of hanging
    ASSERT_TRUE(done) << "not every byte was read";
    EXPECT_EQ(read.get(), sent);
}

// What came before the device went is read first; the read after it finds the
// device gone, with the cause, and nothing handed in later is read.
TEST_F(StandInLineTest, InputThenGoneAtTheNextRead)
{
    auto device = open();
    line.arrive("KORVANTEMIS");
    line.goAway({SerialError::Gone, 5, "Input/output error"});
    line.arrive("late");
    ASSERT_EQ(device->waitForInput(), SerialDevice::Wake::Input);
    EXPECT_EQ(device->readWaiting(), "KORVANTEMIS");
    ASSERT_EQ(device->waitForInput(), SerialDevice::Wake::Input);
    EXPECT_EQ(device->readWaiting(), std::nullopt);
    EXPECT_EQ(device->whyGone().code, 5);
}

// A write that fails hands nothing over, neither to what was written nor to
// the far side; one that goes through is answered with the far side's replies.
TEST_F(StandInLineTest, AFailedWriteHandsNothingOver)
{
    std::vector<std::string> heard;
    line.farSide = [&](std::string_view bytes) {
        heard.emplace_back(bytes);
        return FarAnswer{{}, {"OK", "!"}};
    };
    auto device = open();
    line.writeGives = SerialError::TimedOut;
    EXPECT_EQ(device->write("VERS", 1s).kind, SerialError::TimedOut);
    line.writeGives = {};
    EXPECT_FALSE(device->write("PUSK", 1s).failed());
    EXPECT_EQ(line.get(line.written), "PUSK");
    EXPECT_EQ(heard, std::vector<std::string>{"PUSK"});
    ASSERT_EQ(device->waitForInput(), SerialDevice::Wake::Input);
    EXPECT_EQ(device->readWaiting(), "OK!");
}

}  // namespace
}  // namespace korv::test
