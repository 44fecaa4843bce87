#include "hub/ConfigFile.h"

#include <cctype>

#include "hub/HubLog.h"
#include "lang/Translate.h"

namespace korv::hub {
namespace {

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> readConfigLines(std::string_view text, std::string_view file, const SetSetting& set)
{
    using lang::fill;
    using lang::tr;
    std::size_t number = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (line.empty() || line.front() == '#')
            continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            return fill(tr("%1, line %2: expected 'name = value'"), {logSafe(file), std::to_string(number)});
        if (auto wrong = set(trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1))))
            return fill(tr("%1, line %2: %3"), {logSafe(file), std::to_string(number), *wrong});
    }
    return std::nullopt;
}

bool holdsPassword(std::string_view conninfo)
{
    std::string lower(conninfo);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // "password = secret" in a connection string, "?password=secret" in a URI.
    for (auto at = lower.find("password"); at != std::string::npos; at = lower.find("password", at + 1)) {
        const auto next = lower.find_first_not_of(" \t", at + 8);
        if (next != std::string::npos && lower[next] == '=')
            return true;
    }
    // postgresql://user:secret@host: a password in a URI's user part.
    const auto scheme = lower.find("://");
    if (scheme == std::string::npos)
        return false;
    const auto at = lower.find('@', scheme);
    const auto colon = lower.find(':', scheme + 3);
    return at != std::string::npos && colon != std::string::npos && colon < at;
}

}  // namespace korv::hub
