// The line window's engine under ThreadSanitizer: a reader takes the view
// over and over while slots write, and the engine is stopped at a moment
// that differs each round.

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "LineBench.h"
#include "support/Watchdog.h"

namespace korv {
namespace {

using namespace test;
using line::TileState;
using LineStress = LineBench;

TEST_F(LineStress, ViewsTakenWhileSlotsWriteAndTheEngineStops)
{
    const Watchdog watchdog(std::chrono::seconds(600));
    std::vector<std::unique_ptr<Emulator>> adapters;
    for (int i = 0; i < 3; ++i) {
        adapters.push_back(std::make_unique<Emulator>(std::vector<std::string>{"--block-delay", "1"}, "own"));
        ASSERT_TRUE(adapters.back()->ready());
    }
    const std::string file = stationFile({}, 3);
    std::mt19937 random(20261211);
    std::size_t attempts = 0;
    for (int round = 0; round < 6; ++round) {
        open(file);
        std::atomic<bool> reading{true};
        std::atomic<long> views{0};
        std::thread reader([&] {
            while (reading) {
                const line::StationView view = engine->view();
                const std::vector<std::string> busy = engine->busySlots();
                EXPECT_EQ(view.tiles.size(), 3U);
                EXPECT_LE(busy.size(), 3U);
                ++views;
            }
        });
        for (int i = 0; i < 3; ++i)
            plug(*adapters[static_cast<std::size_t>(i)], i);
        // Stopped while identifying, writing or done, as the round falls.
        const int percent = std::uniform_int_distribution<int>(0, 100)(random);
        const bool reached = waitFor(
            [&] {
                const line::StationView view = engine->view();
                return std::all_of(view.tiles.begin(), view.tiles.end(), [&](const line::Tile& tile) {
                    const bool ended = tile.state == TileState::Updated || tile.state == TileState::Failed;
                    return tile.percent >= percent || ended;
                });
            },
            kLimit);
        EXPECT_TRUE(reached) << "round " << round << ": " << percent << " %";
        engine->stop();
        EXPECT_TRUE(engine->busySlots().empty()) << "round " << round;
        reading = false;
        reader.join();
        EXPECT_GT(views.load(), 0);
        const station::Count counted = engine->view().counts.sinceStart;
        attempts += static_cast<std::size_t>(counted.updated + counted.failed);
        engine.reset();
        for (int i = 0; i < 3; ++i)
            unplug(i);
    }
    // Every attempt that reached a device was counted and recorded, whatever it came to.
    EXPECT_EQ(recordLines().size(), attempts);
}

}  // namespace
}  // namespace korv
