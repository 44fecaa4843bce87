#include <gtest/gtest.h>

#include "serial/SerialDevice.h"
#include "support/DeviceLine.h"

namespace korv {
namespace {

// The rate a driver reads back is taken within 1 % of the one asked for:
// 38400, as Wine's pseudo-terminal and some adapters round 38462, works;
// a rate further off would garble the line and is refused.
TEST(LineReadBack, RateWithinOnePercentIsAccepted)
{
    const unsigned asked = test::kDeviceLine.bitRate;
    ASSERT_EQ(asked, 38462u);
    // 1 % of 38462 is 384.62: 384 off is inside, 385 outside.
    const struct {
        unsigned readBack;
        bool accepted;
    } cases[] = {
        {38462, true},  {38400, true},  {38078, true},  {38846, true},  {38077, false},
        {38847, false}, {38000, false}, {57600, false}, {19200, false}, {0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bitRateAccepted(c.readBack, asked), c.accepted) << c.readBack;
    // Rates far above the line's do not overflow into acceptance.
    EXPECT_FALSE(bitRateAccepted(4'000'000'000u, asked));
    EXPECT_TRUE(bitRateAccepted(3'990'000'000u, 4'000'000'000u));
}

}  // namespace
}  // namespace korv
