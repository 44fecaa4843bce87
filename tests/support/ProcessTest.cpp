#include <gtest/gtest.h>

#include "support/Process.h"

namespace korv::test {
namespace {

using namespace std::chrono_literals;

// A variable the test gives replaces the test's own of that name: appended
// after it, the program would find the test's own first. The others pass
// through unchanged.
TEST(Process, GivenVariablesReplaceTheTestsOwn)
{
    ASSERT_EQ(::setenv("KORV_PROCESS_TEST_OWN", "own", 1), 0);
    ASSERT_EQ(::setenv("KORV_PROCESS_TEST_KEPT", "kept", 1), 0);
    // printenv looks a variable up as the C library does, the first entry of its name.
    Process printenv("/usr/bin/printenv", {"KORV_PROCESS_TEST_OWN", "KORV_PROCESS_TEST_KEPT", "KORV_PROCESS_TEST_NEW"},
                     {"KORV_PROCESS_TEST_OWN=given", "KORV_PROCESS_TEST_NEW=new"});
    ASSERT_TRUE(printenv.started());
    EXPECT_EQ(printenv.readLine(20s), "given");
    EXPECT_EQ(printenv.readLine(20s), "kept");
    EXPECT_EQ(printenv.readLine(20s), "new");
    EXPECT_EQ(printenv.wait(20s), 0);
    ::unsetenv("KORV_PROCESS_TEST_OWN");
    ::unsetenv("KORV_PROCESS_TEST_KEPT");
}

}  // namespace
}  // namespace korv::test
