// The protocol's words and numbers as the device knows them: everything else
// takes them from update/Protocol.h, so this is where a wrong one shows.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "update/IdentificationPorts.h"
#include "update/Protocol.h"
#include "update/TransferPorts.h"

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

// The sub-schemes' ports keep the numbers the wiring was drawn with.
TEST(Protocol, PortsKeepTheirNumbers)
{
    using korv::IdentificationEvent;
    using korv::IdentificationInput;
    using korv::IdentificationValueOutput;
    using korv::TransferDataInput;
    using korv::TransferEvent;
    using korv::TransferInput;
    struct Port {
        const char* name;
        int number;
        int expected;
    } ports[] = {
        {"identification input OpenResult", IdentificationInput::OpenResult, 0},
        {"identification input PortChosen", IdentificationInput::PortChosen, 1},
        {"identification input ReceivedText", IdentificationInput::ReceivedText, 2},
        {"identification inputs", IdentificationInput::kCount, 3},
        {"identification event SendRequest", IdentificationEvent::SendRequest, 0},
        {"identification event StatusText", IdentificationEvent::StatusText, 1},
        {"identification event OpenPort", IdentificationEvent::OpenPort, 2},
        {"identification event Rejected", IdentificationEvent::Rejected, 3},
        {"identification event Identified", IdentificationEvent::Identified, 4},
        {"identification events", IdentificationEvent::kCount, 5},
        {"identified flag", IdentificationValueOutput::IdentifiedFlag, 0},
        {"identification value outputs", IdentificationValueOutput::kCount, 1},
        {"transfer input ReceivedText", TransferInput::ReceivedText, 0},
        {"transfer input Start", TransferInput::Start, 1},
        {"transfer inputs", TransferInput::kCount, 2},
        {"transfer event Progress", TransferEvent::Progress, 0},
        {"transfer event Send", TransferEvent::Send, 1},
        {"transfer event Finished", TransferEvent::Finished, 2},
        {"transfer event Failed", TransferEvent::Failed, 3},
        {"transfer event CheckValueText", TransferEvent::CheckValueText, 4},
        {"transfer event Judged", TransferEvent::Judged, 5},
        {"transfer events", TransferEvent::kCount, 6},
        {"transfer data input CheckValueField", TransferDataInput::CheckValueField, 0},
        {"transfer data inputs", TransferDataInput::kCount, 1},
    };
    for (const Port& p : ports)
        EXPECT_EQ(p.number, p.expected) << p.name;
}

} // namespace
