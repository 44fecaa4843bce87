// Names of stations and slots in the order a person reads them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "view/NaturalOrder.h"

namespace korv::view {
namespace {

TEST(NaturalOrder, NumbersByValueTheRestByByte)
{
    // The list is in strictly ascending order. "02a" falls between "2" and "10" because it first
    // equals 2 by value and then has more to compare. The 20-digit number is larger than a 64-bit
    // integer can hold, yet it still sorts last among the Jig names. Cyrillic names follow Latin
    // ones by byte value.
    const std::vector<std::string> ordered{"",
                                           "1",
                                           "2",
                                           "02a",
                                           "10",
                                           "Jig 9",
                                           "Jig 10",
                                           "Jig 10b",
                                           "Jig 99999999999999999999",
                                           "Стенд 1",
                                           "Стенд 2",
                                           "Стенд 10",
                                           "Стенд 10, гнездо 2",
                                           "Стенд 10, гнездо 11",
                                           "Стенд 100"};
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        // Checking every pair both ways shows that naturalLess is irreflexive and asymmetric,
        // which std::sort needs below.
        EXPECT_FALSE(naturalLess(ordered[i], ordered[i])) << ordered[i];
        for (std::size_t j = i + 1; j < ordered.size(); ++j) {
            EXPECT_TRUE(naturalLess(ordered[i], ordered[j])) << ordered[i] << " < " << ordered[j];
            EXPECT_FALSE(naturalLess(ordered[j], ordered[i])) << ordered[j] << " !< " << ordered[i];
        }
    }
    // Leading zeros do not change a number, but the two names stay apart.
    EXPECT_NE(naturalLess("a01", "a1"), naturalLess("a1", "a01"));
    auto shuffled = ordered;
    std::reverse(shuffled.begin(), shuffled.end());
    std::sort(shuffled.begin(), shuffled.end(), naturalLess);
    EXPECT_EQ(shuffled, ordered);
}

}  // namespace
}  // namespace korv::view
