// The protocol's words and numbers as the device knows them: everything else
// takes them from update/Protocol.h, so this is where a wrong one shows.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "update/Protocol.h"

namespace {

namespace protocol = korv::protocol;
using namespace std::chrono_literals;

TEST(Protocol, WordsAreTheDeviceBytes)
{
    struct Word {
        std::string_view name;
        std::string_view word;
        std::string bytes;
    } words[] = {
        {"identity request", protocol::kIdentityRequest, "\x56\x45\x52\x53"},
        {"identity word", protocol::kIdentityWord, "\x4B\x4F\x52\x56\x41\x4E\x54\x45\x4D\x49\x53"},
        {"finished mark", protocol::kFinishedMark, "\x46\x5A"},
        {"start command", protocol::kStartCommand, "\x50\x55\x53\x4B"},
    };
    for (const Word& w : words)
        EXPECT_EQ(std::string(w.word), w.bytes) << w.name;
}

TEST(Protocol, ImageIs508BlocksOf256Bytes)
{
    EXPECT_EQ(protocol::kBlockBytes, 256);
    EXPECT_EQ(protocol::kBlocks, 508);
    EXPECT_EQ(protocol::kImageBytes, 130048u);
}

TEST(Protocol, SilenceFailsAfterThreeTicksOfASecond)
{
    EXPECT_EQ(protocol::kReplyTick, 1000ms);
    EXPECT_EQ(protocol::kSilentTicks, 3);
    EXPECT_EQ(protocol::kSilenceLimit, 3s);
}

}  // namespace
