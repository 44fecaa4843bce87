#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "ports/linux/SameFile.h"
#include "support/Pty.h"

namespace korv {
namespace {

// Real files of each kind a port map or a by-path directory leads to: two
// pseudo-terminals (character devices, which std::filesystem::equivalent
// cannot compare), regular files and directories, each reached directly and
// through a link.
class SameFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.isOpen() && other.isOpen());
        dir.link("pty-link", pty.slavePath());
        dir.link("link-to-link", dir.path() + "/pty-link");
        dir.file("file", "x");
        dir.file("other-file", "x");
        std::filesystem::create_hard_link(dir.path() + "/file", dir.path() + "/hard-link");
        dir.link("file-link", "file");
        dir.dir("folder");
        dir.link("folder-link", "folder");
    }

    std::string at(const std::string& name) const { return name.starts_with("/") ? name : dir.path() + "/" + name; }

    test::Pty pty;
    test::Pty other;
    test::TempDir dir;
};

TEST_F(SameFile, AnswersForEachKindOfFile)
{
    const struct {
        std::string first;
        std::string second;
        bool same;
    } cases[] = {
        {pty.slavePath(), "pty-link", true},
        {"pty-link", "link-to-link", true},
        {pty.slavePath(), pty.slavePath(), true},
        {pty.slavePath(), other.slavePath(), false},
        {"pty-link", other.slavePath(), false},
        {"file", "hard-link", true},
        {"file", "file-link", true},
        {"file", "other-file", false},
        {"folder", "folder-link", true},
        {"folder", "file", false},
        {"file", "missing", false},
        {"missing", "missing", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " and " + c.second);
        EXPECT_EQ(sameFile(at(c.first), at(c.second)), c.same);
        EXPECT_EQ(sameFile(at(c.second), at(c.first)), c.same);
    }
}

// Another node of the same device, as a copy of /dev or a container has it:
// another inode, the same port.
TEST_F(SameFile, TwoNodesOfOneDeviceAreOne)
{
    struct stat device {};
    ASSERT_EQ(::stat(pty.slavePath().c_str(), &device), 0);
    const std::string node = dir.path() + "/node";
    if (::mknod(node.c_str(), S_IFCHR | 0600, device.st_rdev) != 0)
        GTEST_SKIP() << "no device nodes can be made here";
    EXPECT_TRUE(sameFile(node, pty.slavePath()));
    EXPECT_FALSE(sameFile(node, other.slavePath()));
    // The same device numbers as a block device are another device.
    const std::string block = dir.path() + "/block";
    ASSERT_EQ(::mknod(block.c_str(), S_IFBLK | 0600, device.st_rdev), 0);
    EXPECT_FALSE(sameFile(block, pty.slavePath()));
}

}  // namespace
}  // namespace korv
