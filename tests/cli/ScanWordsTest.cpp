// A scanned code, or a name or a record's words shown beside one, on a
// terminal or a tile: whatever bytes a scanner or a file sent, nothing of
// them can move a cursor, break a line or pass for something else.

#include <gtest/gtest.h>

#include "console/ScanWords.h"

namespace korv::console {
namespace {

struct Shown {
    std::string code;
    bool utf8;
    std::string shown;
};

class PrintableCode : public ::testing::TestWithParam<Shown> {};

TEST_P(PrintableCode, ShowsEveryByteSafely)
{
    EXPECT_EQ(printableCode(GetParam().code, GetParam().utf8), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, PrintableCode,
    ::testing::Values(Shown{"KV-0001", true, "KV-0001"}, Shown{"KV-0001", false, "KV-0001"},
                      Shown{"a\\x41", true, "a\\\\x41"}, Shown{"\x1B[2J", true, "\\x1B[2J"},
                      Shown{"a\tb\r\n", true, "a\\x09b\\x0D\\x0A"}, Shown{"\x7F", true, "\\x7F"},
                      Shown{"Иван", true, "Иван"}, Shown{"Иван", false, "\\xD0\\x98\\xD0\\xB2\\xD0\\xB0\\xD0\\xBD"},
                      Shown{"a\xC2\x85z", true, "a\\xC2\\x85z"}, Shown{"a\xE2\x80\xA8z", true, "a\\xE2\\x80\\xA8z"},
                      Shown{"a\xE2\x80\xA9z", true, "a\\xE2\\x80\\xA9z"}, Shown{"a\xC2\xA0z", true, "a\xC2\xA0z"},
                      Shown{"\xC0\xAF", true, "\\xC0\\xAF"}, Shown{"\xD0", true, "\\xD0"}));

// When and where a label was updated, from its record: the record's own
// local time as a person reads it, the names shown safely.
TEST(RepeatedLabelWords, SayWhenAndWhereFromTheRecord)
{
    const JobWords words = repeatedLabelWords({"2026-12-01T09:03:05+03:00", "Линия 2", "Стенд\x1B[5"}, true);
    EXPECT_EQ(words.headline, "This label was already updated 01.12.2026 at 09:03: Линия 2, Стенд\\x1B[5");
    EXPECT_FALSE(words.advice.empty());
    // A time that is not a record's is shown as it is.
    EXPECT_EQ(repeatedLabelWords({"вчера\n", "L", "S"}, true).headline,
              "This label was already updated вчера\\x0A: L, S");
}

}  // namespace
}  // namespace korv::console
