// The jig outlier's test, against figures worked by hand.

#include <gtest/gtest.h>

#include "view/JigOutlier.h"

namespace korv::view {
namespace {

TEST(JigOutlier, FisherOneSidedAsWorkedByHand)
{
    struct Case {
        long slotFailed, slotAttempts, othersFailed, othersAttempts;
        double p;
    };
    const Case cases[] = {
        // The lady tasting tea: 3 of 4 against 1 of 4, p = 17/70.
        {3, 4, 1, 4, 17.0 / 70.0},
        // Every failure in the slot: 1/C(8,4).
        {4, 4, 0, 4, 1.0 / 70.0},
        // No failure at all, or fewer than expected: nothing stands out.
        {0, 10, 0, 30, 1.0},
        {0, 4, 4, 4, 1.0},
        // 1 of 2 against 0 of 2: 1 - C(3,2)/C(4,2) = 1/2.
        {1, 2, 0, 2, 0.5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(fisherOneSided(c.slotFailed, c.slotAttempts, c.othersFailed, c.othersAttempts), c.p, 1e-9)
            << c.slotFailed << "/" << c.slotAttempts << " against " << c.othersFailed << "/" << c.othersAttempts;
}

TEST(JigOutlier, AWornJigStandsOutAndAnUnluckyOneDoesNot)
{
    // 12 failures in 100 against 6 in 300 (2 %): called out.
    EXPECT_LT(fisherOneSided(12, 100, 6, 300), kOutlierThreshold);
    // 4 in 100 against 6 in 300: within chance.
    EXPECT_GT(fisherOneSided(4, 100, 6, 300), kOutlierThreshold);
}

}  // namespace
}  // namespace korv::view
