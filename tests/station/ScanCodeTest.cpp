// Scanned codes: what may be used as a label, a badge, a work order or a
// name, and label patterns matched against whole codes, whatever the code.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "station/ScanCode.h"

namespace korv::station {
namespace {

struct CodeCase {
    const char* name;
    std::string code;
    std::optional<CodeProblem> problem;
};

void PrintTo(const CodeCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string cyrillicLetters(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += "Ж";
    return text;
}

class Code : public testing::TestWithParam<CodeCase> {};

TEST_P(Code, IsJudgedByItsBytes)
{
    const CodeCase& c = GetParam();
    EXPECT_EQ(codeProblem(c.code), c.problem);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Code,
    testing::Values(
        CodeCase{"Label", "KV00012345", std::nullopt},
        CodeCase{"WorkOrderWithPunctuation", "WO-2026/117 #3; ok", std::nullopt},
        CodeCase{"CyrillicName", "Иванова А. П.", std::nullopt}, CodeCase{"Empty", "", CodeProblem::Empty},
        CodeCase{"OfTheLimit", std::string(kMaxCodeBytes, '7'), std::nullopt},
        CodeCase{"OneByteOver", std::string(kMaxCodeBytes + 1, '7'), CodeProblem::TooLong},
        CodeCase{"CyrillicOfTheLimit", cyrillicLetters(kMaxCodeBytes / 2), std::nullopt},
        CodeCase{"CyrillicOneByteOver", cyrillicLetters(kMaxCodeBytes / 2) + "7", CodeProblem::TooLong},
        CodeCase{"Tab", "KV\t1", CodeProblem::Control}, CodeCase{"CarriageReturn", "KV1\r", CodeProblem::Control},
        CodeCase{"Escape", "\x1B[2JKV", CodeProblem::Control}, CodeCase{"Delete", "KV\x7F", CodeProblem::Control},
        CodeCase{"FirstC1", "KV\xC2\x80", CodeProblem::Control}, CodeCase{"LastC1", "KV\xC2\x9F", CodeProblem::Control},
        CodeCase{"NoBreakSpaceIsNoControl",
                 "KV\xC2\xA0"
                 "1",
                 std::nullopt},
        CodeCase{"LineSeparator", "KV\xE2\x80\xA8", CodeProblem::Control},
        CodeCase{"ParagraphSeparator", "KV\xE2\x80\xA9", CodeProblem::Control},
        CodeCase{"StrayByte", "KV\xFF", CodeProblem::NotUtf8}, CodeCase{"CutSequence", "KV\xD0", CodeProblem::NotUtf8},
        CodeCase{"Overlong", "KV\xC0\xAF", CodeProblem::NotUtf8},
        CodeCase{"Surrogate", "KV\xED\xA0\x80", CodeProblem::NotUtf8},
        CodeCase{"Cp1251", "\xC8\xE2\xE0\xED\xEE\xE2\xE0", CodeProblem::NotUtf8}),
    [](const testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

LabelPattern compiled(const std::string& text)
{
    std::variant<LabelPattern, std::string> pattern = LabelPattern::compile(text);
    if (const auto* why = std::get_if<std::string>(&pattern))
        ADD_FAILURE() << text << ": " << *why;
    return std::get<LabelPattern>(std::move(pattern));
}

struct MatchCase {
    const char* name;
    std::string pattern;
    std::string code;
    bool matches;
};

void PrintTo(const MatchCase& c, std::ostream* out)
{
    *out << c.name;
}

class Pattern : public testing::TestWithParam<MatchCase> {};

TEST_P(Pattern, MatchesTheWholeCode)
{
    const MatchCase& c = GetParam();
    ASSERT_FALSE(std::holds_alternative<std::string>(LabelPattern::compile(c.pattern)));
    const LabelPattern pattern = compiled(c.pattern);
    EXPECT_EQ(pattern.matches(c.code), c.matches) << c.pattern << " against " << c.code;
    EXPECT_EQ(pattern.text(), c.pattern);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Pattern,
    testing::Values(MatchCase{"Whole", "KV[0-9]{8}", "KV12345678", true},
                    MatchCase{"TooShort", "KV[0-9]{8}", "KV1234567", false},
                    MatchCase{"SomethingBefore", "KV[0-9]{8}", "xKV12345678", false},
                    MatchCase{"SomethingAfter", "KV[0-9]{8}", "KV12345678x", false},
                    MatchCase{"AlternativesEachWhole", "KV|KW", "KVKW", false},
                    MatchCase{"Alternative", "KV-12|KV-14", "KV-14", true},
                    MatchCase{"CyrillicLiteral", "Изделие-[0-9]+", "Изделие-42", true},
                    MatchCase{"CyrillicLiteralOtherWord", "Изделие-[0-9]+", "Издание-42", false},
                    MatchCase{"CaseMatters", "kv[0-9]+", "KV1", false},
                    // Patterns that a backtracking matcher takes exponential time on.
                    MatchCase{"NestedRepeat", "(a*)*b", std::string(kMaxCodeBytes, 'a'), false},
                    MatchCase{"OverlappingAlternatives", "(a|aa)*c", std::string(kMaxCodeBytes, 'a'), false},
                    MatchCase{"NestedRepeatThatMatches", "(a*)*", std::string(kMaxCodeBytes, 'a'), true}),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

TEST(PatternCopy, MatchesAsTheOriginal)
{
    const LabelPattern original = compiled("KV[0-9]{2}");
    const LabelPattern copy = original;  // NOLINT(performance-unnecessary-copy-initialization): the copy is tested
    EXPECT_TRUE(copy.matches("KV12"));
    EXPECT_FALSE(copy.matches("KV1"));
    EXPECT_EQ(copy.text(), "KV[0-9]{2}");
}

TEST(PatternRefusal, SaysWhatIsWrongInWords)
{
    const std::variant<LabelPattern, std::string> refused = LabelPattern::compile("KV[0-9");
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    const std::string& why = std::get<std::string>(refused);
    EXPECT_NE(why.find("not a valid regular expression"), std::string::npos) << why;
    EXPECT_NE(why.find("'['"), std::string::npos) << why;
}

// A count in braces longer than any label is refused before the library
// reads it: it would overflow there, or build a state for each repeat.
TEST(PatternRefusal, ACountFarBeyondALabelsLength)
{
    for (const std::string pattern : {"a{33333333333333333333}", "a{1,99999}", "KV-[0-9]{10000}"}) {
        const std::variant<LabelPattern, std::string> refused = LabelPattern::compile(pattern);
        ASSERT_TRUE(std::holds_alternative<std::string>(refused)) << pattern;
        EXPECT_NE(std::get<std::string>(refused).find("4 digits"), std::string::npos) << pattern;
    }
    // Counts a label could hold, and braces escaped, are patterns as ever.
    EXPECT_TRUE(compiled("KV-[0-9]{4}-[0-9]{1,6}").matches("KV-2026-000410"));
    EXPECT_TRUE(compiled("a\\{12345}").matches("a{12345}"));
}

// So is a back-reference's number: the library reads it into a number it
// lets overflow.
TEST(PatternRefusal, ABackReferenceFarBeyondAnyGroup)
{
    for (const std::string pattern : {"(a)\\99999999999999999999", "KV\\12345", "[5-9]9999\\99990000000"}) {
        const std::variant<LabelPattern, std::string> refused = LabelPattern::compile(pattern);
        ASSERT_TRUE(std::holds_alternative<std::string>(refused)) << pattern;
        EXPECT_NE(std::get<std::string>(refused).find("back-reference"), std::string::npos) << pattern;
    }
    // A short one is the library's to judge, as ever.
    const std::variant<LabelPattern, std::string> small = LabelPattern::compile("(KV)-\\1");
    ASSERT_TRUE(std::holds_alternative<std::string>(small));
    EXPECT_EQ(std::get<std::string>(small).find("back-reference's number"), std::string::npos);
}

}  // namespace
}  // namespace korv::station
