// A labelled station under ThreadSanitizer: scans and picks come from
// several threads at once, junk among them, while devices wait for their
// labels and write, a reader takes the view over and over, and the engine
// is stopped with devices still waiting.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "LineBench.h"
#include "cli/FlashRunSupport.h"
#include "support/Watchdog.h"

namespace korv {
namespace {

using namespace test;
using line::TileState;
using LineLabelsStress = LineBench;

constexpr int kSlots = 4;

std::string labelOf(int round, int slot)
{
    return "KV-" + std::to_string(round) + "00" + std::to_string(slot);
}

TEST_F(LineLabelsStress, ScansFromManyThreadsReachTheSlotsTheyName)
{
    const Watchdog watchdog(std::chrono::seconds(600));
    std::vector<std::unique_ptr<Emulator>> adapters;
    for (int i = 0; i < kSlots; ++i) {
        adapters.push_back(std::make_unique<Emulator>(std::vector<std::string>{"--block-delay", "1"}, "own"));
        ASSERT_TRUE(adapters.back()->ready());
    }
    ASSERT_NO_FATAL_FAILURE(open(stationFile("labels = required\nlabel_pattern = KV-[0-9]{4}\n", kSlots)));
    std::atomic<bool> reading{true};
    std::thread reader([&] {
        while (reading) {
            const line::StationView view = engine->view();
            EXPECT_EQ(view.tiles.size(), static_cast<std::size_t>(kSlots));
        }
    });
    constexpr int kRounds = 3;
    for (int round = 1; round <= kRounds; ++round) {
        for (int i = 0; i < kSlots; ++i)
            plug(*adapters[static_cast<std::size_t>(i)], i);
        for (std::size_t i = 0; i < kSlots; ++i)
            ASSERT_TRUE(waitState(i, TileState::Labelling)) << round << ": " << i;
        std::vector<std::thread> scanners;
        for (int i = 0; i < kSlots; ++i) {
            scanners.emplace_back([&, i] {
                const auto slot = static_cast<std::size_t>(i);
                for (int k = 0; k < 20; ++k) {
                    engine->pick(static_cast<std::size_t>((i + k) % kSlots));
                    engine->scan("junk\x07" + std::to_string(k), slot);
                    engine->scan(std::string(200, 'K'), std::nullopt);
                    engine->scan("KV-" + std::to_string(k), slot);
                }
                engine->scan(labelOf(round, i), slot);
            });
        }
        for (std::thread& scanner : scanners)
            scanner.join();
        for (std::size_t i = 0; i < kSlots; ++i)
            ASSERT_TRUE(waitState(i, TileState::Updated)) << round << ": " << i;
        for (int i = 0; i < kSlots; ++i)
            unplug(i);
        for (std::size_t i = 0; i < kSlots; ++i)
            ASSERT_TRUE(waitState(i, TileState::Waiting)) << round << ": " << i;
    }
    // Stopped while every device waits for its label: each ends, recorded as interrupted.
    for (int i = 0; i < kSlots; ++i)
        plug(*adapters[static_cast<std::size_t>(i)], i);
    for (std::size_t i = 0; i < kSlots; ++i)
        ASSERT_TRUE(waitState(i, TileState::Labelling)) << i;
    engine->stop();
    reading = false;
    reader.join();
    EXPECT_TRUE(engine->busySlots().empty());

    std::map<std::string, int> results;
    for (const std::string& line : recordLines()) {
        const QJsonObject record = parsedJson(line);
        const std::string slot = field(record, "slot");
        ++results[field(record, "result")];
        if (field(record, "result") == "interrupted") {
            EXPECT_EQ(field(record, "reason"), "interrupted before anything was written; the port is closed") << line;
        }
        if (field(record, "result") == "updated") {
            const std::string label = field(record, "label");
            ASSERT_EQ(label.size(), 7U) << line;
            EXPECT_EQ("Стенд " + std::to_string(label.back() - '0' + 1), slot) << line;
        }
    }
    EXPECT_EQ(results, (std::map<std::string, int>{{"updated", kRounds * kSlots}, {"interrupted", kSlots}}));
}

}  // namespace
}  // namespace korv
