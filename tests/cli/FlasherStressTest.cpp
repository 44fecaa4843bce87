// The flasher's threads under load: whole updates, a device that answers
// wrongly, falls silent (with ticks every few milliseconds), splits its
// replies, hangs up or declares the update finished early, and interrupts
// from another thread at random moments.
// Every round must end, and no round may report an update the device did
// not get. Several ports at once must not reach into each other.

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "console/Reasons.h"
#include "jobs/Flasher.h"
#include "jobs/PortJob.h"
#include "support/FastReplyTimers.h"
#include "support/Pty.h"
#include "support/ScriptedDevice.h"
#include "support/Watchdog.h"
#include "update/Protocol.h"
#include "update/ThreadReplyTimer.h"

namespace korv::cli {

using namespace korv::console;
using namespace korv::jobs;
namespace {

using namespace std::chrono_literals;

// Runs the flasher against a scripted device over a pseudo-terminal, first one port per round with
// one fault per round, then four ports at once on their own threads sharing one wire trace. Each
// round resets delivery state, builds a fresh Pty and ScriptedDevice, runs identify and then write
// (or close when identify fails), and joins any interrupting thread before checking anything. The
// outcome is then checked against the device's recorded events and the image it received. The
// second test also reads the trace file back once the jobs and the trace are released, and checks
// that each port's last line names its result.
TEST(FlasherStress, EveryRoundEndsAndOnlyACompleteUpdateCountsAsOne)
{
    test::Watchdog watchdog(600s);
    // Silent and hang-up rounds use these 2 ms ticks so that waiting for a reply that never comes
    // ends quickly; the other rounds use the thread timers.
    const ReplyTimerFactory fastTimers = test::fastReplyTimers(2ms);
    // A fixed seed makes every run pick the same fault blocks and interrupt delays, so a failing
    // round can be repeated.
    std::mt19937 random(20261210);
    for (int round = 0; round < 49; ++round) {
        SCOPED_TRACE(round);
        delivery::reset();
        test::Pty pty;

        // round % 7 cycles through all seven faults, so 49 rounds give each fault seven rounds;
        // round 8, for example, is Wrong.
        enum { None, Wrong, Silent, Split, HangUp, Interrupted, Early } fault = static_cast<decltype(fault)>(round % 7);
        devsim::DeviceOptions options;
        // The block, 0 to 11, at which the fault strikes. It is drawn every round, even when the
        // fault ignores it, so later rounds see the same random sequence.
        const int block = static_cast<int>(random() % 12);
        if (fault == Wrong)
            options.wrongCrcAt = block;
        if (fault == Silent)
            options.silentAt = block;
        if (fault == Split)
            options.splitReplies = true;
        if (fault == HangUp)
            options.hangupAt = block;
        if (fault == Early)
            options.finishAt = block;
        test::ScriptedDevice device(pty, options);

        const bool waitsForSilence = fault == Silent || fault == HangUp;
        Flasher flasher({waitsForSilence ? fastTimers : threadReplyTimers(), ImageStore::loadEmbedded()});
        std::thread interrupter;
        if (fault == Interrupted) {
            // The interrupt lands up to 100 ms after the start: during identify, during write, or
            // after the run has already ended.
            const auto after = std::chrono::microseconds(random() % 100000);
            interrupter = std::thread([&flasher, after] {
                std::this_thread::sleep_for(after);
                flasher.interrupt();
            });
        }
        // Only an Identified outcome leads to write; any other outcome closes the flasher here
        // instead.
        Outcome outcome = flasher.identify(pty.slavePath(), 5s);
        if (outcome == Outcome::Identified)
            outcome = flasher.write([](const Progress&) {}, 1ms);
        else
            flasher.close();
        // The interrupter is joined before the checks, so it no longer touches the flasher when
        // the flasher goes out of scope.
        if (interrupter.joinable())
            interrupter.join();

        // This holds under every fault: Updated requires that the device logged Finished and holds
        // a full image.
        if (outcome == Outcome::Updated) {
            const auto events = device.events();
            EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                                    [](const devsim::Event& e) { return e.kind == devsim::EventKind::Finished; }));
            EXPECT_EQ(device.image().size(), protocol::kImageBytes);
        }
        if (fault == None) {
            EXPECT_EQ(outcome, Outcome::Updated);
        }
        // Split and Interrupted rounds get only the check above, since more than one outcome is
        // acceptable for them.
        if (fault == Wrong || fault == Silent || fault == HangUp) {
            EXPECT_NE(outcome, Outcome::Updated);
        }
        if (fault == Early) {
            EXPECT_EQ(outcome, Outcome::FinishedEarly);
            // With finishAt 3, for example, the flasher must report 4 blocks written.
            EXPECT_EQ(flasher.progress().blocks, block + 1);
            const auto events = device.events();
            EXPECT_FALSE(std::any_of(events.begin(), events.end(),
                                     [](const devsim::Event& e) { return e.kind == devsim::EventKind::Started; }));
        }
    }
    // Reset once more so that delivery state after this test is as it was when the rounds started.
    delivery::reset();
}

