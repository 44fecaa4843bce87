#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "dispatch/RequestQueue.h"
#include "ports/PortMap.h"
#include "serial/Recorder.h"
#include "serial/SerialDevice.h"
#include "serial/SerialPortChannel.h"
#include "support/DeviceLine.h"
#include "support/Pty.h"
#include "support/WaitFor.h"

namespace korv {
namespace {

using namespace std::chrono_literals;

// A port map of its own: COM3 and COM5 are pseudo-terminals.
class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(com3.isOpen() && com5.isOpen());
        dir.link("COM3", com3.slavePath());
        dir.link("COM5", com5.slavePath());
    }

    PortMap map() const { return PortMap::fromDirectory(dir.path()); }

    // Names the port the channel opens next.
    void name(SerialPortChannel& channel, const std::string& portName)
    {
        channel.portName.connect([portName] { return TData(portName); });
    }

    test::DeliveryOn delivery;
    test::TempDir dir;
    test::Pty com3;
    test::Pty com5;
};

struct OpenCase {
    const char* name;
    int result;
};

class ChannelOpen : public ChannelTest, public ::testing::WithParamInterface<OpenCase> {};

// Each name gives its one open result, and the port written to afterwards is
// the one that name stands for, or none.
TEST_P(ChannelOpen, ReportsNumberAndOpensThatPortOnly)
{
    SerialPortChannel channel(map().lookup(), test::kDeviceLine);
    test::Recorder recorder(channel);
    name(channel, GetParam().name);
    channel.open();
    EXPECT_EQ(recorder.results(), std::vector<int>{GetParam().result});

    channel.write(TData("Z"));
    const int result = GetParam().result;
    EXPECT_EQ(com3.receive(1, result == 3 ? 2000ms : 50ms), result == 3 ? "Z" : "");
    EXPECT_EQ(com5.receive(1, result == 5 ? 2000ms : 50ms), result == 5 ? "Z" : "");
}

INSTANTIATE_TEST_SUITE_P(Names, ChannelOpen,
                         ::testing::Values(OpenCase{"COM3", 3}, OpenCase{"com3", 3}, OpenCase{"Com5", 5},
                                           OpenCase{"COM", 0}, OpenCase{"COM0", 0}, OpenCase{"COM256", 0},
                                           OpenCase{"COM1234", 0}, OpenCase{"LPT1", 0}, OpenCase{"", 0},
                                           OpenCase{"COM3X", 0}, OpenCase{"COM03", 0}, OpenCase{"COM7", 0}),
                         [](const auto& info) {
                             const std::string n = info.param.name;
                             return n.empty() ? std::string("empty") : n;
                         });

// A device named by its path is opened as named, whatever the port names
// say; it has no port number, yet its open result reads as success.
TEST_F(ChannelTest, ByDevicePathOpensThePathItselfWithoutANumber)
{
    SerialPortChannel channel(PortLookup::byDevicePath(), test::kDeviceLine);
    test::Recorder recorder(channel);
    std::string next = com5.slavePath();
    channel.portName.connect([&next] { return TData(next); });
    channel.open();
    ASSERT_EQ(recorder.results(), std::vector<int>{SerialPortChannel::kNoPortNumber});
    EXPECT_NE(SerialPortChannel::kNoPortNumber, 0);
    channel.write(TData("P"));
    EXPECT_EQ(com5.receive(1, 2000ms), "P");
    EXPECT_EQ(com3.receive(1, 50ms), "");
    channel.close();

    // A port name is no path here, and an empty name opens nothing.
    for (const char* name : {"COM3", ""}) {
        next = name;
        channel.open();
        EXPECT_FALSE(channel.lastOpenFailure() == std::nullopt) << name;
    }
    EXPECT_EQ(recorder.results(), (std::vector<int>{SerialPortChannel::kNoPortNumber, 0, 0}));
}

