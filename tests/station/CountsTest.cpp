#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "station/Counts.h"

namespace korv::station {
namespace {

using namespace std::chrono;

constexpr Day kDay13{year{2026}, December, day{13}};
constexpr Day kDay14{year{2026}, December, day{14}};
constexpr Day kDay15{year{2026}, December, day{15}};

constexpr Verdict kUpdated = Verdict::Updated;
constexpr Verdict kFailed = Verdict::Failed;

TEST(StationCounts, EachSlotCountsItsOwnAndTheStationAll)
{
    Counts counts(3);
    counts.add(0, kUpdated, kDay14);
    counts.add(0, kFailed, kDay14);
    counts.add(2, kUpdated, kDay14);
    EXPECT_EQ(counts.slot(0, kDay14), (SlotCounts{{1, 1}, {1, 1}}));
    EXPECT_EQ(counts.slot(1, kDay14), (SlotCounts{}));
    EXPECT_EQ(counts.slot(2, kDay14), (SlotCounts{{1, 0}, {1, 0}}));
    EXPECT_EQ(counts.station(kDay14), (SlotCounts{{2, 1}, {2, 1}}));
}

// A device only identified was neither updated nor failed, in this run and
// read back from an earlier one.
TEST(StationCounts, AnIdentifiedDeviceCountsAsNeither)
{
    Counts counts(1);
    counts.addEarlier(0, Verdict::Neither, kDay14);
    counts.add(0, Verdict::Neither, kDay14);
    counts.add(0, kFailed, kDay14);
    EXPECT_EQ(counts.slot(0, kDay14), (SlotCounts{{0, 1}, {0, 1}}));
}

// Midnight starts the day's counts afresh; the counts since the start go on.
TEST(StationCounts, MidnightStartsTheDayAfresh)
{
    Counts counts(2);
    counts.add(0, kUpdated, kDay14);
    counts.add(1, kFailed, kDay14);
    // Asked after midnight, before anything happened that day.
    EXPECT_EQ(counts.slot(0, kDay15), (SlotCounts{{1, 0}, {}}));
    counts.add(1, kUpdated, kDay15);
    EXPECT_EQ(counts.slot(0, kDay15), (SlotCounts{{1, 0}, {}}));
    EXPECT_EQ(counts.slot(1, kDay15), (SlotCounts{{1, 1}, {1, 0}}));
    EXPECT_EQ(counts.station(kDay15), (SlotCounts{{2, 1}, {1, 0}}));
}

// The clock set back across midnight (a time server's correction) neither
// starts the later day's counts again nor counts its attempts for it.
TEST(StationCounts, TheClockSetBackAcrossMidnightKeepsTheDaysCounts)
{
    Counts counts(1);
    counts.add(0, kUpdated, kDay15);
    counts.add(0, kUpdated, kDay15);
    counts.add(0, kFailed, kDay14);
    EXPECT_EQ(counts.slot(0, kDay15), (SlotCounts{{2, 1}, {2, 0}}));
    counts.add(0, kFailed, kDay15);
    EXPECT_EQ(counts.slot(0, kDay15), (SlotCounts{{2, 2}, {2, 1}}));
}

// Earlier runs of the day count for the day only; those of other days not at all.
TEST(StationCounts, EarlierRunsCountForTheirDayOnly)
{
    Counts counts(1);
    counts.addEarlier(0, kUpdated, kDay13);
    counts.addEarlier(0, kUpdated, kDay14);
    counts.addEarlier(0, kFailed, kDay14);
    counts.add(0, kUpdated, kDay14);
    EXPECT_EQ(counts.slot(0, kDay14), (SlotCounts{{1, 0}, {2, 1}}));
}

TEST(StationCounts, ASlotOutOfRangeCountsNothing)
{
    Counts counts(1);
    counts.add(5, kUpdated, kDay14);
    EXPECT_EQ(counts.station(kDay14), (SlotCounts{}));
}

struct VerdictCase {
    std::string code;
    Verdict verdict;
};

void PrintTo(const VerdictCase& c, std::ostream* out)
{
    *out << '"' << c.code << '"';
}

class ResultVerdict : public testing::TestWithParam<VerdictCase> {};

TEST_P(ResultVerdict, IsDecidedByTheResultsCode)
{
    EXPECT_EQ(verdictOf(GetParam().code), GetParam().verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ResultVerdict,
    testing::Values(VerdictCase{"updated", Verdict::Updated}, VerdictCase{"identified", Verdict::Neither},
                    VerdictCase{"finished-early", Verdict::Failed}, VerdictCase{"start-unconfirmed", Verdict::Failed},
                    VerdictCase{"open-failed", Verdict::Failed}, VerdictCase{"not-identified", Verdict::Failed},
                    VerdictCase{"wrong-device", Verdict::Failed}, VerdictCase{"transfer-failed", Verdict::Failed},
                    VerdictCase{"interrupted", Verdict::Failed}, VerdictCase{"UPDATED", Verdict::Failed},
                    VerdictCase{"", Verdict::Failed}),
    [](const testing::TestParamInfo<VerdictCase>& info) {
        std::string name = info.param.code.empty() ? "empty" : info.param.code;
        for (char& c : name)
            c = c == '-' ? '_' : c;
        return name;
    });

}  // namespace
}  // namespace korv::station
