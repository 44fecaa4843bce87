/*
 * Unit tests for the image transfer, driven by a manual timer that the tests tick by hand. The
 * fixture routes every outward event into one log, and every byte sent into a wire string. It also
 * keeps a check-value field that the transfer writes through CheckValueText and reads back through
 * CheckValueField. Device replies are built from the CRC of the wire, so each test answers as a
 * correct device would for what has been sent so far. Each log entry records how many bytes had
 * been written when it fired, which is how the tests check the order of writes, events and timer
 * starts and stops.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CrcReference.h"
#include "ManualReplyTimer.h"
#include "update/Protocol.h"
#include "update/ThreadReplyTimer.h"
#include "update/Transfer.h"

using korv::TData;
using korv::Transfer;
using korv::TransferDataInput;
using korv::TransferEvent;
using korv::TransferInput;
namespace protocol = korv::protocol;
using korv::testing::acknowledgement;
using korv::testing::finishedReply;
using korv::testing::modbusCrc;

namespace {

constexpr std::size_t kImageSize = protocol::kImageBytes;
constexpr std::size_t kBlock = protocol::kBlockBytes;
const std::string kStartCommand(protocol::kStartCommand);

std::vector<std::uint8_t> testImage()
{
    // xorshift32: no short repeats, so a skipped or doubled byte shows.
    std::vector<std::uint8_t> bytes(kImageSize);
    std::uint32_t s = 0x2545F491u;
    for (auto& b : bytes) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        b = static_cast<std::uint8_t>(s >> 24);
    }
    return bytes;
}

// One outward event, or the timer being started or stopped (no event).
struct Fired {
    std::optional<TransferEvent> event;
    TData value;
    std::size_t written;  // bytes written to the device when it fired
};

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        korv::delivery::switchOn();
        // Timer starts and stops are logged with the wire size at that moment, so a test can tell
        // whether the timer started before or after a block was written.
        timers.observe = [this](const char* what) { log.push_back({std::nullopt, TData(what), wire.size()}); };
        transfer = std::make_unique<Transfer>(requests, korv::ImageStore(image), timers.factory());
        transfer->dataInput(TransferDataInput::CheckValueField).connect([this] { return TData(field); });
        // Connecting every port means an event that a test does not expect still shows up in the
        // log and breaks its size checks.
        for (const TransferEvent k : korv::everyPort<TransferEvent>())
            transfer->event(k).connect([this, k](TData v) {
                const std::string text = v.toText();
                switch (k) {
                case TransferEvent::Send:
                    // Image bytes are seen in the wire; only the start command is logged.
                    wire += text;
                    if (text.size() != 1)
                        log.push_back({k, std::move(v), wire.size()});
                    break;
                case TransferEvent::CheckValueText:
                    // The data input above returns this same field, so the transfer's running
                    // check value goes out through this event and comes back on the next read.
                    field = text;
                    break;
                default:
                    log.push_back({k, std::move(v), wire.size()});
                    break;
                }
            });
    }

    std::string imageBytes(std::size_t from, std::size_t count) const
    {
        return std::string(image.begin() + static_cast<std::ptrdiff_t>(from),
                           image.begin() + static_cast<std::ptrdiff_t>(from + count));
    }
    // The reply covers every byte on the wire, so it matches only when the transfer and the test
    // agree on exactly what was sent.
    std::string deviceAck() const { return acknowledgement(modbusCrc(wire)); }
    std::string deviceFinished() const { return finishedReply(modbusCrc(wire)); }

    void receive(const std::string& text) { transfer->onInput(TransferInput::ReceivedText, TData(text)); }
    void start() { transfer->onInput(TransferInput::Start, TData(std::int32_t{0})); }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            timers.timer->tick();
    }
    std::vector<Fired> firedSince(std::size_t from) const
    {
        return {log.begin() + static_cast<std::ptrdiff_t>(from), log.end()};
    }
    // A timeout is told apart from a rejection by its value: a timeout carries kSilentTicks, while
    // a rejection carries the hex rendering of the text.
    int countTimeouts() const
    {
        int n = 0;
        for (const Fired& f : log)
            n += f.event == TransferEvent::Failed && f.value == TData(std::int32_t{protocol::kSilentTicks});
        return n;
    }

    const std::vector<std::uint8_t> image = testImage();
    korv::RequestQueue requests;
    korv::testing::ManualTimers timers;
    std::string field = "FFFF";
    std::string wire;
    std::vector<Fired> log;
    std::unique_ptr<Transfer> transfer;
};

// The timer is made once, in the constructor, and stays idle until the first Start.
TEST_F(TransferTest, TimerIsMadeWithA1000MsPeriodAndStaysStoppedUntilStart)
{
    EXPECT_EQ(timers.period, protocol::kReplyTick);
    ASSERT_NE(timers.timer, nullptr);
    EXPECT_FALSE(timers.timer->isRunning());
    EXPECT_TRUE(wire.empty());
}

TEST_F(TransferTest, StartSendsBlockZeroRawThenStartsTheTimer)
{
    start();
    EXPECT_EQ(wire, imageBytes(0, kBlock));
    EXPECT_EQ(field, korv::valueText(modbusCrc(wire)));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_FALSE(log[0].event.has_value());
    EXPECT_EQ(log[0].value, TData("timer start"));
    // The timer start was logged with a written size of exactly one block, so the whole block is
    // written before the timer starts.
    EXPECT_EQ(log[0].written, kBlock);
}

TEST_F(TransferTest, TextBeforeStartIsRejectedWithItsRendering)
{
    receive("SZ");
    receive("FZ");
    // Each unexpected text gives two entries: Failed with the hex rendering of its bytes, then
    // Judged with the text itself.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].event, TransferEvent::Failed);
    EXPECT_EQ(log[0].value, TData("535A"));
    EXPECT_EQ(log[1].event, TransferEvent::Judged);
    EXPECT_EQ(log[1].value, TData("SZ"));
    EXPECT_EQ(log[2].value, TData("465A"));
    EXPECT_TRUE(wire.empty());
}

TEST_F(TransferTest, AcknowledgementFiresProgressBeforeTheNextBlock)
{
    start();
    const std::size_t mark = log.size();
    receive(deviceAck());
    const std::vector<Fired> fired = firedSince(mark);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].event, TransferEvent::Progress);
    EXPECT_EQ(fired[0].value, TData(std::int32_t{1}));
    // Progress fires while only block 0 is on the wire. The next block is written before Judged,
    // so Judged sees two blocks.
    EXPECT_EQ(fired[0].written, kBlock);
    EXPECT_EQ(fired[1].event, TransferEvent::Judged);
    EXPECT_EQ(fired[1].written, 2 * kBlock);
    EXPECT_EQ(wire, imageBytes(0, 2 * kBlock));
}

TEST_F(TransferTest, FinishedReplyWritesPuskReportsStopsTheTimerThenPassesTheText)
{
    start();
    receive(deviceAck());
    const std::string reply = deviceFinished();
    const std::size_t mark = log.size();
    receive(reply);
    const std::vector<Fired> fired = firedSince(mark);
    // The order is: the start command is sent, Finished is reported with the hex rendering of the
    // reply, the timer is stopped, and last the raw text is passed on as Judged.
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_EQ(fired[0].event, TransferEvent::Send);
    EXPECT_EQ(fired[0].value, TData(kStartCommand));
    EXPECT_EQ(fired[1].event, TransferEvent::Finished);
    EXPECT_EQ(fired[1].value, TData(korv::hexRendering(reply)));
    EXPECT_FALSE(fired[2].event.has_value());
    EXPECT_EQ(fired[2].value, TData("timer stop"));
    EXPECT_EQ(fired[3].event, TransferEvent::Judged);
    EXPECT_EQ(fired[3].value, TData(reply));
    EXPECT_EQ(wire, imageBytes(0, 2 * kBlock) + kStartCommand);
    EXPECT_FALSE(timers.timer->isRunning());
}

TEST_F(TransferTest, RejectedReplyReportsThenPassesTheTextAndClearsTheSilence)
{
    start();
    ticks(2);
    const std::size_t mark = log.size();
    receive("\x01\x02\x03");
    const std::vector<Fired> fired = firedSince(mark);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].event, TransferEvent::Failed);
    EXPECT_EQ(fired[0].value, TData("010203"));
    EXPECT_EQ(fired[1].event, TransferEvent::Judged);
    EXPECT_EQ(fired[1].value, TData("\x01\x02\x03"));
    // After the rejection the count begins again from zero, so kSilentTicks - 1 further ticks stay
    // quiet and the next one times out. Nothing is resent on a timeout.
    ticks(protocol::kSilentTicks - 1);
    EXPECT_EQ(countTimeouts(), 0);
    ticks(1);
    EXPECT_EQ(countTimeouts(), 1);
    EXPECT_EQ(wire.size(), kBlock);
}

TEST_F(TransferTest, RejectionThenCorrectAcknowledgementContinues)
{
    start();
    const std::string ack = deviceAck();
    receive("garbage");
    // The garbage does not change which reply is expected. The correct acknowledgement still gives
    // Progress 1, the entry just before the final Judged.
    receive(ack);
    EXPECT_EQ(wire, imageBytes(0, 2 * kBlock));
    EXPECT_EQ(log.back().event, TransferEvent::Judged);
    EXPECT_EQ(log[log.size() - 2].value, TData(std::int32_t{1}));
}

// The first timeout comes at tick kSilentTicks (3), and then one comes every 101 ticks: 3, 104,
// 205. The timer keeps running throughout.
TEST_F(TransferTest, TimeoutAtTheThirdTickAndAgain101TicksLater)
{
    start();
    std::vector<int> timeoutTicks;
    for (int t = 1; t <= 210; ++t) {
        const std::size_t mark = log.size();
        ticks(1);
        for (const Fired& f : firedSince(mark)) {
            EXPECT_EQ(f.event, TransferEvent::Failed);
            EXPECT_EQ(f.value, TData(std::int32_t{protocol::kSilentTicks}));
            timeoutTicks.push_back(t);
        }
    }
    EXPECT_EQ(timeoutTicks, (std::vector<int>{3, 104, 205}));
    EXPECT_TRUE(timers.timer->isRunning());
}

TEST_F(TransferTest, AReceivedTextRestartsTheSilenceCount)
{
    start();
    ticks(2);
    receive(deviceAck());
    ticks(protocol::kSilentTicks - 1);
    EXPECT_EQ(countTimeouts(), 0);
    ticks(1);
    EXPECT_EQ(countTimeouts(), 1);
}

TEST_F(TransferTest, TicksAfterTheFinishedReplyCountNothing)
{
    start();
    receive(deviceFinished());
    // Ticking the transfer directly shows that the finished state ignores ticks themselves, apart
    // from the timer having been stopped.
    for (int t = 0; t < protocol::kSilentTicks; ++t)
        transfer->tick();
    EXPECT_EQ(countTimeouts(), 0);
}

TEST_F(TransferTest, SecondStartSendsTheNext256BytesAndTheExpectedTextsFollow)
{
    start();
    start();
    EXPECT_EQ(wire, imageBytes(0, 2 * kBlock));
    EXPECT_EQ(field, korv::valueText(modbusCrc(wire)));
    // After two Starts, an acknowledgement over block 0 alone no longer matches and is rejected.
    // One over both blocks gives Progress 1 and the third block.
    const std::string staleAck = acknowledgement(modbusCrc(imageBytes(0, kBlock)));
    receive(staleAck);
    EXPECT_EQ(log[log.size() - 2].event, TransferEvent::Failed);
    receive(deviceAck());
    EXPECT_EQ(log[log.size() - 2].value, TData(std::int32_t{1}));
    EXPECT_EQ(wire, imageBytes(0, 3 * kBlock));
}

TEST_F(TransferTest, StartAfterFinishedSendsTheNextBlockAndRestartsTheTimer)
{
    start();
    receive(deviceFinished());
    start();
    // Start after Finished continues with block 1, not block 0, so the image position survives a
    // finished reply.
    EXPECT_EQ(wire, imageBytes(0, kBlock) + kStartCommand + imageBytes(kBlock, kBlock));
    EXPECT_TRUE(timers.timer->isRunning());
    ticks(protocol::kSilentTicks);
    EXPECT_EQ(countTimeouts(), 1);
}

TEST_F(TransferTest, WholeImageEndsWithPuskAndProgressAt507)
{
    start();
    std::vector<std::int32_t> progress;
    // kBlocks - 1 acknowledgements, because block 0 went out with the Start.
    for (int block = 1; block < protocol::kBlocks; ++block)
        receive(deviceAck());
    receive(deviceFinished());
    for (const Fired& f : log)
        if (f.event == TransferEvent::Progress)
            progress.push_back(f.value.toInt());
    ASSERT_EQ(progress.size(), static_cast<std::size_t>(protocol::kBlocks - 1));
    for (std::size_t i = 0; i < progress.size(); ++i)
        ASSERT_EQ(progress[i], static_cast<std::int32_t>(i + 1));
    EXPECT_EQ(wire, std::string(image.begin(), image.end()) + kStartCommand);
    EXPECT_EQ(log.back().event, TransferEvent::Judged);
    // Finished sits third from the end because the timer stop and Judged follow it.
    EXPECT_EQ(log[log.size() - 3].event, TransferEvent::Finished);
}

TEST_F(TransferTest, AcknowledgementPastBlock507WrapsToZeroAndSendsZeros)
{
    start();
    for (int block = 1; block < protocol::kBlocks; ++block)
        receive(deviceAck());
    ASSERT_EQ(wire.size(), kImageSize);
    const std::size_t mark = log.size();
    // One acknowledgement past the last block reports Progress 0 and sends a block of zeros; the
    // next acknowledgement reports Progress 1 again.
    receive(deviceAck());
    const std::vector<Fired> fired = firedSince(mark);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].event, TransferEvent::Progress);
    EXPECT_EQ(fired[0].value, TData(std::int32_t{0}));
    EXPECT_EQ(wire.substr(kImageSize), std::string(kBlock, '\0'));
    receive(deviceAck());
    EXPECT_EQ(log[log.size() - 2].value, TData(std::int32_t{1}));
}

TEST_F(TransferTest, FinishedReplySplitIntoValueAndFzIsAnAcknowledgementThenARejection)
{
    start();
    receive(deviceAck());
    const std::string reply = deviceFinished();
    const std::size_t mark = log.size();
    // The first two characters of the finished reply, taken alone, are accepted as an
    // acknowledgement (Progress 2). The rest is then rejected on its own, so no start command is
    // written.
    receive(reply.substr(0, 2));
    receive(reply.substr(2));
    const std::vector<Fired> fired = firedSince(mark);
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_EQ(fired[0].event, TransferEvent::Progress);
    EXPECT_EQ(fired[0].value, TData(std::int32_t{2}));
    EXPECT_EQ(fired[1].event, TransferEvent::Judged);
    EXPECT_EQ(fired[2].event, TransferEvent::Failed);
    EXPECT_EQ(fired[2].value, TData("465A"));
    EXPECT_EQ(fired[3].event, TransferEvent::Judged);
    EXPECT_EQ(wire, imageBytes(0, 3 * kBlock));
}

TEST_F(TransferTest, AcknowledgementSplitIntoSingleBytesIsTwoRejections)
{
    start();
    const std::string ack = deviceAck();
    // Received texts are judged one by one and never joined, so an acknowledgement split in two
    // gives two rejections and no new block.
    receive(ack.substr(0, 1));
    receive(ack.substr(1));
    int rejections = 0;
    for (const Fired& f : log)
        rejections += f.event == TransferEvent::Failed;
    EXPECT_EQ(rejections, 2);
    EXPECT_EQ(wire.size(), kBlock);
}

TEST_F(TransferTest, PerByteStepIsOneWriteThenOneCheckValueUpdate)
{
    std::vector<std::string> steps;
    transfer->dataInput(TransferDataInput::CheckValueField).connect([&] {
        steps.push_back("read");
        return TData(field);
    });
    transfer->event(TransferEvent::Send).connect([&](TData v) {
        steps.push_back("write");
        wire += v.toText();
    });
    transfer->event(TransferEvent::CheckValueText).connect([&](TData v) {
        steps.push_back("store");
        field = v.toText();
    });
    start();
    // Each image byte takes four steps in a fixed order: write, read, store, read.
    ASSERT_EQ(steps.size(), 4 * kBlock);
    for (std::size_t i = 0; i < steps.size(); i += 4)
        ASSERT_EQ((std::vector<std::string>(steps.begin() + static_cast<std::ptrdiff_t>(i),
                                            steps.begin() + static_cast<std::ptrdiff_t>(i + 4))),
                  (std::vector<std::string>{"write", "read", "store", "read"}))
            << "byte " << i / 4;
}

// A factory that returns no timer must not stop the transfer: Start still writes block 0. The Send
// handler sees each byte as the character for the value the image was filled with.
TEST(TransferWithoutTimer, RunsWithoutATimeoutWhenNoTimerCouldBeMade)
{
    korv::delivery::switchOn();
    korv::RequestQueue requests;
    Transfer transfer(requests, korv::ImageStore(std::vector<std::uint8_t>(kImageSize, 0x5A)),
                      [](std::chrono::milliseconds, korv::ReplyTimer::Tick) { return nullptr; });
    std::string wire;
    transfer.event(TransferEvent::Send).connect([&](TData v) { wire += v.toText(); });
    transfer.onInput(TransferInput::Start, TData(std::int32_t{0}));
    EXPECT_EQ(wire, std::string(kBlock, 'Z'));
}

// With the real timer the first tick comes a whole period after the start,
// so a silent device is given up on after three quiet periods, not two: a
// device that takes over 2 s to erase its flash before its first reply
// depends on it. Only the lower bound is checked; a busy machine can delay
// the failure but never bring it forward.
TEST(TransferWithRealTimer, ASilentDeviceIsGivenUpOnNoSoonerThanThreeQuietPeriods)
{
    using Clock = std::chrono::steady_clock;
    korv::delivery::switchOn();
    korv::RequestQueue requests;
    std::string field = "FFFF";
    std::promise<Clock::time_point> failed;
    bool reported = false;  // on the timer's thread only
    // Made after what its ticks reach, so that it goes first.
    Transfer transfer(requests, korv::ImageStore(testImage()), korv::threadReplyTimers());
    transfer.dataInput(TransferDataInput::CheckValueField).connect([&] { return TData(field); });
    transfer.event(TransferEvent::CheckValueText).connect([&](TData v) { field = v.toText(); });
    transfer.event(TransferEvent::Failed).connect([&](TData v) {
        if (!std::exchange(reported, true))
            failed.set_value(Clock::now());
        EXPECT_EQ(v, TData(std::int32_t{3}));
    });
    transfer.onInput(TransferInput::Start, TData(std::int32_t{0}));
    const Clock::time_point started = Clock::now();  // after the timer's start: a shorter silence
    std::future<Clock::time_point> failure = failed.get_future();
    ASSERT_EQ(failure.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The start time is taken after the timer started, so the measured silence is at most the real
    // one. 2500 ms stays below the nominal three periods.
    EXPECT_GE(failure.get() - started, std::chrono::milliseconds(2500));
}

}  // namespace
