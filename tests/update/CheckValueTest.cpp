/*
 * Checks the CRC-16 check value that the update keeps in a text field. It covers the table-driven
 * step against a bitwise reference, hex parsing and rendering, and how CheckValue judges device
 * replies. Field stands in for the window's field: its DataIn read and EventOut store log each
 * access. feed passes bytes one at a time to CheckValue::update through those two ports. A reply
 * is judged against the stored value as two raw bytes, high byte first, for an acknowledgement.
 * For finished, it is judged against the read-back field text followed by the finished mark.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "CrcReference.h"
#include "update/CheckValue.h"

using korv::CheckValue;
using korv::TData;
using korv::Verdict;
using korv::testing::acknowledgement;
using korv::testing::finishedReply;
using korv::testing::modbusCrc;
using namespace std::string_literals;

namespace {

// Spot entries of the table are checked at compile time, so a wrong table fails the build before
// any test runs.
static_assert(korv::crc16::kTable[0] == 0x0000);
static_assert(korv::crc16::kTable[1] == 0xC0C1);
static_assert(korv::crc16::kTable[128] == 0xA001);
static_assert(korv::crc16::kTable[255] == 0x4040);

TEST(Crc16Table, AgreesWithTheBitwiseCrcForEverySingleByte)
{
    // Several start values are used, not only 0xFFFF, so an entry that is wrong only for some
    // starting CRC still fails. All 256 bytes are stepped from each start.
    for (unsigned start : {0x0000u, 0xFFFFu, 0x1234u, 0x8001u})
        for (unsigned b = 0; b < 256; ++b) {
            const std::string one(1, static_cast<char>(b));
            // ASSERT stops at the first mismatch, so one wrong entry reports once instead of
            // flooding the output.
            ASSERT_EQ(korv::crc16::step(static_cast<std::uint16_t>(start), static_cast<std::uint8_t>(b)),
                      modbusCrc(one, static_cast<std::uint16_t>(start)))
                << "start " << start << " byte " << b;
        }
}

struct ParseCase {
    std::string text;
    std::uint16_t value;
};

class ParseHex : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseHex, ReadsUpToTheFirstNonHexCharacter)
{
    EXPECT_EQ(korv::parseHexValue(GetParam().text), GetParam().value) << GetParam().text;
}

// As the cases show, one leading $ is skipped, letter case is ignored, and reading stops at the
// first non-hex character. Only the low 16 bits are kept, so "12345" gives 0x2345. Empty text, "$"
// alone, a second $, a leading space or a non-hex first character each give 0.
INSTANTIATE_TEST_SUITE_P(Table, ParseHex,
                         ::testing::Values(ParseCase{"FFFF", 0xFFFF}, ParseCase{"$FFFF", 0xFFFF},
                                           ParseCase{"ffff", 0xFFFF}, ParseCase{"0A3F", 0x0A3F},
                                           ParseCase{"12G4", 0x12}, ParseCase{"", 0}, ParseCase{"$", 0},
                                           ParseCase{"$$12", 0}, ParseCase{"G1", 0}, ParseCase{" 12", 0},
                                           ParseCase{"12345", 0x2345}, ParseCase{"FFFFFFFFF1", 0xFFF1},
                                           ParseCase{"4b37\r\n", 0x4B37}));

// The field text is always four upper-case digits, so 0x000B keeps three leading zeros.
TEST(CheckValueText, FourUpperCaseDigitsWithLeadingZeros)
{
    EXPECT_EQ(korv::valueText(0x0A3F), "0A3F");
    EXPECT_EQ(korv::valueText(0x0000), "0000");
    EXPECT_EQ(korv::valueText(0x000B), "000B");
    EXPECT_EQ(korv::valueText(0xFFFF), "FFFF");
    EXPECT_EQ(korv::valueText(0x4b37), "4B37");
}

// The raw bytes are rendered, not parsed: "FZ" becomes 465A, the codes of F and Z.
TEST(HexRendering, TwoUpperCaseDigitsPerByte)
{
    EXPECT_EQ(korv::hexRendering(""), "");
    EXPECT_EQ(korv::hexRendering(std::string("\x00\xFF\x4B\x0a", 4)), "00FF4B0A");
    EXPECT_EQ(korv::hexRendering("FZ"), "465A");
}

// The check-value field as the window keeps it, logging every access.
struct Field {
    // Parsed as 0xFFFF, the starting CRC for a fresh field.
    std::string text = "FFFF";
    std::vector<std::string> log;
    korv::DataIn read;
    korv::EventOut store;

    explicit Field(std::string start = "FFFF") : text(std::move(start))
    {
        korv::delivery::switchOn();
        // Logs the text as it is at read time, then hands it to the caller.
        read.connect([this] {
            log.push_back("read " + text);
            return TData(text);
        });
        // Replaces the text with what is stored. Tests that reconnect store override this to make
        // the field keep something else.
        store.connect([this](TData v) {
            log.push_back("store " + v.toText());
            text = v.toText();
        });
    }

    // One update per byte, each reading the field, storing the new value and reading it back.
    void feed(CheckValue& check, std::string_view bytes)
    {
        for (char c : bytes)
            check.update(static_cast<std::uint8_t>(c), read, store);
    }
};

// Drops the hex rendering that judge also writes, for tests that only need the verdict.
Verdict judge(const CheckValue& check, const std::string& reply)
{
    std::string hex;
    return check.judge(reply, hex);
}

// 0x4B37 is the standard CRC-16/MODBUS check value of "123456789". The finished reply is the same
// two bytes followed by "FZ".
TEST(CheckValue, AsciiDigitsFromFFFFGive4B37)
{
    Field field;
    CheckValue check;
    field.feed(check, "123456789");
    EXPECT_EQ(field.text, "4B37");
    EXPECT_EQ(judge(check, "\x4B\x37"), Verdict::Acknowledgement);
    EXPECT_EQ(judge(check,
                    "\x4B\x37"
                    "FZ"),
              Verdict::Finished);
}

// Update reads "FFFF", stores the CRC of '1' from 0xFFFF, then reads "ABCD" back. The expected
// acknowledgement keeps the computed value, while the expected finished reply takes the read-back
// text.
TEST(CheckValue, UpdateReadsStoresAndReadsBackInThisOrder)
{
    Field field;
    // A field that keeps something else than it was given shows where each
    // expected text comes from.
    field.store.connect([&](TData v) {
        field.log.push_back("store " + v.toText());
        field.text = "ABCD";
    });
    CheckValue check;
    check.update('1', field.read, field.store);
    const std::string value = korv::valueText(modbusCrc("1"));
    EXPECT_EQ(field.log, (std::vector<std::string>{"read FFFF", "store " + value, "read ABCD"}));
    EXPECT_EQ(check.expectedAcknowledgement(), value);
    EXPECT_EQ(check.expectedFinished(), "ABCD465A");
}

// Shows that a value below 0x1000 is written as 0A3F. Its bytes 0x0A, 0x3F must come in that
// order; the swapped pair is rejected.
TEST(CheckValue, ValueBelow1000KeepsItsLeadingZero)
{
    // The field value that one zero byte takes to 0x0A3F.
    std::uint16_t before = 0;
    // Brute-force search of start values for the one that the single zero byte takes to 0x0A3F.
    while (modbusCrc(std::string(1, '\0'), before) != 0x0A3F)
        ++before;
    Field field(korv::valueText(before));
    CheckValue check;
    field.feed(check, std::string(1, '\0'));
    EXPECT_EQ(field.text, "0A3F");
    EXPECT_EQ(judge(check, "\x0A\x3F"), Verdict::Acknowledgement);
    EXPECT_EQ(judge(check, "\x3F\x0A"), Verdict::Rejected);
}

// Both texts parse to 0xFFFF, so both reach the same value as the plain "FFFF" field.
TEST(CheckValue, DollarAndLowerCaseFieldsStartFromFFFF)
{
    for (const char* start : {"$FFFF", "ffff"}) {
        Field field(start);
        CheckValue check;
        field.feed(check, "123456789");
        EXPECT_EQ(field.text, "4B37") << start;
    }
}

// "12G4" is read as 0x12, so the CRC of "A" starts from 0x12.
TEST(CheckValue, NonHexFieldIsReadUpToItsFirstNonHexCharacter)
{
    Field field("12G4");
    CheckValue check;
    field.feed(check, "A");
    EXPECT_EQ(field.text, korv::valueText(modbusCrc("A", 0x12)));
}

// Only the exact two bytes count. The ASCII hex text, an extra or leading zero byte, a single byte
// and an empty reply are each rejected.
TEST(CheckValue, SwappedBytesAndAsciiHexAreRejected)
{
    Field field;
    CheckValue check;
    field.feed(check, "123456789");
    EXPECT_EQ(judge(check, "\x37\x4B"), Verdict::Rejected);
    EXPECT_EQ(judge(check, "4B37"), Verdict::Rejected);
    EXPECT_EQ(judge(check, "\x4B\x37\x00"s), Verdict::Rejected);
    EXPECT_EQ(judge(check, "\x00\x4B\x37"s), Verdict::Rejected);
    EXPECT_EQ(judge(check, "\x4B"), Verdict::Rejected);
    EXPECT_EQ(judge(check, ""), Verdict::Rejected);
}

// Before any update the expected strings are "SZ" and "FZ", yet no reply is accepted. This
// includes those texts, the bytes of the field's starting value, and those bytes followed by the
// mark.
TEST(CheckValue, SzAndFzBeforeTheFirstByteAreRejected)
{
    CheckValue check;
    EXPECT_EQ(check.expectedAcknowledgement(), "SZ");
    EXPECT_EQ(check.expectedFinished(), "FZ");
    // Joined, so that the hex escape does not take the F.
    const std::string valueThenMark = std::string("\xFF\xFF") + "FZ";
    for (const std::string& reply : {std::string("SZ"), std::string("FZ"), std::string("sz"), std::string(),
                                     std::string("\xFF\xFF"), valueThenMark})
        EXPECT_EQ(judge(check, reply), Verdict::Rejected) << reply;
}

// Finished is checked first because a finished reply begins with the acknowledgement bytes. hex
// receives the rendering of the reply even when it is rejected.
TEST(CheckValue, FinishedIsJudgedBeforeAcknowledgementAndCarriesItsRendering)
{
    Field field;
    CheckValue check;
    field.feed(check, "123456789");
    std::string hex;
    EXPECT_EQ(check.judge(finishedReply(0x4B37), hex), Verdict::Finished);
    EXPECT_EQ(hex, "4B37465A");
    EXPECT_EQ(check.judge(acknowledgement(0x4B37), hex), Verdict::Acknowledgement);
    EXPECT_EQ(hex, "4B37");
    EXPECT_EQ(check.judge("\x01\x02", hex), Verdict::Rejected);
    EXPECT_EQ(hex, "0102");
}

// The field lowers the letters it stores. The expected finished text keeps the read-back letters
// as they are, but judge still matches the upper-case reply bytes.
TEST(CheckValue, ComparisonIgnoresLetterCaseOfTheFieldText)
{
    Field field;
    field.store.connect([&](TData v) {
        std::string lower = v.toText();
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        field.text = lower;
    });
    CheckValue check;
    field.feed(check, "123456789");
    ASSERT_EQ(field.text, "4b37");
    EXPECT_EQ(check.expectedFinished(), "4b37465A");
    EXPECT_EQ(judge(check,
                    "\x4B\x37"
                    "FZ"),
              Verdict::Finished);
    EXPECT_EQ(judge(check, "\x4B\x37"), Verdict::Acknowledgement);
}

// A rejected reply leaves both expected strings and later judgements unchanged.
TEST(CheckValue, RejectionChangesNothing)
{
    Field field;
    CheckValue check;
    field.feed(check, "123456789");
    EXPECT_EQ(judge(check, "xx"), Verdict::Rejected);
    EXPECT_EQ(check.expectedAcknowledgement(), "4B37");
    EXPECT_EQ(check.expectedFinished(), "4B37465A");
    EXPECT_EQ(judge(check, "\x4B\x37"), Verdict::Acknowledgement);
}

// The "SZ" shown before the first byte is not special-cased: once the value's two bytes are "SZ",
// that reply is an acknowledgement and "FZ" still is not.
TEST(CheckValue, SzCountsAsAcknowledgementOnlyWhenTheValueIsThoseBytes)
{
    // The field value that one byte 0x00 takes to 0x535A ("SZ").
    std::uint16_t before = 0;
    while (modbusCrc(std::string(1, '\0'), before) != 0x535A)
        ++before;
    Field field(korv::valueText(before));
    CheckValue check;
    field.feed(check, std::string(1, '\0'));
    EXPECT_EQ(judge(check, "SZ"), Verdict::Acknowledgement);
    EXPECT_EQ(judge(check, "FZ"), Verdict::Rejected);
}

}  // namespace