TEST_F(ChannelTest, LineRunsAtExactly38462Raw8N1)
{
    SerialPortChannel channel(map().lookup(), test::kDeviceLine);
    test::Recorder recorder(channel);
    name(channel, "COM3");
    channel.open();
    ASSERT_EQ(recorder.results(), std::vector<int>{3});

    const auto line = com3.line();
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(line->rateGivenExactly);
    EXPECT_EQ(line->outputRate, 38462u);
    EXPECT_EQ(line->inputRate, 38462u);
    EXPECT_EQ(line->dataBits, 8);
    EXPECT_FALSE(line->parity);
    EXPECT_EQ(line->stopBits, 1);
    EXPECT_FALSE(line->hardwareFlowControl);
    EXPECT_FALSE(line->softwareFlowControl);
    EXPECT_TRUE(line->ignoresModemLines);
    EXPECT_TRUE(line->receiverOn);
    EXPECT_TRUE(line->rawInput);
    EXPECT_TRUE(line->rawOutput);
    EXPECT_EQ(line->minChars, 0);
    EXPECT_EQ(line->timeTenths, 0);
}

std::string allByteValues()
{
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    return bytes;
}

struct WriteCase {
    const char* what;
    TData (*value)();
    std::string bytes;
};

class ChannelWrite : public ChannelTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ChannelWrite, SendsTheTextByteForByteWithNothingAdded)
{
    SerialPortChannel channel(map().lookup(), test::kDeviceLine);
    test::Recorder recorder(channel);
    name(channel, "COM3");
    channel.open();
    ASSERT_EQ(recorder.results(), std::vector<int>{3});

    channel.write(GetParam().value());
    EXPECT_EQ(com3.receive(GetParam().bytes.size(), 5s), GetParam().bytes);
    EXPECT_EQ(com3.receiveUntilQuiet(100ms), "");
}

