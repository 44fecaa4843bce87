// A station whose devices carry labels, against emulated devices: each
// identified device waits for its label before it is written, a scan goes
// to the slot it is meant for, and the records carry the label, the
// operator and the work order.

// Before Qt's headers: their "slots" is a macro, and a station has slots.
#include "line/StationLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "LineBench.h"
#include "cli/FlashRunSupport.h"

namespace korv {
namespace {

using namespace test;
using jobs::ScanOutcome;
using jobs::ScanRefusal;
using line::TileLabel;
using line::TileState;
using LineLabels = LineBench;

const std::string kLabelled = "labels = required\nlabel_pattern = KV-[0-9]{4}\n";

// Devices that take a moment to write, so that a test can act while they do.
std::unique_ptr<EmulatorProcess> slowDevice()
{
    return std::make_unique<EmulatorProcess>(std::vector<std::string>{"--block-delay", "2"}, "own");
}

std::vector<QJsonObject> recordsOf(const StationBench& bench)
{
    std::vector<QJsonObject> all;
    for (const std::string& line : bench.recordLines())
        all.push_back(parsedJson(line));
    return all;
}

// The device is identified, then waits: nothing is written until its label
// comes, a code that is not a label of the station is refused on its tile,
// and the label goes into the record.
TEST_F(LineLabels, ADeviceWaitsForItsLabelAndItsRecordCarriesIt)
{
    const auto device = slowDevice();
    ASSERT_TRUE(device->ready());
    ASSERT_NO_FATAL_FAILURE(open(stationFile(kLabelled + "work_order = ЗН-118\n")));
    plug(*device, 0);
    ASSERT_TRUE(waitState(0, TileState::Labelling));
    EXPECT_EQ(tile(0).label.state, TileLabel::State::Wanted);
    EXPECT_EQ(tile(0).label.queue, 1);
    ASSERT_TRUE(tile(0).device);

    engine->scan("KV-12", std::nullopt);
    ASSERT_TRUE(waitFor([&] { return tile(0).label.state == TileLabel::State::Refused; }, kLimit));
    EXPECT_EQ(tile(0).label.refusal, ScanRefusal::NoMatch);
    EXPECT_EQ(tile(0).label.code, "KV-12");
    EXPECT_EQ(tile(0).state, TileState::Labelling);

    engine->scan("KV-0001", std::nullopt);
    ASSERT_TRUE(waitState(0, TileState::Updated));
    EXPECT_EQ(tile(0).label.state, TileLabel::State::Taken);
    EXPECT_EQ(tile(0).label.code, "KV-0001");
    // Labelling came between identifying and writing: nothing was written before the label.
    std::vector<TileState> states;
    for (const line::Tile& told : toldTiles(0))
        states.push_back(told.state);
    EXPECT_EQ(states,
              (std::vector<TileState>{TileState::Waiting, TileState::Identifying, TileState::Labelling,
                                      TileState::Writing, TileState::Updated}));
    engine->stop();

    const std::vector<QJsonObject> written = recordsOf(*this);
    ASSERT_EQ(written.size(), 1U);
    EXPECT_EQ(field(written[0], "result"), "updated");
    EXPECT_EQ(field(written[0], "label"), "KV-0001");
    EXPECT_EQ(field(written[0], "work_order"), "ЗН-118");
    EXPECT_EQ(field(written[0], "operator"), "");
}

// A scan goes to the slot that has waited longest, unless a slot was
// picked: the picked one takes the next label.
TEST_F(LineLabels, AScanGoesToThePickedSlotElseToTheOldest)
{
    std::vector<std::unique_ptr<EmulatorProcess>> devices;
    for (int i = 0; i < 3; ++i) {
        devices.push_back(slowDevice());
        ASSERT_TRUE(devices.back()->ready());
    }
    ASSERT_NO_FATAL_FAILURE(open(stationFile(kLabelled)));
    // Plugged in the order 2, 1, 3: each waits before the next comes.
    for (const int slot : {1, 0, 2}) {
        plug(*devices[static_cast<std::size_t>(slot)], slot);
        ASSERT_TRUE(waitState(static_cast<std::size_t>(slot), TileState::Labelling)) << slot;
    }
    EXPECT_EQ(tile(1).label.queue, 1);
    EXPECT_EQ(tile(0).label.queue, 2);
    EXPECT_EQ(tile(2).label.queue, 3);

    engine->pick(2);
    ASSERT_TRUE(waitFor([&] { return tile(2).label.picked; }, kLimit));
    EXPECT_EQ(tile(2).label.queue, 1);
    EXPECT_EQ(tile(1).label.queue, 2);
    engine->scan("KV-0003", std::nullopt);
    engine->scan("KV-0002", std::nullopt);
    engine->scan("KV-0001", std::nullopt);
    for (std::size_t i = 0; i < 3; ++i)
        ASSERT_TRUE(waitState(i, TileState::Updated)) << i;
    engine->stop();

    std::map<std::string, std::string> labels;
    for (const QJsonObject& record : recordsOf(*this))
        labels[field(record, "slot")] = field(record, "label");
    EXPECT_EQ(
        labels,
        (std::map<std::string, std::string>{{"Стенд 1", "KV-0001"}, {"Стенд 2", "KV-0002"}, {"Стенд 3", "KV-0003"}}));
}

// A label recorded as updated is said so, with when and where, and is
// written again only at its second scan; a label already on another
// slot's device is refused.
TEST_F(LineLabels, ALabelUpdatedBeforeIsWrittenOnlyAtItsSecondScan)
{
    const auto first = slowDevice();
    const auto second = slowDevice();
    ASSERT_TRUE(first->ready());
    ASSERT_TRUE(second->ready());
    ASSERT_NO_FATAL_FAILURE(open(stationFile(kLabelled)));
    plug(*first, 0);
    ASSERT_TRUE(waitState(0, TileState::Labelling));
    engine->scan("KV-0007", std::nullopt);
    ASSERT_TRUE(waitState(0, TileState::Updated));
    unplug(0);
    ASSERT_TRUE(waitState(0, TileState::Waiting));

    plug(*second, 1);
    ASSERT_TRUE(waitState(1, TileState::Labelling));
    engine->scan("KV-0007", std::nullopt);
    ASSERT_TRUE(waitFor([&] { return tile(1).label.state == TileLabel::State::Repeated; }, kLimit));
    const TileLabel repeated = tile(1).label;
    ASSERT_TRUE(repeated.earlier);
    EXPECT_EQ(repeated.earlier->slot, "Стенд 1");
    EXPECT_EQ(repeated.earlier->station, "Линия 2");
    EXPECT_EQ(repeated.earlier->time, field(recordsOf(*this).at(0), "time"));
    EXPECT_EQ(tile(1).state, TileState::Labelling);

    // Another code starts over; the same one twice in a row writes.
    engine->scan("KV-0008", 1);
    ASSERT_TRUE(waitState(1, TileState::Updated));
    EXPECT_EQ(tile(1).label.code, "KV-0008");
    unplug(1);
    ASSERT_TRUE(waitState(1, TileState::Waiting));
    plug(*second, 1);
    ASSERT_TRUE(waitState(1, TileState::Labelling));
    engine->scan("KV-0008", 1);
    ASSERT_TRUE(waitFor([&] { return tile(1).label.state == TileLabel::State::Repeated; }, kLimit));
    engine->scan("KV-0008", 1);
    ASSERT_TRUE(waitState(1, TileState::Updated));
    engine->stop();

    std::vector<std::string> labels;
    for (const QJsonObject& record : recordsOf(*this))
        labels.push_back(field(record, "label"));
    EXPECT_EQ(labels, (std::vector<std::string>{"KV-0007", "KV-0008", "KV-0008"}));
}

// A device taken away while it waits for its label is recorded as such,
// counting as neither; a label scanned for it once, waiting for its
// second scan, is dropped with a word on the tile.
TEST_F(LineLabels, ADeviceTakenAwayBeforeItsLabelIsNeitherUpdatedNorFailed)
{
    const auto device = slowDevice();
    ASSERT_TRUE(device->ready());
    ASSERT_NO_FATAL_FAILURE(open(stationFile(kLabelled)));
    plug(*device, 0);
    ASSERT_TRUE(waitState(0, TileState::Labelling));
    engine->scan("KV-0001", std::nullopt);
    ASSERT_TRUE(waitState(0, TileState::Updated));
    unplug(0);
    ASSERT_TRUE(waitState(0, TileState::Waiting));
    plug(*device, 0);
    ASSERT_TRUE(waitState(0, TileState::Labelling));
    engine->scan("KV-0001", std::nullopt);
    ASSERT_TRUE(waitFor([&] { return tile(0).label.state == TileLabel::State::Repeated; }, kLimit));
    unplug(0);
    ASSERT_TRUE(waitFor([&] { return tile(0).label.state == TileLabel::State::Dropped; }, kLimit));
    ASSERT_TRUE(waitState(0, TileState::Waiting));
    EXPECT_EQ(tile(0).label.code, "KV-0001");
    EXPECT_TRUE(engine->busySlots().empty());
    engine->stop();

    EXPECT_EQ(engine->view().counts.sinceStart, (station::Count{1, 0}));
    const std::vector<QJsonObject> written = recordsOf(*this);
    ASSERT_EQ(written.size(), 2U);
    EXPECT_EQ(field(written[1], "result"), "no-label");
    EXPECT_EQ(field(written[1], "label"), "");
}

// With an operator required, nothing is taken until someone signs in; the
// records then name the operator and the work order scanned.
TEST_F(LineLabels, RecordsNameTheOperatorAndTheWorkOrderScanned)
{
    const auto device = slowDevice();
    ASSERT_TRUE(device->ready());
    ASSERT_NO_FATAL_FAILURE(open(stationFile(kLabelled + "operator = required\nwork_order_prefix = ЗН-\n")));
    EXPECT_TRUE(engine->view().signInRequired);
    engine->scan("Иванова А. П.", std::nullopt);
    ASSERT_TRUE(waitFor([&] { return engine->view().operatorName == "Иванова А. П."; }, kLimit));
    engine->scan("ЗН-2026-044", std::nullopt);
    ASSERT_TRUE(waitFor([&] { return engine->view().workOrder == "ЗН-2026-044"; }, kLimit));
    ASSERT_TRUE(engine->view().lastScan);
    EXPECT_EQ(engine->view().lastScan->kind, ScanOutcome::Kind::WorkOrder);
    plug(*device, 0);
    ASSERT_TRUE(waitState(0, TileState::Labelling));
    engine->scan("KV-0100", 0);
    ASSERT_TRUE(waitState(0, TileState::Updated));
    // The same name again signs out.
    engine->scan("Иванова А. П.", std::nullopt);
    ASSERT_TRUE(waitFor([&] { return engine->view().operatorName.empty(); }, kLimit));
    engine->stop();

    const std::vector<QJsonObject> written = recordsOf(*this);
    ASSERT_EQ(written.size(), 1U);
    EXPECT_EQ(field(written[0], "operator"), "Иванова А. П.");
    EXPECT_EQ(field(written[0], "work_order"), "ЗН-2026-044");
    EXPECT_EQ(field(written[0], "label"), "KV-0100");
}

}  // namespace
}  // namespace korv
