// Whether the start command left: an update is "updated" only when the
// write of "PUSK" and the wait for it to leave both succeeded. Played by a
// stand-in device that answers as the emulator's model does, since a real
// port cannot be made to refuse one write of all.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <ostream>

#include "console/ExitCode.h"
#include "console/Reasons.h"
#include "devsim/DeviceModel.h"
#include "jobs/PortJob.h"
#include "link/Link.h"

namespace korv::cli {

using namespace korv::console;
using namespace korv::jobs;
namespace {

using namespace std::chrono_literals;

// The far end, shared with the test: the device the channel holds may be
// destroyed before the test looks.
struct Far {
    SerialFailure startWriteGives;  // the write made once the device waits for "PUSK"
    SerialFailure startDrainGives;  // a drain once it has been written

    std::mutex mutex;
    std::condition_variable arrived;
    devsim::DeviceModel model;
    std::string incoming;
    bool cancelled = false;
    bool started = false;  // the model took the start command
    bool startWritten = false;
    // Replies handed over before a read finds the device gone; none: it stays.
    std::optional<int> repliesBeforeGone;
    bool gone = false;
};

class ModelDevice final : public SerialDevice {
public:
    explicit ModelDevice(Far& far) : far_(far) {}

    SerialFailure configure(const LineSettings&) override { return {}; }
    SerialFailure discardQueues() override { return {}; }
    SerialFailure discardInput() override { return {}; }
    Wake waitForInput() override
    {
        std::unique_lock lock(far_.mutex);
        far_.arrived.wait(lock, [&] { return far_.cancelled || !far_.incoming.empty() || far_.gone; });
        return far_.cancelled ? Wake::Stopped : Wake::Input;
    }
    std::optional<std::string> readWaiting() override
    {
        std::lock_guard lock(far_.mutex);
        if (far_.incoming.empty() && far_.gone)
            return std::nullopt;
        return std::exchange(far_.incoming, {});
    }
    SerialFailure whyGone() const override { return {SerialError::Gone, 5, "Input/output error"}; }
    SerialFailure write(std::string_view bytes, std::chrono::milliseconds) override
    {
        std::lock_guard lock(far_.mutex);
        if (far_.model.stage() == devsim::DeviceModel::Stage::AwaitingStart) {
            far_.startWritten = true;
            // A write that failed hands nothing over.
            if (far_.startWriteGives.failed())
                return far_.startWriteGives;
        }
        const devsim::Output out = far_.model.feed(bytes);
        far_.started = far_.started || std::any_of(out.events.begin(), out.events.end(), [](const devsim::Event& e) {
                           return e.kind == devsim::EventKind::Started;
                       });
        for (const std::string& reply : out.writes) {
            if (far_.gone)
                break;
            far_.incoming += reply;
            if (far_.repliesBeforeGone && --*far_.repliesBeforeGone == 0)
                far_.gone = true;
        }
        far_.arrived.notify_all();
        return {};
    }
    SerialFailure drain(std::chrono::milliseconds) override
    {
        std::lock_guard lock(far_.mutex);
        return far_.startWritten ? far_.startDrainGives : SerialFailure();
    }
    void cancel() override
    {
        std::lock_guard lock(far_.mutex);
        far_.cancelled = true;
        far_.arrived.notify_all();
    }

private:
    Far& far_;
};

struct StartCase {
    const char* what;
    SerialFailure writeGives;
    SerialFailure drainGives;
    Outcome outcome;
    ExitCode exitCode;
    const char* cause;  // in the reason; empty for none
};

// Named in test listings by what it is, not by its bytes.
void PrintTo(const StartCase& c, std::ostream* out)
{
    *out << c.what;
}

class StartCommand : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartCommand, UpdatedOnlyWhenTheStartCommandLeft)
{
    const StartCase& c = GetParam();
    delivery::reset();
    Far far;
    far.startWriteGives = c.writeGives;
    far.startDrainGives = c.drainGives;
    PortJobSettings settings;
    settings.openDevice = [&far](const std::string&) { return OpenedDevice{std::make_unique<ModelDevice>(far), {}}; };
    PortJob job({PortChoice::ofNumber(4), "/stand-in/four"}, ImageStore::loadEmbedded(), settings);
    PortJobObserver observer;
    const Summary summary = job.run(observer);
    delivery::reset();