INSTANTIATE_TEST_SUITE_P(
    Values, ChannelWrite,
    ::testing::Values(WriteCase{"request", [] { return TData("VERS"); }, std::string{0x56, 0x45, 0x52, 0x53}},
                      WriteCase{"integer", [] { return TData(std::int32_t{-120}); }, "-120"},
                      WriteCase{"controls", [] { return TData(std::string("P\0\r\n\x11\x13", 6)); },
                                std::string("P\0\r\n\x11\x13", 6)},
                      WriteCase{"every byte", [] { return TData(allByteValues()); }, allByteValues()}),
    [](const auto& info) {
        std::string n = info.param.what;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

TEST_F(ChannelTest, ReceivedTextsCarryEveryByteValueZeroIncluded)
{
    SerialPortChannel channel(map().lookup(), test::kDeviceLine);
    test::Recorder recorder(channel);
    name(channel, "COM3");
    channel.open();
    ASSERT_EQ(recorder.results(), std::vector<int>{3});

    const std::string sent = std::string("A\0B", 3) + allByteValues();
    ASSERT_TRUE(com3.send(sent));
    ASSERT_TRUE(recorder.waitForBytes(sent.size()));
    EXPECT_EQ(recorder.received(), sent);
    EXPECT_TRUE(recorder.allTexts());
}

TEST_F(ChannelTest, OpenWhileOpenDoesNothing)
{
    SerialPortChannel channel(map().lookup(), test::kDeviceLine);
    test::Recorder recorder(channel);
    name(channel, "COM3");
    channel.open();
    name(channel, "COM5");
    channel.open();
    EXPECT_EQ(recorder.results(), std::vector<int>{3});
    EXPECT_EQ(probeSerialDevice(com5.slavePath()), SerialError::None);
    channel.write(TData("still 3"));
    EXPECT_EQ(com3.receive(7, 2s), "still 3");
}

TEST_F(ChannelTest, HeldPortIsRefusedAndFreeAgainRightAfterClose)
{
    SerialPortChannel first(map().lookup(), test::kDeviceLine);
    SerialPortChannel second(map().lookup(), test::kDeviceLine);
    test::Recorder firstResults(first);
    test::Recorder secondResults(second);
    name(first, "COM3");
    name(second, "COM3");

    first.open();
    EXPECT_TRUE(com3.exclusive());
    second.open();
    // The refusal as the system gave it, without a second look at the port.
    ASSERT_TRUE(second.lastOpenFailure());
    EXPECT_EQ(second.lastOpenFailure()->step, SerialPortChannel::OpenFailure::Step::Open);
    EXPECT_EQ(second.lastOpenFailure()->cause.kind, SerialError::Busy);
    EXPECT_EQ(second.lastOpenFailure()->cause.code, EWOULDBLOCK);
    EXPECT_FALSE(second.lastOpenFailure()->cause.text.empty());
    first.close();
    EXPECT_FALSE(com3.exclusive());
    second.open();
    EXPECT_EQ(firstResults.results(), std::vector<int>{3});
    EXPECT_EQ(secondResults.results(), (std::vector<int>{0, 3}));

    // Held by another program through the lock alone.
    second.close();
    ASSERT_TRUE(com3.lockSlave());
    second.open();
    EXPECT_EQ(secondResults.results(), (std::vector<int>{0, 3, 0}));
}

TEST_F(ChannelTest, NothingIsReportedAfterCloseAndTheSamePortReopensAtOnce)
{
    SerialPortChannel channel(map().lookup(), test::kDeviceLine);
    test::Recorder recorder(channel);
    name(channel, "COM3");
    channel.open();
    ASSERT_TRUE(com3.send("a"));
    ASSERT_TRUE(recorder.waitForBytes(1));
    channel.close();
    const int textsAtClose = recorder.texts();

    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(com3.send("b"));
        std::this_thread::sleep_for(10ms);  // a time in which nothing may be reported
    }
    EXPECT_EQ(recorder.texts(), textsAtClose);
    EXPECT_EQ(recorder.received(), "a");

    channel.open();
    EXPECT_EQ(recorder.results(), (std::vector<int>{3, 3}));
    ASSERT_TRUE(com3.send("c"));
    ASSERT_TRUE(recorder.waitForBytes(2));
    EXPECT_EQ(recorder.received(), "ac");
}

TEST_F(ChannelTest, WritesWhileClosedSendNothing)
{
    SerialPortChannel channel(map().lookup(), test::kDeviceLine);
    test::Recorder recorder(channel);
    name(channel, "COM3");
    channel.write(TData("never opened"));
    channel.close();
    channel.open();
    channel.close();
    channel.write(TData("after close"));
    EXPECT_EQ(com3.receiveUntilQuiet(200ms), "");
    EXPECT_EQ(recorder.results(), std::vector<int>{3});
}

// A drain returns once the written bytes have left the port: with a port
// open it succeeds and the bytes are there; with none there is nothing to drain.
TEST_F(ChannelTest, DrainSucceedsOnlyWithAnOpenPort)
{
    SerialPortChannel channel(map().lookup(), test::kDeviceLine);
    test::Recorder recorder(channel);
    name(channel, "COM3");
    EXPECT_TRUE(channel.drain().failed());
    channel.open();
    ASSERT_EQ(recorder.results(), std::vector<int>{3});
    const std::string last = allByteValues() + "PUSK";
    channel.write(TData(last));
    EXPECT_FALSE(channel.drain().failed());
    EXPECT_EQ(com3.receive(last.size(), 5s), last);
    channel.close();
    EXPECT_TRUE(channel.drain().failed());
}

// Closing right after a write lets the bytes leave first: the last command
// of an update is written just before the window closes the port. On a
// pseudo-terminal a discarded output queue loses such bytes in some closes,
// so the close is repeated until that would have shown.
TEST_F(ChannelTest, BytesWrittenJustBeforeACloseReachTheDevice)
{
    SerialPortChannel channel(map().lookup(), test::kDeviceLine);
    test::Recorder recorder(channel);
    name(channel, "COM3");
    constexpr int kCloses = 300;
    for (int i = 0; i < kCloses; ++i) {
        channel.open();
        channel.write(TData("PUSK"));
        channel.close();
        ASSERT_EQ(com3.receive(4, 2s), "PUSK") << "close " << i + 1;
    }
    EXPECT_EQ(recorder.results(), std::vector<int>(kCloses, 3));
}

// Gathered reader writes keep their order among themselves and with the
// writes of other threads, and a drain hands them on even while the reader
// is still handling its text.
TEST_F(ChannelTest, GatheredReaderWritesKeepTheirOrderAndADrainHandsThemOn)
{
    SerialPortChannel channel(map().lookup(), test::kDeviceLine, SerialPortChannel::ReaderWrites::Gathered);
    test::Recorder recorder(channel);
    std::atomic<bool> drained{false};
    std::atomic<bool> handled{false};
    channel.receivedText.connect([&](TData text) {
        if (text.toText() == "B") {
            for (int i = 0; i < 300; ++i)
                channel.write(TData(std::string(1, static_cast<char>('a' + i % 26))));
        } else {
            channel.write(TData("P"));
            channel.write(TData("USK"));
            while (!drained)
                std::this_thread::yield();
        }
        handled = true;
    });
    name(channel, "COM3");
    channel.open();
    ASSERT_EQ(recorder.results(), std::vector<int>{3});

    std::string block;
    for (int i = 0; i < 300; ++i)
        block.push_back(static_cast<char>('a' + i % 26));
    ASSERT_TRUE(com3.send("B"));
    EXPECT_EQ(com3.receive(block.size(), 5s), block);
    ASSERT_TRUE(test::waitFor([&] { return handled.load(); }));
    channel.write(TData("Z"));
    EXPECT_EQ(com3.receive(1, 5s), "Z");

    handled = false;
    ASSERT_TRUE(com3.send("L"));
    // The handler holds on until the drain is done: past the first write,
    // which goes out at once, the bytes come from the drain.
    EXPECT_EQ(com3.receive(1, 5s), "P");
    EXPECT_EQ(com3.receiveUntilQuiet(50ms), "");
    EXPECT_FALSE(channel.drain().failed());
    EXPECT_EQ(com3.receive(3, 5s), "USK");
    drained = true;
    ASSERT_TRUE(test::waitFor([&] { return handled.load(); }));
    EXPECT_EQ(com3.receiveUntilQuiet(100ms), "");
}

// A write from another thread, made while the reader holds bytes it has
// gathered, goes out after them: they were written first.
TEST_F(ChannelTest, AnotherThreadsWriteFollowsTheBytesTheReaderHasGathered)
{
    SerialPortChannel channel(map().lookup(), test::kDeviceLine, SerialPortChannel::ReaderWrites::Gathered);
    test::Recorder recorder(channel);
    std::atomic<bool> gathered{false};
    std::atomic<bool> released{false};
    channel.receivedText.connect([&](TData) {
        channel.write(TData("A"));   // out at once
        channel.write(TData("BC"));  // gathered
        gathered = true;
        test::waitFor([&] { return released.load(); });
    });
    name(channel, "COM3");
    channel.open();
    ASSERT_EQ(recorder.results(), std::vector<int>{3});
    ASSERT_TRUE(com3.send("x"));
    ASSERT_TRUE(test::waitFor([&] { return gathered.load(); }));
    std::thread other([&] { channel.write(TData("XY")); });
    other.join();
    // The reader still holds on: its bytes came out with the other thread's write.
    EXPECT_EQ(com3.receive(5, 5s), "ABCXY");
    released = true;
    EXPECT_EQ(com3.receiveUntilQuiet(100ms), "");
}

// The first write of a reader's handling goes out at once, so the line is
// busy while the rest of the answer is made; the rest waits for the end.
TEST_F(ChannelTest, AReadersFirstWriteGoesOutAtOnceAndTheRestAtTheEnd)
{
    SerialPortChannel channel(map().lookup(), test::kDeviceLine, SerialPortChannel::ReaderWrites::Gathered);
    test::Recorder recorder(channel);
    std::atomic<bool> firstArrived{false};
    std::atomic<bool> restHeldBack{false};
    channel.receivedText.connect([&](TData) {
        channel.write(TData("A"));
        channel.write(TData("BC"));
        test::waitFor([&] { return firstArrived.load(); });
        channel.write(TData("D"));
        // Held until the test has looked.
        test::waitFor([&] { return restHeldBack.load(); });
    });
    name(channel, "COM3");
    channel.open();
    ASSERT_EQ(recorder.results(), std::vector<int>{3});
    for (int round = 0; round < 2; ++round) {
        firstArrived = false;
        restHeldBack = false;
        ASSERT_TRUE(com3.send("x"));
        EXPECT_EQ(com3.receive(1, 5s), "A") << round;
        firstArrived = true;
        EXPECT_EQ(com3.receiveUntilQuiet(100ms), "") << "the rest came before the handling ended";
        restHeldBack = true;
        EXPECT_EQ(com3.receive(3, 5s), "BCD") << round;
    }
}

// A reader that is about to wait for something that must follow its writes
// hands them on first, while its text is still being handled.
TEST_F(ChannelTest, AReaderHandsOnItsGatheredWritesWhenAskedMidwayThroughItsText)
{
    SerialPortChannel channel(map().lookup(), test::kDeviceLine, SerialPortChannel::ReaderWrites::Gathered);
    test::Recorder recorder(channel);
    std::atomic<bool> seen{false};
    std::atomic<bool> handled{false};
    channel.receivedText.connect([&](TData) {
        channel.write(TData("PUSK"));
        channel.flushReaderWrites();
        test::waitFor([&] { return seen.load(); });
        handled = true;
    });
    name(channel, "COM3");
    channel.open();
    ASSERT_EQ(recorder.results(), std::vector<int>{3});
    channel.flushReaderWrites();  // not a reader thread: nothing to hand on
    ASSERT_TRUE(com3.send("FZ"));
    EXPECT_EQ(com3.receive(4, 5s), "PUSK");
    EXPECT_FALSE(handled.load()) << "the bytes came only after the handling";
    seen = true;
    ASSERT_TRUE(test::waitFor([&] { return handled.load(); }));
}

// Each handling runs inside the surroundings the caller set, on the reader
// thread, and the writes it gathered have reached the device before the
// surroundings go on.
TEST_F(ChannelTest, EachHandlingRunsInsideItsSurroundingsWithItsWritesHandedOn)
{
    SerialPortChannel channel(map().lookup(), test::kDeviceLine, SerialPortChannel::ReaderWrites::Gathered);
    test::Recorder recorder(channel);
    const std::thread::id testThread = std::this_thread::get_id();
    std::vector<std::string> steps;  // the reader's alone until `rounds` says a round is over
    std::atomic<int> rounds{0};
    channel.setAroundHandling([&](const SerialPortChannel::Handling& handle) {
        steps.push_back(std::this_thread::get_id() == testThread ? "on the test thread" : "begins");
        handle();
        // The device sees the whole answer while the surroundings still hold.
        steps.push_back("device has " + com3.receive(3, 5s));
        ++rounds;
    });
    channel.receivedText.connect([&](TData text) {
        steps.push_back("handles " + text.toText());
        channel.write(TData("A"));
        channel.write(TData("BC"));
    });
    name(channel, "COM3");
    channel.open();
    ASSERT_EQ(recorder.results(), std::vector<int>{3});
    ASSERT_TRUE(com3.send("x"));
    ASSERT_TRUE(test::waitFor([&] { return rounds.load() == 1; }));
    EXPECT_EQ(steps, (std::vector<std::string>{"begins", "handles x", "device has ABC"}));
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Whether the thread is still there, as the system sees it: one that has
// ended is gone, joined or not.
bool threadLives(pid_t thread)
{
    return std::filesystem::exists("/proc/self/task/" + std::to_string(thread));
}

TEST_F(ChannelTest, ReaderStopsAndProcessStaysIdleAfterHangUp)
{
    SerialPortChannel channel(map().lookup(), test::kDeviceLine);
    test::Recorder recorder(channel);
    std::atomic<pid_t> reader{0};
    channel.setAroundHandling([&](const SerialPortChannel::Handling& handle) {
        reader = gettid();
        handle();
    });
    name(channel, "COM3");
    channel.open();
    ASSERT_TRUE(com3.send("a"));
    ASSERT_TRUE(recorder.waitForBytes(1));
    ASSERT_TRUE(threadLives(reader.load()));

    com3.hangUp();
    ASSERT_TRUE(test::waitFor([&] { return !threadLives(reader.load()); })) << "the reader goes on";
    const double before = processCpuSeconds();
    std::this_thread::sleep_for(1s);  // a time in which the process may do next to nothing
    const double used = processCpuSeconds() - before;
    RecordProperty("cpu_ms_in_1s_after_hang_up", std::to_string(used * 1000.0));
    // A reader that kept watching the dead line would use the whole second.
    EXPECT_LT(used, 0.25);

    channel.write(TData("to nobody"));
    channel.close();
    EXPECT_EQ(recorder.received(), "a");
}

// A device that goes away while open is told once, on the reader thread,
// with what the system said; a close is not.
TEST_F(ChannelTest, APortThatGoesAwayIsToldWithItsCause)
{
    SerialPortChannel channel(map().lookup(), test::kDeviceLine);
    std::mutex mutex;
    std::condition_variable told;
    std::vector<SerialFailure> causes;
    channel.setWhenGone([&](const SerialFailure& cause) {
        std::lock_guard lock(mutex);
        causes.push_back(cause);
        told.notify_all();
    });
    name(channel, "COM3");
    channel.open();
    name(channel, "COM5");
    channel.close();
    channel.open();
    com5.hangUp();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(told.wait_for(lock, 10s, [&] { return !causes.empty(); }));
    }
    channel.close();
    std::lock_guard lock(mutex);
    ASSERT_EQ(causes.size(), 1U);
    EXPECT_EQ(causes[0].kind, SerialError::Gone);
    EXPECT_EQ(describe(causes[0]), "end of file: the line hung up");
}

class ChannelNonTerminal : public ChannelTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ChannelNonTerminal, IsRefusedAndNothingIsWritten)
{
    const std::string file = dir.file("plain");
    const std::string target = GetParam() == "regular file" ? file
        : GetParam() == "directory"                         ? dir.dir("sub")
                                                            : "/dev/null";
    dir.link("COM4", target);
    SerialPortChannel channel(map().lookup(), test::kDeviceLine);
    test::Recorder recorder(channel);
    name(channel, "COM4");
    channel.open();
    channel.write(TData("VERS"));
    EXPECT_EQ(recorder.results(), std::vector<int>{0});
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
}

