// A word quoted for sh reaches a program through the real shell as one
// argument, exactly as it was.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "text/ShellWords.h"

namespace korv {
namespace {

// What the shell hands a program for the command line: its arguments, each
// ended by a newline.
std::string argumentsThroughSh(const std::string& commandLine)
{
    // The line is printed by printf, which gets the words as sh split them.
    const std::string script = "printf '%s\\n' " + commandLine;
    const std::string command = "sh -c " + quotedForSh(script);
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
    if (!pipe)
        return "(sh did not start)";
    std::string out;
    char buffer[256];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        out.append(buffer, got);
    return out;
}

TEST(ShellWords, ShGivesEachQuotedWordBackAsOneArgument)
{
    for (const char* word :
         {"plain", "/home/ivan/линия 2.station", "/tmp/it's", "$HOME/`x`;y", "a&b|c>d *", "\"q\"", "back\\slash", ""}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(argumentsThroughSh("--learn " + quotedForSh(word)), std::string("--learn\n") + word + "\n");
    }
}

}  // namespace
}  // namespace korv
