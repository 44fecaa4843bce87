// The commands the line window tells a person to type, as each system's
// shell takes them.

#include <gtest/gtest.h>

#include <string>

#include "line/LineCommands.h"

namespace korv::line {
namespace {

TEST(LineCommands, OnWindowsTheFlasherBesideTheWindowAndTheFileUnderProgramData)
{
    const LineCommands commands
        = cmdCommands("C:\\Program Files\\Korvantemis bootloader\\korvantemis-line.exe", "C:\\ProgramData");
    EXPECT_EQ(commands.flashProgram, "\"C:\\Program Files\\Korvantemis bootloader\\korvantemis-flash.exe\"");
    EXPECT_EQ(commands.lineProgram, "\"C:\\Program Files\\Korvantemis bootloader\\korvantemis-line.exe\"");
    EXPECT_EQ(commands.stationFile, "C:\\ProgramData\\Korvantemis bootloader\\line.station");
    EXPECT_EQ(commands.quoted(commands.stationFile), "\"C:\\ProgramData\\Korvantemis bootloader\\line.station\"");
    EXPECT_EQ(commands.socket.rfind("PCIROOT(", 0), 0U) << commands.socket;
    // Installed where no word needs quoting, nothing is quoted.
    EXPECT_EQ(cmdCommands("D:\\tools\\korvantemis-line.exe", "D:\\data").flashProgram,
              "D:\\tools\\korvantemis-flash.exe");
}

TEST(LineCommands, OnLinuxBothProgramsOnThePathAndTheFileInTheHome)
{
    const LineCommands commands = shCommands("/home/Иван Петров");
    EXPECT_EQ(commands.flashProgram, "korvantemis-flash");
    EXPECT_EQ(commands.lineProgram, "korvantemis-line");
    EXPECT_EQ(commands.stationFile, "/home/Иван Петров/line.station");
    EXPECT_EQ(commands.quoted(commands.stationFile), "'/home/Иван Петров/line.station'");
    EXPECT_EQ(commands.socket.rfind("pci-", 0), 0U) << commands.socket;
    // Without a home, the folder the window was started in.
    EXPECT_EQ(shCommands(std::nullopt).stationFile, "line.station");
    EXPECT_EQ(shCommands("").stationFile, "line.station");
}

}  // namespace
}  // namespace korv::line
