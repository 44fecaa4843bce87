#include "hub/ConfigFile.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <utility>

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

SettingsRead readSettings(const std::vector<std::string_view>& args, std::span<const SettingOption> options,
                          std::string_view defaultFile, const std::function<bool(std::string_view)>& standAlone,
                          const SetSetting& set)
{
    using lang::fill;
    using lang::tr;
    std::optional<std::string> config;
    std::vector<std::pair<std::string_view, std::string_view>> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help")
            return {Asked::Help, std::nullopt};
        if (arg == "--version")
            return {Asked::Version, std::nullopt};
        if (standAlone(arg))
            continue;
        std::string_view name = arg;
        std::optional<std::string_view> value;
        if (const auto equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        const auto option
            = std::find_if(options.begin(), options.end(), [name](const SettingOption& o) { return o.option == name; });
        if (option == options.end())
            return {Asked::Run, fill(tr("unknown option '%1'"), {logSafe(arg)})};
        if (!value) {
            if (i + 1 >= args.size())
                return {Asked::Run, fill(tr("%1 needs a value"), {name})};
            value = args[++i];
        }
        if (option->setting.empty())
            config = std::string(*value);
        else
            given.emplace_back(option->setting, *value);
    }
    const std::string file = config.value_or(std::string(defaultFile));
    std::ifstream in(file, std::ios::binary);
    if (in) {
        std::stringstream text;
        text << in.rdbuf();
        if (auto wrong = readConfigLines(text.str(), file, set))
            return {Asked::Run, std::move(wrong)};
    } else if (config) {
        return {Asked::Run, fill(tr("cannot read the configuration file %1"), {logSafe(file)})};
    }
    for (const auto& [setting, value] : given) {
        if (auto wrong = set(setting, value))
            return {Asked::Run, std::move(wrong)};
    }
    return {};
}

}  // namespace korv::hub
