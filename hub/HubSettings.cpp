/*
 * Turns the command line and a configuration file into HubSettings. Both sources go through
 * setValue, which checks one key and its value and either stores it or gives the reason it is
 * refused. readConfig feeds it the pairs of a file's text; parseSettings maps options to the same
 * keys through kOptions and also handles --once. After reading, parseSettings chooses between
 * running, help and version, and demands a records folder only for a run.
 */
#include "hub/HubSettings.h"

#include <charconv>

#include "hub/ConfigFile.h"
#include "hub/HubLog.h"
#include "lang/Translate.h"

namespace korv::hub {
namespace {

using lang::fill;
using lang::tr;

// Keys are the configuration file's names; options reach here through the same names. A refused
// value leaves the setting unchanged.
std::optional<std::string> setValue(HubSettings& s, std::string_view key, std::string_view value)
{
    if (key == "records") {
        if (value.empty())
            return tr("the records folder is empty");
        s.records = value;
    } else if (key == "database") {
        // A password in the connection string is refused, so it is never kept in the configuration
        // or given on the command line.
        if (holdsPassword(value))
            return tr("the connection holds a password: put it in the password file (PGPASSFILE) or PGPASSWORD "
                      "instead");
        s.database = value;
    } else if (key == "poll_seconds") {
        double seconds = 0;
        // The whole value must be a number in range: "1.5" passes, "1.5s" fails the end check,
        // "0.05" and "3" fail the range. The negated test also refuses NaN, which compares false.
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
        if (error != std::errc() || end != value.data() + value.size() || !(seconds >= 0.1 && seconds <= 2))
            return tr("poll_seconds must be a number of seconds from 0.1 to 2");
        s.pollSeconds = seconds;
    } else if (key == "viewer_role") {
        if (value.empty() || value.size() > 63)
            return tr("viewer_role must be a role's name of 1 to 63 characters");
        s.viewerRole = value;
    } else {
        // The key comes from the file or the command line, so it is made safe before it goes into
        // the message.
        return fill(tr("unknown setting '%1'"), {logSafe(key)});
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> readConfig(std::string_view text, std::string_view file, HubSettings& settings)
{
    // Each name and value of the text goes to setValue; a refusal comes back as the error.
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
    // The empty key marks --config, which names the file instead of setting a value; the other
    // options set the same keys as the file does.
    static constexpr SettingOption kOptions[]
        = {{"--config", ""}, {"--records", "records"}, {"--database", "database"}, {"--poll", "poll_seconds"}};
    HubSettings settings;
    const SettingsRead read = readSettings(
        args, kOptions, kDefaultConfig,
        [&settings](std::string_view arg) {
            // Extra arguments pass through here: --once sets once and reports that it was
            // consumed; any other argument gives false.
            settings.once = settings.once || arg == "--once";
            return arg == "--once";
        },
        [&settings](std::string_view key, std::string_view value) { return setValue(settings, key, value); });
    if (read.error)
        return {std::nullopt, *read.error};
    // Help and version skip the records check, so --help works without any configuration.
    if (read.asked != Asked::Run) {
        settings.action = read.asked == Asked::Help ? HubSettings::Action::Help : HubSettings::Action::Version;
        return {settings, {}};
    }
    // Checked only after both the file and the options are read, since either may give the folder.
    if (settings.records.empty())
        return {std::nullopt, tr("no records folder: give --records or 'records =' in the configuration file")};
    return {settings, {}};
}

}  // namespace korv::hub
