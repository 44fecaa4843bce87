/*
 * Checks two readings of a port name and how they differ. portNumberFromName is the lenient check:
 * a case-free "COM" followed by a number from 1 to 255, where extra characters after the digits
 * and leading zeros still give the number. exactPortNumber answers only to the plain form, so
 * "COM3X" and "COM03" give 0 there. portNameOf must build names that exactPortNumber reads back.
 */
#include <gtest/gtest.h>

#include "serial/PortName.h"

namespace korv {
namespace {

struct NameCase {
    const char* name;
    int checked;  // what the open request's name check gives
    int exact;    // what the port map answers to
};

class PortNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PortNameTest, CheckAndExactName)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(portNumberFromName(c.name), c.checked) << '"' << c.name << '"';
    EXPECT_EQ(exactPortNumber(c.name), c.exact) << '"' << c.name << '"';
}

INSTANTIATE_TEST_SUITE_P(Names, PortNameTest,
                         ::testing::Values(NameCase{"COM3", 3, 3}, NameCase{"com3", 3, 3}, NameCase{"Com5", 5, 5},
                                           NameCase{"cOm12", 12, 12}, NameCase{"COM1", 1, 1},
                                           NameCase{"COM255", 255, 255}, NameCase{"COM", 0, 0}, NameCase{"COM0", 0, 0},
                                           NameCase{"COM256", 0, 0}, NameCase{"COM1234", 0, 0}, NameCase{"LPT1", 0, 0},
                                           NameCase{"", 0, 0}, NameCase{"CO", 0, 0}, NameCase{"COM 3", 0, 0},
                                           NameCase{"COM3X", 3, 0}, NameCase{"COM03", 3, 0}, NameCase{"COM003", 3, 0}),
                         [](const auto& info) {
                             // Test names allow only letters, digits and underscores and may not
                             // be empty, so the space in "COM 3" becomes "_" and "" is named
                             // "empty".
                             std::string n = info.param.name;
                             for (char& c : n)
                                 c = c == ' ' ? '_' : c;
                             return n.empty() ? std::string("empty") : n;
                         });

TEST(PortNameOf, IsTheNameTheMapAnswersTo)
{
    // One-, two- and three-digit numbers, plus both ends of the valid range, each survive the
    // round trip.
    for (int n : {1, 9, 10, 99, 255}) {
        EXPECT_EQ(exactPortNumber(portNameOf(n)), n);
    }
    EXPECT_EQ(portNameOf(34), "COM34");
}

}  // namespace
}  // namespace korv
