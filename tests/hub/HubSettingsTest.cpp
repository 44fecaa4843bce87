/*
 * Checks the hub's settings. readConfig reads a config text into HubSettings and returns an error
 * naming the file and line, or nothing when every line is good. parseSettings reads the command
 * line, loads the file named by --config and lets options override it. Both refuse a database
 * connection that holds a password, and parseSettings also refuses a missing config file and a
 * missing records folder.
 */
#include "hub/HubSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace korv::hub {
namespace {

TEST(HubConfig, ReadsItsSettingsAndSaysWhichLineIsWrong)
{
    HubSettings s;
    // Comment lines and blank lines are skipped and a CRLF ending is trimmed, while a space inside
    // a value is kept, as the records folder shows.
    EXPECT_FALSE(readConfig("# the line's server\n\nrecords = /srv/line records\r\n"
                            "database = service=korvantemis\npoll_seconds = 0.5\nviewer_role = line_viewers\n",
                            "hub.conf", s));
    EXPECT_EQ(s.records, "/srv/line records");
    EXPECT_EQ(s.database, "service=korvantemis");
    EXPECT_EQ(s.pollSeconds, 0.5);
    EXPECT_EQ(s.viewerRole, "line_viewers");

    struct Case {
        const char* text;
        const char* error;
    };
    // Each text is read into a fresh HubSettings, and lines count from 1, so in the first case the
    // second line is the bad one.
    for (const Case& c : std::initializer_list<Case>{
             {"records = /a\nwhat\n", "hub.conf, line 2: expected 'name = value'"},
             {"colour = blue\n", "hub.conf, line 1: unknown setting 'colour'"},
             {"poll_seconds = 5\n", "hub.conf, line 1: poll_seconds must be a number of seconds from 0.1 to 2"},
             {"poll_seconds = 0\n", "hub.conf, line 1: poll_seconds must be a number of seconds from 0.1 to 2"},
             {"poll_seconds = 1s\n", "hub.conf, line 1: poll_seconds must be a number of seconds from 0.1 to 2"},
             {"database = host=db password=secret\n",
              "hub.conf, line 1: the connection holds a password: put it in the password file (PGPASSFILE) or "
              "PGPASSWORD instead"},
             {"database = postgresql://hub:secret@db/line\n",
              "hub.conf, line 1: the connection holds a password: put it in the password file (PGPASSFILE) or "
              "PGPASSWORD instead"},
             {"records =\n", "hub.conf, line 1: the records folder is empty"},
         }) {
        HubSettings t;
        const auto error = readConfig(c.text, "hub.conf", t);
        ASSERT_TRUE(error) << c.text;
        EXPECT_EQ(*error, c.error);
    }
    // A database or a file whose name has "password" in it is no password.
    HubSettings u;
    EXPECT_FALSE(readConfig("database = host=db dbname=password_reset passfile=/etc/x\n", "f", u));
}

TEST(HubOptions, OverrideTheFileAndRefuseAPasswordOnTheCommandLine)
{
    const auto file = std::filesystem::temp_directory_path() / "korv-hub-settings-test.conf";
    {
        // The stream is closed at the end of this block, so the file is complete before
        // parseSettings reads it.
        std::ofstream out(file);
        out << "records = /from/file\ndatabase = dbname=file\n";
    }
    const std::string path = file.string();
    // The --name=value form of --database replaces the file's database, while records, given only
    // in the file, comes through unchanged.
    const ParsedSettings parsed = parseSettings({"--config", path, "--database=dbname=options", "--once"});
    ASSERT_TRUE(parsed.settings) << parsed.error;
    EXPECT_EQ(parsed.settings->records, "/from/file");
    EXPECT_EQ(parsed.settings->database, "dbname=options");
    EXPECT_TRUE(parsed.settings->once);

    EXPECT_FALSE(parseSettings({"--config", path, "--database", "dbname=x password=y"}).settings);
    // An option without its value, an unknown option, a config file that does not exist and a
    // config that gives no records folder each leave no settings.
    EXPECT_FALSE(parseSettings({"--config", path, "--poll"}).settings);
    EXPECT_FALSE(parseSettings({"--config", path, "--wat"}).settings);
    EXPECT_FALSE(parseSettings({"--config", "/no/such/hub.conf", "--records", "/r"}).settings);
    EXPECT_FALSE(parseSettings({"--config", "/dev/null"}).settings);  // no records folder
    // --help yields settings with the Help action even though no records folder is given.
    EXPECT_EQ(parseSettings({"--help"}).settings->action, HubSettings::Action::Help);
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace korv::hub
