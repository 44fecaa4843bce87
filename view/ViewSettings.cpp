/*
 * Turns the command line and the configuration file into a ViewSettings, or into words saying what
 * is wrong with them. parseSettings first seeds the time zone from this machine, then hands the
 * arguments to hub::readSettings, through which every key and value reaches setValue. setValue
 * checks each value with small parsers (wholeNumber, shiftStarts, knownZone, hostName) and stores
 * it, or returns translated words on the first bad one. parseSettings then requires a database,
 * but only when the program is to serve.
 */
#include "view/ViewSettings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "hub/ConfigFile.h"
#include "hub/HubLog.h"
#include "lang/Translate.h"

namespace korv::view {
namespace {

using lang::fill;
using lang::tr;

// from_chars must consume the whole text, so an empty text, "12 " or "5x" gives none. low and high
// are both inclusive.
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
        // Exactly two characters must follow the colon, so "6:05" passes and "6:5" fails. An empty
        // piece has no colon, which rejects both an empty list and a trailing comma such as
        // "06:00,".
        if (colon == std::string_view::npos || one.size() - colon != 3)
            return std::nullopt;
        const auto hours = wholeNumber(one.substr(0, colon), 0, 23);
        const auto minutes = wholeNumber(one.substr(colon + 1), 0, 59);
        // Each start must be later than the one before, so "06:00,14:00" gives {360, 840}, while
        // "22:00,06:00" and a repeated start are refused.
        if (!hours || !minutes || (!starts.empty() && *hours * 60 + *minutes <= starts.back()))
            return std::nullopt;
        starts.push_back(*hours * 60 + *minutes);
        if (comma == std::string_view::npos)
            return starts;
        text.remove_prefix(comma + 1);
    }
}

constexpr std::string_view kZoneFolder = "/usr/share/zoneinfo/";

// An IANA zone's name ("Europe/Moscow", "UTC"), known to this machine when it
// keeps the zones' files; never a path out of their folder.
bool knownZone(std::string_view name)
{
    // A leading '/' or any ".." would let the concatenation below reach files outside kZoneFolder.
    if (name.empty() || name.front() == '/' || name.find("..") != std::string_view::npos)
        return false;
    if (!std::all_of(name.begin(), name.end(), [](unsigned char c) {
            return std::isalnum(c) != 0 || c == '/' || c == '_' || c == '-' || c == '+';
        }))
        return false;
    // If the zone folder is missing or cannot be checked, any name that passes the character test
    // is accepted. Otherwise a regular file of that name must exist there. Passing the error_code
    // keeps both calls from throwing.
    std::error_code error;
    return !std::filesystem::is_directory(kZoneFolder, error)
        || std::filesystem::is_regular_file(std::string(kZoneFolder) + std::string(name), error);
}

// A host name as a browser sends it, in lower case; none when it is not one.
std::optional<std::string> hostName(std::string_view text)
{
    // Only spaces are trimmed, so " a.example " from a comma list becomes "a.example". 253 is the
    // longest name allowed. Only the character set is checked below.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.empty() || text.size() > 253)
        return std::nullopt;
    std::string name;
    for (const unsigned char c : text) {
        if (std::isalnum(c) == 0 && c != '-' && c != '.')
            return std::nullopt;
        name += static_cast<char>(std::tolower(c));
    }
    return name;
}

