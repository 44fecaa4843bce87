/*
 * Checks UUID text: random ones have the version 4 shape and differ, uuidText sets the version
 * nibble and variant bits while keeping all other bits, digestUuid is version 8 of a digest's
 * first sixteen bytes, and uuidOf accepts only the hyphenated 36-character shape, in either case,
 * returning it in lower case.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "host/Uuid.h"

namespace korv {
namespace {

// Lower-case hex only; the third group begins with the version digit 4 and the fourth with 8, 9, a
// or b, which is variant bits 10.
const std::regex kVersion4{"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"};

TEST(Uuid, RandomOnesHaveTheVersion4Shape)
{
    for (int i = 0; i < 64; ++i) {
        const std::string id = randomUuid();
        EXPECT_TRUE(std::regex_match(id, kVersion4)) << id;
    }
}

TEST(Uuid, RandomOnesDiffer)
{
    std::set<std::string> seen;
    constexpr int kCount = 1000;
    for (int i = 0; i < kCount; ++i)
        seen.insert(randomUuid());
    // The set drops duplicates, so any repeat among the thousand leaves it smaller.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kCount));
}

// Every bit but the version's and the variant's comes from the bytes.
TEST(Uuid, TextSetsTheVersionAndTheVariantAndKeepsTheRest)
{
    UuidBytes ones{};
    ones.fill(0xFF);
    // Byte 6 holds the version in its high nibble, 0xFF becoming 0x4F, and byte 8 gets top bits
    // 10, 0xFF becoming 0xBF; from zeros with version 8 both become 0x80.
    EXPECT_EQ(uuidText(ones, 4), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    EXPECT_EQ(uuidText(UuidBytes{}, 8), "00000000-0000-8000-8000-000000000000");
    const UuidBytes counting{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                             0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(uuidText(counting, 4), "00112233-4455-4677-8899-aabbccddeeff");
}

TEST(Uuid, FromADigestIsVersion8OfItsFirstSixteenBytes)
{
    std::array<std::uint8_t, 32> digest{};
    for (std::size_t i = 0; i < digest.size(); ++i)
        digest[i] = static_cast<std::uint8_t>(0xA0 + i);
    // Byte 6 is 0xA6 and becomes 0x86 for version 8; byte 8 is 0xA8, already 10 in its top bits,
    // so it stays a8.
    EXPECT_EQ(digestUuid(digest), "a0a1a2a3-a4a5-86a7-a8a9-aaabacadaeaf");
    digest[16] = 0;
    EXPECT_EQ(digestUuid(digest), "a0a1a2a3-a4a5-86a7-a8a9-aaabacadaeaf") << "bytes past the sixteenth are not used";
    digest[15] = 0;
    // Byte 15 gives the last two hex digits, so it is the last byte read.
    EXPECT_EQ(digestUuid(digest), "a0a1a2a3-a4a5-86a7-a8a9-aaabacadae00");
}

struct ReadCase {
    const char* name;
    std::string text;
    std::string uuid;  // empty: refused
};

// Makes gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

class UuidRead : public testing::TestWithParam<ReadCase> {};

TEST_P(UuidRead, TakesTheShapeInEitherCaseAsLowerCase)
{
    // An empty expected value means the text is refused; other_version shows that the version
    // digit is not checked when reading.
    EXPECT_EQ(uuidOf(GetParam().text), GetParam().uuid);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UuidRead,
    testing::Values(ReadCase{"lower", "5b0e8c1a-7d3f-4e29-9a61-2c4b8f0d7e13", "5b0e8c1a-7d3f-4e29-9a61-2c4b8f0d7e13"},
                    ReadCase{"upper", "5B0E8C1A-7D3F-4E29-9A61-2C4B8F0D7E13", "5b0e8c1a-7d3f-4e29-9a61-2c4b8f0d7e13"},
                    ReadCase{"other_version", "5b0e8c1a-7d3f-1e29-9a61-2c4b8f0d7e13",
                             "5b0e8c1a-7d3f-1e29-9a61-2c4b8f0d7e13"},
                    ReadCase{"empty", "", ""}, ReadCase{"one_digit_short", "5b0e8c1a-7d3f-4e29-9a61-2c4b8f0d7e1", ""},
                    ReadCase{"one_digit_long", "5b0e8c1a-7d3f-4e29-9a61-2c4b8f0d7e134", ""},
                    ReadCase{"not_hex", "5b0e8c1a-7d3f-4e29-9a61-2c4b8f0d7e1g", ""},
                    ReadCase{"hyphen_moved", "5b0e8c1a7-d3f-4e29-9a61-2c4b8f0d7e13", ""},
                    ReadCase{"no_hyphens", "5b0e8c1a7d3f4e299a612c4b8f0d7e130000", ""},
                    ReadCase{"braces", "{5b0e8c1a-7d3f-4e29-9a61-2c4b8f0d7e1}", ""},
                    ReadCase{"blank_inside", "5b0e8c1a-7d3f-4e29-9a61 2c4b8f0d7e13", ""}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korv
