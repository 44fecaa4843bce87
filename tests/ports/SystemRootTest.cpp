#include <gtest/gtest.h>

#include <string>

#include "ports/SystemRoot.h"

namespace korv {
namespace {

// --sysroot names where the examined machine's files lie. "/" (however many
// slashes) is this machine itself, read and probed as without the option;
// any other directory is a copy, its paths found below it.
TEST(SystemRoot, TheRootDirectoryIsThisMachineAndAnyOtherACopy)
{
    const struct {
        const char* dir;
        bool copy;
        const char* devFile;  // where /dev/ttyUSB0 lies here
    } cases[] = {
        {"", false, "/dev/ttyUSB0"},
        {"/", false, "/dev/ttyUSB0"},
        {"//", false, "/dev/ttyUSB0"},
        {"/tmp/copy", true, "/tmp/copy/dev/ttyUSB0"},
        {"/tmp/copy/", true, "/tmp/copy/dev/ttyUSB0"},
        {"copy", true, "copy/dev/ttyUSB0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        const SystemRoot root(c.dir);
        EXPECT_EQ(root.isCopy(), c.copy);
        EXPECT_EQ(root.file("/dev/ttyUSB0"), c.devFile);
        EXPECT_EQ(root.machinePath(c.devFile), "/dev/ttyUSB0");
    }
    EXPECT_FALSE(SystemRoot().isCopy());
    EXPECT_EQ(SystemRoot("/").file("/sys/class/tty"), SystemRoot().file("/sys/class/tty"));
}

}  // namespace
}  // namespace korv
