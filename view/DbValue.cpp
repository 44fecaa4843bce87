/*
 * Converts between the database's nullable text values and the page's strings and numbers, with
 * NULL treated as empty.
 */
#include "view/DbValue.h"

#include <charconv>

namespace korv::view {

std::string text(const std::optional<std::string>& value)
{
    return value.value_or("");
}

long long number(const std::optional<std::string>& value)
{
    long long n = 0;
    const std::string t = text(value);
    // Text that does not parse leaves n at 0, and a partial parse keeps the leading digits: "12x"
    // gives 12.
    std::from_chars(t.data(), t.data() + t.size(), n);
    return n;
}

std::optional<std::string> given(const std::string& value)
{
    return value.empty() ? std::nullopt : std::optional<std::string>(value);
}

}  // namespace korv::view
