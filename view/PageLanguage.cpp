/*
 * Chooses English or Russian for a request. An explicit ?lang of en or ru wins. Otherwise the
 * Accept-Language header is split at commas, and each range's q weight, in thousandths, is
 * credited to English or Russian, keeping the highest for each. English is chosen only when its
 * best weight is strictly greater, so a tie or a header that names neither gives Russian.
 */
#include "view/PageLanguage.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace korv::view {
namespace {

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A range's weight: its "q=" (0 to 1, in thousandths), 1000 without one.
int weightOf(std::string_view parameters)
{
    const auto q = parameters.find("q=");
    if (q == std::string_view::npos)
        return 1000;
    double weight = 0;
    const std::string_view value = trimmed(parameters.substr(q + 2));
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), weight);
    if (error != std::errc() || weight < 0 || weight > 1)
        return 0;
    return static_cast<int>(std::lround(weight * 1000));
}

// Whether a language range is the language's: "en", "en-GB", "EN".
bool isLanguage(std::string_view range, std::string_view language)
{
    // The range must be the language exactly or go on with '-': "english" and "enx" are refused.
    if (range.size() < language.size() || (range.size() > language.size() && range[language.size()] != '-'))
        return false;
    for (std::size_t i = 0; i < language.size(); ++i) {
        // OR with 0x20 lowercases ASCII letters, so "EN-gb" matches; the language argument must be
        // lowercase.
        if ((range[i] | 0x20) != language[i])
            return false;
    }
    return true;
}

}  // namespace

std::string pageLanguage(std::string_view asked, std::string_view acceptLanguage)
{
    if (asked == "en" || asked == "ru")
        return std::string(asked);
    int english = 0;
    int russian = 0;
    while (!acceptLanguage.empty()) {
        const auto comma = acceptLanguage.find(',');
        const std::string_view item = acceptLanguage.substr(0, comma);
        acceptLanguage.remove_prefix(comma == std::string_view::npos ? acceptLanguage.size() : comma + 1);
        const auto semicolon = item.find(';');
        const std::string_view range = trimmed(item.substr(0, semicolon));
        // A range without parameters weighs 1000: "ru, en;q=0.9" gives Russian 1000 and English
        // 900, so "ru".
        const int weight = semicolon == std::string_view::npos ? 1000 : weightOf(item.substr(semicolon + 1));
        if (isLanguage(range, "en"))
            english = std::max(english, weight);
        else if (isLanguage(range, "ru"))
            russian = std::max(russian, weight);
    }
    return english > russian ? "en" : "ru";
}

}  // namespace korv::view
