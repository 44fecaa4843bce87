// Whether the start command left: an update is "updated" only when the
// write of "PUSK" and the wait for it to leave both succeeded. Played by a
// stand-in device that answers as the emulator's model does, since a real
// port cannot be made to refuse one write of all.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <ostream>
#include <string_view>
#include <utility>

#include "console/ExitCode.h"
#include "console/Reasons.h"
#include "devsim/DeviceModel.h"
#include "jobs/PortJob.h"
#include "link/Link.h"
#include "support/StandInDevice.h"

namespace korv::cli {

using namespace korv::console;
using namespace korv::jobs;
namespace {

using namespace std::chrono_literals;

// The emulator's model as the far end of a line in memory, with the start
// command's own write and drain made to fail at will.
struct Far {
    SerialFailure startWriteGives;  // the write made once the device waits for "PUSK"
    SerialFailure startDrainGives;  // a drain once it has been written

    devsim::DeviceModel model;
    bool started = false;  // the model took the start command
    bool startWritten = false;
    test::StandInLine line;

    Far()
    {
        line.goneCause = {SerialError::Gone, 5, "Input/output error"};
        line.farSide = [this](std::string_view bytes) {
            if (model.stage() == devsim::DeviceModel::Stage::AwaitingStart) {
                startWritten = true;
                line.drainGives = startDrainGives;
                if (startWriteGives.failed())
                    return test::FarAnswer{startWriteGives, {}};
            }
            devsim::Output out = model.feed(bytes);
            started = started || std::any_of(out.events.begin(), out.events.end(), [](const devsim::Event& e) {
                          return e.kind == devsim::EventKind::Started;
                      });
            return test::FarAnswer{{}, std::move(out.writes)};
        };
    }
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

// A whole job, the built-in image written over the stand-in line to far's device.
Summary runJob(Far& far)
{
    delivery::reset();
    PortJobSettings settings;
    settings.openDevice = far.line.opener();
    PortJob job({PortChoice::ofNumber(4), "/stand-in/four"}, ImageStore::loadEmbedded(), settings);
    PortJobObserver observer;
    Summary summary = job.run(observer);
    delivery::reset();
    return summary;
}

class StartCommand : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartCommand, UpdatedOnlyWhenTheStartCommandLeft)
{
    const StartCase& c = GetParam();
    Far far;
    far.startWriteGives = c.writeGives;
    far.startDrainGives = c.drainGives;
    const Summary summary = runJob(far);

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
    std::lock_guard lock(far.line.mutex);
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
    Far far;
    far.line.piecesBeforeGone = 11;  // the identity and ten blocks' values
    const Summary summary = runJob(far);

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
