#include "view/ViewSettings.h"

#include <charconv>

#include "hub/ConfigFile.h"
#include "hub/HubLog.h"
#include "lang/Translate.h"

namespace korv::view {
namespace {

using lang::fill;
using lang::tr;

std::optional<int> wholeNumber(std::string_view text, int low, int high)
{
    int n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size() || n < low || n > high)
        return std::nullopt;
    return n;
}

// "06:00,14:00,22:00": each start as minutes after midnight, in order.
std::optional<std::vector<int>> shiftStarts(std::string_view text)
{
    std::vector<int> starts;
    while (true) {
        const auto comma = text.find(',');
        const std::string_view one = text.substr(0, comma);
        const auto colon = one.find(':');
        if (colon == std::string_view::npos || one.size() - colon != 3)
            return std::nullopt;
        const auto hours = wholeNumber(one.substr(0, colon), 0, 23);
        const auto minutes = wholeNumber(one.substr(colon + 1), 0, 59);
        if (!hours || !minutes || (!starts.empty() && *hours * 60 + *minutes <= starts.back()))
            return std::nullopt;
        starts.push_back(*hours * 60 + *minutes);
        if (comma == std::string_view::npos)
            return starts;
        text.remove_prefix(comma + 1);
    }
}

std::optional<std::string> setValue(ViewSettings& s, std::string_view key, std::string_view value)
{
    if (key == "database") {
        if (hub::holdsPassword(value))
            return tr("the connection holds a password: put it in the password file (PGPASSFILE) or PGPASSWORD "
                      "instead");
        s.database = value;
    } else if (key == "listen") {
        // ADDRESS:PORT, the address a numeric IPv4 one or a name; port 0
        // takes any free one.
        const auto colon = value.rfind(':');
        const auto port
            = colon == std::string_view::npos ? std::nullopt : wholeNumber(value.substr(colon + 1), 0, 65535);
        if (!port || colon == 0)
            return tr("listen must be ADDRESS:PORT, such as 127.0.0.1:8740");
        s.host = value.substr(0, colon);
        s.port = *port;
    } else if (key == "silent_minutes") {
        const auto minutes = wholeNumber(value, 1, 24 * 60);
        if (!minutes)
            return tr("silent_minutes must be a whole number of minutes from 1 to 1440");
        s.silentMinutes = *minutes;
    } else if (key == "shifts") {
        auto starts = shiftStarts(value);
        if (!starts)
            return tr("shifts must be the shifts' starts in order, such as 06:00,14:00,22:00");
        s.shiftStarts = std::move(*starts);
    } else {
        return fill(tr("unknown setting '%1'"), {hub::logSafe(key)});
    }
    return std::nullopt;
}

}  // namespace

std::string viewUsage()
{
    return tr("Usage: korvantemis-view [OPTION]...\n"
              "Serves the line's web page: the stations now, the history of every attempt and its export,\n"
              "read from the database the loader fills.\n"
              "\n"
              "  --config FILE         the configuration file (default /etc/korvantemis/view.conf)\n"
              "  --database CONNINFO   the database: a libpq connection string or service=NAME;\n"
              "                        the password comes from the password file or PGPASSWORD\n"
              "  --listen ADDRESS:PORT where the page is served (default 127.0.0.1:8740, this machine only)\n"
              "  --silent-minutes N    a station without a record for longer is shown as silent (default 10)\n"
              "  --shifts LIST         the shifts' starts (default 06:00,14:00,22:00)\n"
              "  --help                this text\n"
              "  --version             the program's version\n");
}

ParsedSettings parseSettings(const std::vector<std::string_view>& args)
{
    static constexpr hub::SettingOption kOptions[] = {{"--config", ""},
                                                      {"--database", "database"},
                                                      {"--listen", "listen"},
                                                      {"--silent-minutes", "silent_minutes"},
                                                      {"--shifts", "shifts"}};
    ViewSettings settings;
    const hub::SettingsRead read = hub::readSettings(
        args, kOptions, kDefaultConfig, [](std::string_view) { return false; },
        [&settings](std::string_view key, std::string_view value) { return setValue(settings, key, value); });
    if (read.error)
        return {std::nullopt, *read.error};
    if (read.asked != hub::Asked::Run) {
        settings.action = read.asked == hub::Asked::Help ? ViewSettings::Action::Help : ViewSettings::Action::Version;
        return {settings, {}};
    }
    if (settings.database.empty())
        return {std::nullopt, tr("no database: give --database or 'database =' in the configuration file")};
    return {settings, {}};
}

}  // namespace korv::view
