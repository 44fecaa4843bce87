// Which names the page answers to.

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>

#include "view/HostCheck.h"

namespace korv::view {
namespace {

// A host passes if it is an IP address, localhost, or a listed name, in any case and with an
// optional trailing dot. Any port must be digits only, IPv6 brackets must be closed, and a trusted
// name used as a prefix of another name does not pass.
TEST(HostCheck, AnswersToAddressesLocalhostAndItsNamesOnly)
{
    const std::vector<std::string> names{"line.factory.example"};
    struct Case {
        const char* host;
        bool allowed;
    };
    const Case cases[] = {
        {"127.0.0.1:8740", true},
        {"127.0.0.1", true},
        {"10.1.2.3:80", true},
        {"[::1]:8740", true},
        {"[::1]", true},
        {"localhost:8740", true},
        {"LOCALHOST", true},
        {"line.factory.example", true},
        {"Line.Factory.Example.:443", true},
        {"", true},  // HTTP/1.0: no browser's
        // A stranger's name pointed at this machine.
        {"evil.example:8740", false},
        {"line.factory.example.evil.example", false},
        {"localhost.evil.example", false},
        {"127.0.0.1.evil.example", false},
        {"[::1]x", false},
        {"[::1", false},
        {"[evil]:80", false},
        {"line.factory.example:80x", false},
        {":8740", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hostAllowed(c.host, names), c.allowed) << c.host;
    // With an empty name list, a name that the other check allowed is refused.
    EXPECT_FALSE(hostAllowed("line.factory.example", {}));
}

TEST(HostCheck, AnswersToThisMachinesName)
{
    std::array<char, 256> name{};
    // Passing one byte less than the buffer keeps its last zero in place, so the name read back is
    // always terminated.
    ASSERT_EQ(::gethostname(name.data(), name.size() - 1), 0);
    const std::string own(name.data());
    ASSERT_FALSE(own.empty());
    // The machine's own name passes even with no listed names.
    EXPECT_TRUE(hostAllowed(own + ":8740", {}));
    EXPECT_FALSE(hostAllowed(own + ".evil.example", {}));
}

}  // namespace
}  // namespace korv::view
