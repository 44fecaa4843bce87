#include "station/ScanCode.h"

#include "lang/Translate.h"
#include "text/Encodings.h"

namespace korv::station {

std::optional<CodeProblem> codeProblem(std::string_view code)
{
    if (code.empty())
        return CodeProblem::Empty;
    if (code.size() > kMaxCodeBytes)
        return CodeProblem::TooLong;
    for (std::size_t i = 0; i < code.size();) {
        const auto c = static_cast<unsigned char>(code[i]);
        if (c < 0x20 || c == 0x7F)
            return CodeProblem::Control;
        if (c < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(code.substr(i));
        if (length == 0)
            return CodeProblem::NotUtf8;
        const auto next = static_cast<unsigned char>(code[i + 1]);
        // C1 controls, and the line and paragraph separators.
        if ((c == 0xC2 && next <= 0x9F)
            || (c == 0xE2 && next == 0x80 && (static_cast<unsigned char>(code[i + 2]) & 0xFE) == 0xA8))
            return CodeProblem::Control;
        i += length;
    }
    return std::nullopt;
}

std::variant<LabelPattern, std::string> LabelPattern::compile(const std::string& pattern)
{
    LabelPattern compiled;
    compiled.text_ = pattern;
    try {
        compiled.regex_ = std::make_shared<const std::regex>(pattern, std::regex::ECMAScript);
    } catch (const std::regex_error& error) {
        return lang::fill(lang::tr("not a regular expression (%1)"), {error.what()});
    }
    return compiled;
}

bool LabelPattern::matches(std::string_view code) const
{
    if (!regex_)
        return true;
    try {
        return std::regex_match(code.begin(), code.end(), *regex_);
    } catch (const std::regex_error&) {
        // Too complex to decide: not a label of this station.
        return false;
    }
}

}  // namespace korv::station