    EXPECT_EQ(summary.outcome, c.outcome);
    EXPECT_EQ(exitCodeOf(summary.outcome), c.exitCode);
    // Every block went through either way: only the start is in doubt.
    EXPECT_EQ(summary.progress.blocks, protocol::kBlocks);
    const std::string reason = reasonText(summary, true);
    if (*c.cause == '\0') {
        EXPECT_EQ(reason, "");
        EXPECT_FALSE(summary.startFailure.failed());
    } else {
        EXPECT_EQ(resultName(summary.outcome), std::string("start-unconfirmed"));
        // The system's own cause is kept until it is worded.
        EXPECT_EQ(summary.startFailure, (c.writeGives.failed() ? c.writeGives : c.drainGives).kind);
        EXPECT_NE(reason.find("the start command may not have reached the device"), std::string::npos) << reason;
        EXPECT_NE(reason.find(c.cause), std::string::npos) << reason;
        EXPECT_NE(reason.find("restart the device"), std::string::npos) << reason;
    }
    std::lock_guard lock(far.mutex);
    EXPECT_TRUE(far.startWritten);
    EXPECT_EQ(far.started, c.writeGives.kind == SerialError::None);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartCommand,
                         ::testing::Values(StartCase{"delivered", {}, {}, Outcome::Updated, ExitCode::Updated, ""},
                                           StartCase{
                                               "writeFailed",
                                               {SerialError::Gone, 22, "The device does not recognize the command"},
                                               {},
                                               Outcome::StartUnconfirmed,
                                               ExitCode::TransferFailed,
                                               "The device does not recognize the command (error 22)"},
                                           StartCase{"drainFailed",
                                                     {},
                                                     {SerialError::TimedOut, 0, "the output queue did not empty"},
                                                     Outcome::StartUnconfirmed,
                                                     ExitCode::TransferFailed,
                                                     "the output queue did not empty"}),
                         [](const auto& info) { return std::string(info.param.what); });

// A device that goes away right after a reply (the system hands over the
// reply, then the next read says the device is gone) ends the update at
// once as a port that went away, with the system's cause, not as a device
// that stopped answering once 3 s of silence have passed.
TEST(PortGone, ADeviceGoneAtTheReadAfterAReplyIsAPortThatWentAway)
{
    delivery::reset();
    Far far;
    far.repliesBeforeGone = 11;  // the identity and ten blocks' values
    PortJobSettings settings;
    settings.openDevice = [&far](const std::string&) { return OpenedDevice{std::make_unique<ModelDevice>(far), {}}; };
    PortJob job({PortChoice::ofNumber(4), "/stand-in/four"}, ImageStore::loadEmbedded(), settings);
    PortJobObserver observer;
    const Summary summary = job.run(observer);
    delivery::reset();

    EXPECT_EQ(summary.outcome, Outcome::TransferFailed);
    EXPECT_EQ(summary.progress.blocks, 10);
    EXPECT_TRUE(summary.transferFailure.portGone);
    EXPECT_FALSE(summary.transferFailure.silent);
    EXPECT_EQ(summary.transferFailure.goneCause.code, 5);  // the system's own cause, kept
    const std::string reason = reasonText(summary, true);
    EXPECT_NE(reason.find("the port went away after block 11 of 508 was sent (Input/output error (error 5))"),
              std::string::npos)
        << reason;
    EXPECT_EQ(reason.find("stopped answering"), std::string::npos) << reason;
}

}  // namespace
}  // namespace korv::cli
