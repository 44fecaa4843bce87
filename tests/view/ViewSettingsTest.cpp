// The page's options and configuration file.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "view/ViewSettings.h"

namespace korv::view {
namespace {

ParsedSettings parse(std::vector<std::string_view> args)
{
    args.insert(args.begin(), {"--config", "/dev/null"});
    return parseSettings(args);
}

TEST(ViewSettings, ListensOnThisMachineOnlyByDefault)
{
    const ParsedSettings parsed = parse({"--database", "dbname=line"});
    ASSERT_TRUE(parsed.settings) << parsed.error;
    EXPECT_EQ(parsed.settings->host, "127.0.0.1");
    EXPECT_EQ(parsed.settings->port, 8740);
    EXPECT_EQ(parsed.settings->silentMinutes, 10);
    EXPECT_EQ(parsed.settings->shiftStarts, (std::vector<int>{360, 840, 1320}));
    EXPECT_EQ(parsed.settings->database, "dbname=line");
}

TEST(ViewSettings, TakesEachOption)
{
    const ParsedSettings parsed = parse({"--database=service=line", "--listen", "0.0.0.0:8080", "--silent-minutes", "3",
                                         "--shifts", "07:30,19:30", "--time-zone", "Asia/Yekaterinburg",
                                         "--server-name", "Line.Example", "--server-name=line"});
    ASSERT_TRUE(parsed.settings) << parsed.error;
    EXPECT_EQ(parsed.settings->database, "service=line");
    EXPECT_EQ(parsed.settings->host, "0.0.0.0");
    EXPECT_EQ(parsed.settings->port, 8080);
    EXPECT_EQ(parsed.settings->silentMinutes, 3);
    EXPECT_EQ(parsed.settings->shiftStarts, (std::vector<int>{450, 1170}));
    EXPECT_EQ(parsed.settings->timeZone, "Asia/Yekaterinburg");
    EXPECT_EQ(parsed.settings->serverNames, (std::vector<std::string>{"line.example", "line"}));
}

TEST(ViewSettings, TheLineKeepsThisMachinesTimeZoneUnlessTold)
{
    const std::string before = std::getenv("TZ") != nullptr ? std::getenv("TZ") : "";
    ASSERT_EQ(::setenv("TZ", ":Europe/Moscow", 1), 0);
    const ParsedSettings parsed = parse({"--database", "dbname=line"});
    ASSERT_EQ(::setenv("TZ", "/usr/share/zoneinfo/Asia/Vladivostok", 1), 0);
    const std::string fromPath = view::localTimeZone();
    ASSERT_EQ(::setenv("TZ", "MSK-3", 1), 0);  // a rule, not a zone's name
    const std::string rule = view::localTimeZone();
    before.empty() ? ::unsetenv("TZ") : ::setenv("TZ", before.c_str(), 1);
    ASSERT_TRUE(parsed.settings) << parsed.error;
    EXPECT_EQ(parsed.settings->timeZone, "Europe/Moscow");
    EXPECT_EQ(fromPath, "Asia/Vladivostok");
    EXPECT_EQ(rule, "");
}

TEST(ViewSettings, RefusesWhatIsWrong)
{
    const std::vector<std::vector<std::string_view>> cases{
        {},
        {"--database", "dbname=line password=secret"},
        {"--database", "postgresql://viewer:secret@server/line"},
        {"--database", "dbname=line", "--listen", "127.0.0.1"},
        {"--database", "dbname=line", "--listen", "127.0.0.1:65536"},
        {"--database", "dbname=line", "--listen", ":80"},
        {"--database", "dbname=line", "--silent-minutes", "0"},
        {"--database", "dbname=line", "--silent-minutes", "5x"},
        {"--database", "dbname=line", "--shifts", "14:00,06:00"},
        {"--database", "dbname=line", "--shifts", "06:60"},
        {"--database", "dbname=line", "--shifts", "24:00"},
        {"--database", "dbname=line", "--port", "80"},
        {"--database", "dbname=line", "--time-zone", "Mars/Olympus"},
        {"--database", "dbname=line", "--time-zone", "../../../etc/passwd"},
        {"--database", "dbname=line", "--time-zone", "Europe/Moscow; DROP"},
        {"--database", "dbname=line", "--time-zone", ""},
        {"--database", "dbname=line", "--server-name", "line.example/evil"},
        {"--database", "dbname=line", "--server-name", "a,,b"},
        {"--database"},
    };
    for (const auto& args : cases) {
        const ParsedSettings parsed = parse(args);
        EXPECT_FALSE(parsed.settings) << (args.empty() ? "(none)" : args.back());
        EXPECT_FALSE(parsed.error.empty());
    }
}

TEST(ViewSettings, OptionsOverrideTheFile)
{
    const auto file = std::filesystem::temp_directory_path() / ("korv-view-" + std::to_string(::getpid()) + ".conf");
    std::ofstream(file) << "# the line's page\ndatabase = dbname=line\nlisten = 0.0.0.0:9000\nsilent_minutes = 4\n"
                           "server_names = line.example, line\n";
    const ParsedSettings parsed
        = parseSettings({"--config", file.string(), "--silent-minutes", "7", "--server-name", "line2"});
    std::filesystem::remove(file);
    ASSERT_TRUE(parsed.settings) << parsed.error;
    EXPECT_EQ(parsed.settings->database, "dbname=line");
    EXPECT_EQ(parsed.settings->host, "0.0.0.0");
    EXPECT_EQ(parsed.settings->port, 9000);
    EXPECT_EQ(parsed.settings->silentMinutes, 7);
    EXPECT_EQ(parsed.settings->serverNames, (std::vector<std::string>{"line.example", "line", "line2"}));
}

}  // namespace
}  // namespace korv::view
