#include "console/ScanLine.h"

#include <algorithm>
#include <charconv>

namespace korv::console {
namespace {

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// What follows a slot's name or number: blanks, then the code; none when
// the line does not go on that way.
std::optional<std::string_view> codeAfter(std::string_view line, std::size_t length)
{
    if (length == 0 || length >= line.size() || !blank(line[length]))
        return std::nullopt;
    const std::string_view code = trimmed(line.substr(length));
    if (code.empty())
        return std::nullopt;
    return code;
}

}  // namespace

ScanLine scanLine(std::string_view line, const std::vector<std::string>& slotNames)
{
    line = trimmed(line);

    std::optional<std::size_t> named;
    std::size_t namedLength = 0;
    for (std::size_t i = 0; i < slotNames.size(); ++i) {
        const std::string& name = slotNames[i];
        if (name.size() > namedLength && line.starts_with(name) && codeAfter(line, name.size())) {
            named = i;
            namedLength = name.size();
        }
    }
    if (named)
        return {std::string(*codeAfter(line, namedLength)), named, false};

    const auto digits = static_cast<std::size_t>(
        std::find_if(line.begin(), line.end(), [](char c) { return c < '0' || c > '9'; }) - line.begin());
    if (const auto code = codeAfter(line, digits)) {
        std::size_t number = 0;
        const auto [end, error] = std::from_chars(line.data(), line.data() + digits, number);
        if (error == std::errc() && number >= 1 && number <= slotNames.size())
            return {std::string(*code), number - 1, false};
        return {std::string(*code), std::nullopt, true};
    }
    return {std::string(line), std::nullopt, false};
}

}  // namespace korv::console
