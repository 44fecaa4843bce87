#include <gtest/gtest.h>

#include "station/Counts.h"

namespace korv::station {
namespace {

TEST(StationCounts, EachSlotCountsItsOwnAndTheStationAll)
{
    Counts counts(3);
    counts.add(0, true, "2026-12-14");
    counts.add(0, false, "2026-12-14");
    counts.add(2, true, "2026-12-14");
    EXPECT_EQ(counts.slot(0, "2026-12-14"), (SlotCounts{{1, 1}, {1, 1}}));
    EXPECT_EQ(counts.slot(1, "2026-12-14"), (SlotCounts{}));
    EXPECT_EQ(counts.slot(2, "2026-12-14"), (SlotCounts{{1, 0}, {1, 0}}));
    EXPECT_EQ(counts.station("2026-12-14"), (SlotCounts{{2, 1}, {2, 1}}));
}

// Midnight starts the day's counts afresh; the counts since the start go on.
TEST(StationCounts, MidnightStartsTheDayAfresh)
{
    Counts counts(2);
    counts.add(0, true, "2026-12-14");
    counts.add(1, false, "2026-12-14");
    // Asked after midnight, before anything happened that day.
    EXPECT_EQ(counts.slot(0, "2026-12-15"), (SlotCounts{{1, 0}, {}}));
    counts.add(1, true, "2026-12-15");
    EXPECT_EQ(counts.slot(0, "2026-12-15"), (SlotCounts{{1, 0}, {}}));
    EXPECT_EQ(counts.slot(1, "2026-12-15"), (SlotCounts{{1, 1}, {1, 0}}));
    EXPECT_EQ(counts.station("2026-12-15"), (SlotCounts{{2, 1}, {1, 0}}));
}

// Earlier runs of the day count for the day only; those of other days not at all.
TEST(StationCounts, EarlierRunsCountForTheirDayOnly)
{
    Counts counts(1);
    counts.addEarlier(0, true, "2026-12-13");
    counts.addEarlier(0, true, "2026-12-14");
    counts.addEarlier(0, false, "2026-12-14");
    counts.add(0, true, "2026-12-14");
    EXPECT_EQ(counts.slot(0, "2026-12-14"), (SlotCounts{{1, 0}, {2, 1}}));
}

TEST(StationCounts, ASlotOutOfRangeCountsNothing)
{
    Counts counts(1);
    counts.add(5, true, "2026-12-14");
    EXPECT_EQ(counts.station("2026-12-14"), (SlotCounts{}));
}

}  // namespace
}  // namespace korv::station
