#include "hub/HubSettings.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

#include "hub/ConfigFile.h"
#include "hub/HubLog.h"
#include "lang/Translate.h"

namespace korv::hub {
namespace {

using lang::fill;
using lang::tr;

std::optional<std::string> setValue(HubSettings& s, std::string_view key, std::string_view value)
{
    if (key == "records") {
        if (value.empty())
            return tr("the records folder is empty");
        s.records = value;
    } else if (key == "database") {
        if (holdsPassword(value))
            return tr("the connection holds a password: put it in the password file (PGPASSFILE) or PGPASSWORD "
                      "instead");
        s.database = value;
    } else if (key == "poll_seconds") {
        double seconds = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
        if (error != std::errc() || end != value.data() + value.size() || !(seconds >= 0.1 && seconds <= 2))
            return tr("poll_seconds must be a number of seconds from 0.1 to 2");
        s.pollSeconds = seconds;
    } else if (key == "viewer_role") {
        if (value.empty() || value.size() > 63)
            return tr("viewer_role must be a role's name of 1 to 63 characters");
        s.viewerRole = value;
    } else {
        return fill(tr("unknown setting '%1'"), {logSafe(key)});
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> readConfig(std::string_view text, std::string_view file, HubSettings& settings)
{
    return readConfigLines(text, file, [&settings](std::string_view name, std::string_view value) {
        return setValue(settings, name, value);
    });
}

std::string hubUsage()
{
    return tr("Usage: korvantemis-hub [OPTION]...\n"
              "Loads the records of every station of a line from their shared folder into PostgreSQL,\n"
              "each record once, and keeps loading them as the stations write.\n"
              "\n"
              "  --config FILE       the configuration file (default /etc/korvantemis/hub.conf)\n"
              "  --records FOLDER    the shared folder of the stations' records\n"
              "  --database CONNINFO the database: a libpq connection string or service=NAME;\n"
              "                      the password comes from the password file or PGPASSWORD\n"
              "  --poll SECONDS      how often to look at the folder besides its events (0.1 to 2, default 1)\n"
              "  --once              load what is there now, then end\n"
              "  --help              this text\n"
              "  --version           the program's version\n");
}

ParsedSettings parseSettings(const std::vector<std::string_view>& args)
{
    HubSettings settings;
    std::optional<std::string> config;
    std::vector<std::pair<std::string_view, std::string_view>> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help") {
            settings.action = HubSettings::Action::Help;
            return {settings, {}};
        }
        if (arg == "--version") {
            settings.action = HubSettings::Action::Version;
            return {settings, {}};
        }
        if (arg == "--once") {
            settings.once = true;
            continue;
        }
        std::string_view name = arg;
        std::optional<std::string_view> value;
        if (const auto equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        static constexpr std::pair<std::string_view, std::string_view> kOptions[]
            = {{"--config", ""}, {"--records", "records"}, {"--database", "database"}, {"--poll", "poll_seconds"}};
        const auto* option
            = std::find_if(std::begin(kOptions), std::end(kOptions), [name](const auto& o) { return o.first == name; });
        if (option == std::end(kOptions))
            return {std::nullopt, fill(tr("unknown option '%1'"), {logSafe(arg)})};
        if (!value) {
            if (i + 1 >= args.size())
                return {std::nullopt, fill(tr("%1 needs a value"), {name})};
            value = args[++i];
        }
        if (option->second.empty())
            config = std::string(*value);
        else
            given.emplace_back(option->second, *value);
    }
    const std::string file = config.value_or(std::string(kDefaultConfig));
    std::ifstream in(file, std::ios::binary);
    if (in) {
        std::stringstream text;
        text << in.rdbuf();
        if (auto wrong = readConfig(text.str(), file, settings))
            return {std::nullopt, *wrong};
    } else if (config) {
        return {std::nullopt, fill(tr("cannot read the configuration file %1"), {logSafe(file)})};
    }
    // The options override the file.
    for (const auto& [key, value] : given) {
        if (auto wrong = setValue(settings, key, value))
            return {std::nullopt, *wrong};
    }
    if (settings.records.empty())
        return {std::nullopt, tr("no records folder: give --records or 'records =' in the configuration file")};
    return {settings, {}};
}

}  // namespace korv::hub
