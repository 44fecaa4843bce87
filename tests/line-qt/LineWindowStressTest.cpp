#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "line-qt/FakeLineEngine.h"
#include "line/qt/LineWindow.h"
#include "line/qt/ResultSounds.h"
#include "line/qt/TileGrid.h"
#include "support/Application.h"
#include "support/Watchdog.h"

namespace korv {
namespace {

using namespace std::chrono_literals;

class Silence : public line::ResultSounds {
public:
    void play(line::ResultSound /*sound*/) override {}
};

// The engine's threads tell of changes without pause while the window
// redraws, and while it goes away: each notice reaches a window that is
// there or none at all.
TEST(LineWindowStress, EngineThreadsChangeTheViewWhileWindowsComeAndGo)
{
    test::application();
    test::Watchdog watchdog(240s);
    test::FakeLineEngine engine;
    engine.change([](line::StationView& view) { view.tiles.resize(8); });
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (std::size_t slot = 0; slot < 4; ++slot)
        threads.emplace_back([&, slot] {
            for (int k = 0; !done; ++k)
                engine.change([&](line::StationView& view) {
                    view.tiles[slot].state = line::TileState::Writing;
                    view.tiles[slot].percent = k % 101;
                });
        });
    Silence sounds;
    for (int round = 0; round < 10; ++round) {
        auto window = std::make_unique<line::LineWindow>(engine, sounds);
        window->start();
        window->show();
        // Until a notice from the threads has been drawn, after the start's own.
        EXPECT_TRUE(test::serveUntil([&] { return window->redraws() >= 2; }, 20s)) << round;
        window.reset();
    }
    done = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(engine.starts(), 10);
}

}  // namespace
}  // namespace korv
