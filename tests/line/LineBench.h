#pragma once

// The line window's engine run in the test's own process on a station whose
// adapters are emulators (tests/support/StationBench.h), with every view the
// engine told of kept in the order it was told.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/EmulatorProcess.h"
#include "line/LineStart.h"
#include "support/StationBench.h"
#include "support/WaitFor.h"

namespace korv::test {

class LineBench : public ::testing::Test, protected StationBench {
protected:
    using Emulator = EmulatorProcess;
    static constexpr std::chrono::seconds kLimit{120};  // a bound on a whole update, which measures nothing

    void SetUp() override
    {
        // Read by the engine's threads, which do not run yet.
        ::setenv("KORVANTEMIS_PORT_MAP", ports.c_str(), 1);   // NOLINT(concurrency-mt-unsafe)
        ::setenv("KORVANTEMIS_BY_PATH", sockets.c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
    }
    void TearDown() override
    {
        if (engine)
            engine->stop();
    }

    // Opens the station file and starts its engine.
    void open(const std::string& file)
    {
        line::LineStart start = line::openLine(std::filesystem::path(file));
        ASSERT_TRUE(start.engine) << start.problem;
        engine = std::move(start.engine);
        engine->start([this] {
            // Called outside the engine's lock: a face takes its copy here too.
            line::StationView view = engine->view();
            std::lock_guard lock(mutex_);
            told_.push_back(std::move(view));
        });
    }

    line::Tile tile(std::size_t slot) const { return engine->view().tiles.at(slot); }

    // Waits until the slot's tile is in state.
    bool waitState(std::size_t slot, line::TileState state) const
    {
        return waitFor([&] { return tile(slot).state == state; }, kLimit);
    }

    // The slot's tiles as they were told, each state once in a row.
    std::vector<line::Tile> toldTiles(std::size_t slot) const
    {
        std::lock_guard lock(mutex_);
        std::vector<line::Tile> tiles;
        for (const line::StationView& view : told_) {
            if (tiles.empty() || tiles.back().state != view.tiles.at(slot).state)
                tiles.push_back(view.tiles.at(slot));
        }
        return tiles;
    }

    std::unique_ptr<line::LineEngine> engine;

private:
    mutable std::mutex mutex_;
    std::vector<line::StationView> told_;
};

}  // namespace korv::test