INSTANTIATE_TEST_SUITE_P(Targets, ChannelNonTerminal, ::testing::Values("regular file", "directory", "/dev/null"),
                         [](const auto& info) {
                             return info.param == "/dev/null" ? std::string("dev_null")
                                 : info.param == "directory"  ? std::string("directory")
                                                              : std::string("regular_file");
                         });

// A reader busy with a received text, waiting on the window thread, while
// the window thread closes the port and opens it again: close does not wait
// for it, and its write, made after, reaches neither the old port nor the new.
TEST_F(ChannelTest, WriteOfAReaderOfAClosedPortGoesNowhere)
{
    RequestQueue window;
    SerialPortChannel channel(map().lookup(), test::kDeviceLine);
    name(channel, "COM3");
    std::atomic<bool> inHandler{false};
    std::atomic<bool> handlerDone{false};
    std::atomic<bool> windowRan{false};
    channel.receivedText.connect([&](TData) {
        if (inHandler.exchange(true))
            return;
        window.call([&] { windowRan = true; });
        channel.write(TData("OLD"));
        handlerDone = true;
        window.wake();
    });

    channel.open();
    ASSERT_TRUE(com3.send("x"));
    ASSERT_TRUE(test::waitFor([&] { return inHandler.load(); }));

    channel.close();  // the handler is still waiting on this thread
    channel.open();
    window.waitUntil([&] { return handlerDone.load(); });
    EXPECT_TRUE(windowRan);
    channel.write(TData("NEW"));
    EXPECT_EQ(com3.receive(3, 5s), "NEW");
    EXPECT_EQ(com3.receiveUntilQuiet(200ms), "");
}

}  // namespace
}  // namespace korv