// Four ports updated at once, each on its own thread with its own flasher,
// one of them answering wrongly and one hanging up, some rounds interrupted
// from another thread, all tracing into one file: each port ends as its own
// device made it end, and its trace ends with its result.
TEST(FlasherStress, PortsAtOnceEndEachAsTheirOwnDeviceMadeThem)
{
    test::Watchdog watchdog(600s);
    std::mt19937 random(20261211);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        delivery::reset();
        constexpr int kPorts = 4;
        std::vector<std::unique_ptr<test::Pty>> ptys;
        std::vector<std::unique_ptr<test::ScriptedDevice>> devices;
        std::vector<std::unique_ptr<PortJob>> jobs;
        const ImageStore image = ImageStore::loadEmbedded();
        test::TempDir dir;
        std::string error;
        // A single trace file is shared by all four jobs, and also by the result notes written
        // from their threads.
        std::shared_ptr<WireTrace> trace = WireTrace::open(dir.path() + "/wire.trace", "stress", error);
        ASSERT_TRUE(trace) << error;
        for (int i = 0; i < kPorts; ++i) {
            ptys.push_back(std::make_unique<test::Pty>());
            devsim::DeviceOptions options;
            if (i == 1)
                options.wrongCrcAt = static_cast<int>(random() % 50);
            if (i == 2)
                options.hangupAt = static_cast<int>(random() % 50);
            devices.push_back(std::make_unique<test::ScriptedDevice>(*ptys.back(), options));
            // The trace check below matches job i's lines by " COM" followed by i + 1.
            const PortTarget target{PortChoice::ofNumber(i + 1), ptys.back()->slavePath()};
            jobs.push_back(std::make_unique<PortJob>(target, image, PortJobSettings{5s, false, trace}));
        }
        std::vector<Summary> summaries(kPorts);
        std::vector<std::thread> threads;
        for (int i = 0; i < kPorts; ++i) {
            threads.emplace_back([&, i] {
                PortJobObserver observer;
                Summary& summary = summaries[static_cast<std::size_t>(i)];
                // Each thread writes only its own summary slot, so no lock is needed; the main
                // thread reads the slots only after join.
                summary = jobs[static_cast<std::size_t>(i)]->run(observer);
                // As a face notes it: whatever the port's threads still do
                // must not reach the trace after this.
                trace->note(summary.port, std::string("result ") + resultName(summary.outcome));
            });
        }
        const bool interrupted = round % 2 == 1;
        if (interrupted) {
            // Odd rounds wait up to 60 ms, then interrupt every job at once.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
            for (const std::unique_ptr<PortJob>& job : jobs)
                job->interrupt();
        }
        for (std::thread& thread : threads)
            thread.join();

        for (int i = 0; i < kPorts; ++i) {
            const Summary& summary = summaries[static_cast<std::size_t>(i)];
            SCOPED_TRACE(summary.port);
            if (summary.outcome == Outcome::Updated) {
                EXPECT_EQ(devices[static_cast<std::size_t>(i)]->image().size(), protocol::kImageBytes);
            }
            if (i == 1 || i == 2) {
                EXPECT_NE(summary.outcome, Outcome::Updated);
            } else if (!interrupted) {
                // Clean ports must update when not interrupted; in interrupted rounds they may end
                // either Updated or Interrupted.
                EXPECT_EQ(summary.outcome, Outcome::Updated) << reasonText(summary, true);
            } else {
                EXPECT_TRUE(summary.outcome == Outcome::Updated || summary.outcome == Outcome::Interrupted)
                    << reasonText(summary, true);
            }
        }
        // The jobs and the trace are released first, so that nothing more can reach the file while
        // it is read back.
        jobs.clear();
        trace.reset();
        std::ifstream file(dir.path() + "/wire.trace");
        std::vector<std::string> lastOfPort(kPorts);
        // Keeps the last line that mentions each port.
        for (std::string line; std::getline(file, line);) {
            for (int i = 0; i < kPorts; ++i) {
                if (line.find(" COM" + std::to_string(i + 1) + " ") != std::string::npos)
                    lastOfPort[static_cast<std::size_t>(i)] = line;
            }
        }
        for (int i = 0; i < kPorts; ++i) {
            const std::string result = std::string(" COM") + std::to_string(i + 1) + " result "
                + resultName(summaries[static_cast<std::size_t>(i)].outcome);
            // That last line must be the result note written after run returned, such as " COM2
            // result " followed by the outcome's name.
            EXPECT_NE(lastOfPort[static_cast<std::size_t>(i)].find(result), std::string::npos)
                << lastOfPort[static_cast<std::size_t>(i)];
        }
    }
    delivery::reset();
}

}  // namespace
}  // namespace korv::cli