std::optional<std::string> setValue(ViewSettings& s, std::string_view key, std::string_view value)
{
    if (key == "database") {
        // A connection string holding a password is refused before anything is stored.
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
        // 24 * 60 = 1440, one day.
        const auto minutes = wholeNumber(value, 1, 24 * 60);
        if (!minutes)
            return tr("silent_minutes must be a whole number of minutes from 1 to 1440");
        s.silentMinutes = *minutes;
    } else if (key == "shifts") {
        auto starts = shiftStarts(value);
        if (!starts)
            return tr("shifts must be the shifts' starts in order, such as 06:00,14:00,22:00");
        s.shiftStarts = std::move(*starts);
    } else if (key == "time_zone") {
        if (!knownZone(value))
            return fill(tr("time_zone must be a time zone's name, such as Europe/Moscow; '%1' is not one"),
                        {hub::logSafe(value)});
        s.timeZone = value;
    } else if (key == "server_names" || key == "server_name") {
        // The file's list is replaced by a later one; each --server-name adds.
        if (key == "server_names")
            s.serverNames.clear();
        while (true) {
            const auto comma = value.find(',');
            const auto name = hostName(value.substr(0, comma));
            if (!name)
                return fill(tr("'%1' is not a host name for server_names"), {hub::logSafe(value.substr(0, comma))});
            s.serverNames.push_back(*name);
            if (comma == std::string_view::npos)
                break;
            value.remove_prefix(comma + 1);
        }
    } else {
        return fill(tr("unknown setting '%1'"), {hub::logSafe(key)});
    }
    // No words means the value was taken.
    return std::nullopt;
}

}  // namespace

std::string localTimeZone()
{
    std::string name;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts
    if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
        // A leading ':' in TZ is dropped, so ":Europe/Moscow" becomes "Europe/Moscow".
        name = tz + (*tz == ':' ? 1 : 0);
    } else {
        std::error_code error;
        // If /etc/localtime is not a symlink, the first line of /etc/timezone is used instead.
        name = std::filesystem::read_symlink("/etc/localtime", error).string();
        if (error)
            std::getline(std::ifstream("/etc/timezone"), name);
    }
    // "/usr/share/zoneinfo/Europe/Moscow" or "../usr/share/zoneinfo/..."
    if (const auto at = name.find("zoneinfo/"); at != std::string::npos)
        name.erase(0, at + 9);
    // "/usr/share/zoneinfo/Europe/Moscow" becomes "Europe/Moscow" once the 9 characters of
    // "zoneinfo/" and all before them are erased. Any name knownZone refuses yields empty, which
    // leaves the database's own zone.
    return knownZone(name) ? name : std::string();
}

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
              "  --time-zone ZONE      the line's time zone for its days, shifts and hours\n"
              "                        (default this machine's)\n"
              "  --server-name NAME    a name the page is opened by, besides localhost and addresses\n"
              "                        (may be given again; the file's key is server_names)\n"
              "  --help                this text\n"
              "  --version             the program's version\n");
}

ParsedSettings parseSettings(const std::vector<std::string_view>& args)
{
    // Each option names the file key it sets, so both go through setValue. --server-name maps to
    // server_name, which appends, while the file's server_names replaces the list.
    static constexpr hub::SettingOption kOptions[] = {{"--config", ""},
                                                      {"--database", "database"},
                                                      {"--listen", "listen"},
                                                      {"--silent-minutes", "silent_minutes"},
                                                      {"--shifts", "shifts"},
                                                      {"--time-zone", "time_zone"},
                                                      {"--server-name", "server_name"}};
    ViewSettings settings;
    // The machine's zone is set before reading, so a time_zone from the file or the command line
    // overrides it.
    settings.timeZone = localTimeZone();
    const hub::SettingsRead read = hub::readSettings(
        args, kOptions, kDefaultConfig, [](std::string_view) { return false; },
        [&settings](std::string_view key, std::string_view value) { return setValue(settings, key, value); });
    if (read.error)
        return {std::nullopt, *read.error};
    // Help and Version return before the database check, so they work with no database configured.
    if (read.asked != hub::Asked::Run) {
        settings.action = read.asked == hub::Asked::Help ? ViewSettings::Action::Help : ViewSettings::Action::Version;
        return {settings, {}};
    }
    if (settings.database.empty())
        return {std::nullopt, tr("no database: give --database or 'database =' in the configuration file")};
    return {settings, {}};
}

}  // namespace korv::view
