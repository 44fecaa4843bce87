#include "station/ScanCode.h"

#include <regex>

#include "lang/Translate.h"
#include "text/Encodings.h"

namespace korv::station {
namespace {

using lang::fill;
using lang::tr;

bool isUtf8(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t length = utf8SequenceLength(text);
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    return true;
}

// What std::regex says is wrong, in the user's words: its own what() is
// English and differs between libraries.
const char* regexErrorText(std::regex_constants::error_type code)
{
    namespace rc = std::regex_constants;
    switch (code) {
    case rc::error_collate:
        return tr("an unknown collating element in [[. .]]");
    case rc::error_ctype:
        return tr("an unknown character class in [[: :]]");
    case rc::error_escape:
        return tr("a '\\' that escapes nothing it may, or one at the end");
    case rc::error_backref:
        return tr("a back reference to a group that is not there");
    case rc::error_brack:
        return tr("a '[' without its ']'");
    case rc::error_paren:
        // Some libraries report a repeat with nothing before it so as well.
        return tr("a '(' or ')' without its partner, or '*', '+' or '?' with nothing before it to repeat");
    case rc::error_brace:
        return tr("a '{' without its '}'");
    case rc::error_badbrace:
        return tr("a count in {} that is not one");
    case rc::error_range:
        return tr("a range in [] whose end comes before its start");
    case rc::error_space:
    case rc::error_stack:
        return tr("it is too large to be matched");
    case rc::error_badrepeat:
        return tr("'*', '+', '?' or '{' with nothing before it to repeat");
    case rc::error_complexity:
        return tr("back references are not taken: a label is matched without them");
    default:
        return tr("it is not a regular expression");
    }
}

#if defined(__GLIBCXX__)
// libstdc++ matches ECMAScript by backtracking, whose time grows
// exponentially with patterns such as "(a*)*b"; its polynomial mode walks
// all paths at once instead, and tells whether the whole code matches just
// the same. It refuses back references, which a label has no need of.
constexpr auto kSyntax = std::regex_constants::ECMAScript | std::regex_constants::__polynomial;
#else
constexpr auto kSyntax = std::regex_constants::ECMAScript;
#endif

// A number in a pattern larger than any label could need: a count in
// braces, or a back-reference's (\1). The library reads such numbers into
// a number it lets overflow, and builds a state for each of a count.
enum class HugeNumber { None, Count, Reference };
HugeNumber hugeNumberIn(std::string_view pattern)
{
    constexpr std::size_t kLongestNumber = 4;  // digits: up to 9999, far above 128 bytes
    std::size_t digits = 0;
    bool inBraces = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            // An escaped character counts for nothing, but a run of digits
            // after the backslash is a back-reference's number.
            std::size_t run = 0;
            while (i + 1 < pattern.size() && pattern[i + 1] >= '0' && pattern[i + 1] <= '9') {
                ++i;
                if (++run > kLongestNumber)
                    return HugeNumber::Reference;
            }
            if (run == 0)
                ++i;
            inBraces = false;
        } else if (c == '{') {
            inBraces = true;
            digits = 0;
        } else if (inBraces && c >= '0' && c <= '9') {
            if (++digits > kLongestNumber)
                return HugeNumber::Count;
        } else if (inBraces && c == ',') {
            digits = 0;
        } else {
            inBraces = false;
        }
    }
    return HugeNumber::None;
}

}  // namespace

std::size_t controlLength(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto c = static_cast<unsigned char>(text[0]);
    if (c < 0x20 || c == 0x7F)
        return 1;
    const auto next = text.size() > 1 ? static_cast<unsigned char>(text[1]) : 0U;
    if (c == 0xC2 && next >= 0x80 && next <= 0x9F)
        return 2;
    if (c == 0xE2 && next == 0x80 && text.size() > 2
        && (static_cast<unsigned char>(text[2]) == 0xA8 || static_cast<unsigned char>(text[2]) == 0xA9))
        return 3;
    return 0;
}

bool holdsControl(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (controlLength(text.substr(i)) > 0)
            return true;
    }
    return false;
}

std::optional<CodeProblem> codeProblem(std::string_view code)
{
    if (code.empty())
        return CodeProblem::Empty;
    if (code.size() > kMaxCodeBytes)
        return CodeProblem::TooLong;
    if (!isUtf8(code))
        return CodeProblem::NotUtf8;
    if (holdsControl(code))
        return CodeProblem::Control;
    return std::nullopt;
}

struct LabelPattern::Compiled {
    std::regex regex;
};

LabelPattern::LabelPattern(std::string text, std::shared_ptr<const Compiled> compiled)
    : text_(std::move(text)),
      compiled_(std::move(compiled))
{
}

std::variant<LabelPattern, std::string> LabelPattern::compile(const std::string& pattern)
{
    switch (hugeNumberIn(pattern)) {
    case HugeNumber::Count:
        return fill(tr("the label pattern is not a valid regular expression: %1"),
                    {tr("a count in {} too large: over 4 digits, where a label has at most 128 bytes")});
    case HugeNumber::Reference:
        return fill(tr("the label pattern is not a valid regular expression: %1"),
                    {tr("a back-reference's number too large: over 4 digits")});
    case HugeNumber::None:
        break;
    }
    try {
        auto compiled = std::make_shared<const Compiled>(Compiled{std::regex(pattern, kSyntax)});
        return LabelPattern(pattern, std::move(compiled));
    } catch (const std::regex_error& error) {
        return fill(tr("the label pattern is not a valid regular expression: %1"), {regexErrorText(error.code())});
    } catch (const std::bad_alloc&) {
        return fill(tr("the label pattern is not a valid regular expression: %1"),
                    {regexErrorText(std::regex_constants::error_space)});
    }
}

bool LabelPattern::matches(std::string_view code) const
{
    try {
        return std::regex_match(code.begin(), code.end(), compiled_->regex);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace korv::station
