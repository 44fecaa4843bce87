// Words quoted for the shells a person copies a command into.

#include <gtest/gtest.h>

#include <string>

#include "text/ShellWords.h"

namespace korv {
namespace {

struct Quoting {
    const char* word;
    const char* sh;
    const char* cmd;
};

const Quoting kQuotings[] = {
    {"korvantemis-flash", "korvantemis-flash", "korvantemis-flash"},
    {"/home/ivan/line.station", "/home/ivan/line.station", "/home/ivan/line.station"},
    {"C:\\ProgramData\\line.station", "'C:\\ProgramData\\line.station'", "C:\\ProgramData\\line.station"},
    {"/home/ivan/линия 2.station", "'/home/ivan/линия 2.station'", "\"/home/ivan/линия 2.station\""},
    {"C:\\Program Files\\Korvantemis bootloader\\korvantemis-flash.exe",
     "'C:\\Program Files\\Korvantemis bootloader\\korvantemis-flash.exe'",
     "\"C:\\Program Files\\Korvantemis bootloader\\korvantemis-flash.exe\""},
    {"/tmp/it's", "'/tmp/it'\\''s'", "\"/tmp/it's\""},
    {"$HOME/`x`;y", "'$HOME/`x`;y'", "\"$HOME/`x`;y\""},
    {"a&b|c>d", "'a&b|c>d'", "\"a&b|c>d\""},
    {"", "''", "\"\""},
};

TEST(ShellWords, EachWordQuotedForEachShell)
{
    for (const Quoting& c : kQuotings) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(quotedForSh(c.word), c.sh);
        EXPECT_EQ(quotedForCmd(c.word), c.cmd);
    }
}

}  // namespace
}  // namespace korv
