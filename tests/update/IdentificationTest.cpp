/*
 * Drives Identification through its three inputs and records each event it fires, together with
 * the identified flag as it stood when the event was handled. Tests can then check both the order
 * of events and when the flag changes. An opening result of 0 fires Rejected and then the
 * no-device status text, while results 1 to 255 each fire SendRequest with the identity request. A
 * received reply is cut into words at spaces. An identity first word in any letter case gives a
 * status line from words 2 and 3, then Identified, which sets the flag. Status texts are
 * Windows-1251 and are compared as UTF-8.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Cp1251ForTest.h"
#include "update/Identification.h"
#include "update/IdentificationTexts.h"
#include "update/Protocol.h"

using korv::IdentificationEvent;
using korv::IdentificationInput;
using korv::IdentificationValueOutput;
using korv::TData;
using korv::testing::cp1251ToUtf8;
using namespace std::string_literals;

namespace {

// Status texts arrive as Windows-1251 bytes, so they are compared with this after conversion.
const std::string kNoDeviceUtf8 = "На этом порту устройств не найдено.";

struct Fired {
    IdentificationEvent event;
    TData value;
    // Read inside the event handler, so it shows whether the flag changed before or after the
    // event fired.
    std::int32_t flag;  // the identified flag while the event was handled

    friend bool operator==(const Fired&, const Fired&) = default;
};

std::ostream& operator<<(std::ostream& os, const Fired& f)
{
    return os << "event " << korv::portNumber(f.event) << " [" << f.value.toText() << "] flag " << f.flag;
}

class IdentificationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        korv::delivery::switchOn();
        // Every event port logs to the same vector, so the tests see the firing order across
        // events.
        for (const IdentificationEvent k : korv::everyPort<IdentificationEvent>())
            ident.event(k).connect([this, k](const TData& v) { log.push_back({k, v, flag().toInt()}); });
    }

    TData flag() const { return ident.value(IdentificationValueOutput::IdentifiedFlag); }
    void openResult(const TData& v) { ident.onInput(IdentificationInput::OpenResult, v); }
    void portChosen(const TData& v) { ident.onInput(IdentificationInput::PortChosen, v); }
    void received(const TData& v) { ident.onInput(IdentificationInput::ReceivedText, v); }

    // What SendRequest must carry after each successful opening.
    const TData request{std::string(korv::protocol::kIdentityRequest)};
    korv::Identification ident;
    std::vector<Fired> log;
};

// The conversion only gives this UTF-8 text when the stored bytes are Windows-1251.
TEST(IdentificationTexts, AreWindows1251)
{
    EXPECT_EQ(cp1251ToUtf8(korv::texts::kDeviceLineFormat.str()), "Устройство: %1   Текущая версия ПО: %2");
    EXPECT_EQ(cp1251ToUtf8(korv::texts::kNoDevice.str()), kNoDeviceUtf8);
}

// The Rejected event carries no value, and the flag stays 0.
TEST_F(IdentificationTest, FailedOpeningFiresRejectedWithoutValueThenNoDeviceMessage)
{
    openResult(TData(std::int32_t{0}));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], (Fired{IdentificationEvent::Rejected, TData(), 0}));
    EXPECT_EQ(log[1].event, IdentificationEvent::StatusText);
    EXPECT_EQ(cp1251ToUtf8(log[1].value.toText()), kNoDeviceUtf8);
}

// The log is cleared per port, so each opening must fire exactly one event.
TEST_F(IdentificationTest, EachSuccessfulOpeningSendsVersOnce)
{
    for (std::int32_t port = 1; port <= 255; ++port) {
        log.clear();
        openResult(TData(port));
        ASSERT_EQ(log, (std::vector<Fired>{{IdentificationEvent::SendRequest, request, 0}})) << "port " << port;
    }
}

// Both a chained value and 0 reach OpenPort unchanged, without any opening or request.
TEST_F(IdentificationTest, PortChoiceIsPassedOnUnchanged)
{
    TData chained("COM3");
    chained.append(TData(std::int32_t{7}));
    portChosen(chained);
    portChosen(TData(std::int32_t{0}));
    EXPECT_EQ(log,
              (std::vector<Fired>{{IdentificationEvent::OpenPort, chained, 0},
                                  {IdentificationEvent::OpenPort, TData(std::int32_t{0}), 0}}));
}

struct ReplyCase {
    const char* name;
    std::string text;
    bool accepted;
    // Accepted: words 2 and 3 as the device line shows them, and word 1.
    // Rejected: the value of event 3 in word1.
    std::string word1;
    std::string lineUtf8;
};

std::string line(const std::string& w2, const std::string& w3)
{
    return "Устройство: " + w2 + "   Текущая версия ПО: " + w3;
}

// Each case traces how a reply is cut and shown. Only a single space separates words, so
// "twoSpaces" gives an empty word 2 and "V2" as word 3. A line end stays inside word 2 or 3 but
// goes with a dropped fourth word. A zero byte shows as % and stops later spaces from separating.
// Bytes 01 vanish. %2 inside word 2 becomes word 3, but "%23", markers in word 3, and a zero
// followed by a digit stay as they are.
const std::vector<ReplyCase> kReplies = {
    {"accepted", "KORVANTEMIS V2 1.05", true, "KORVANTEMIS", line("V2", "1.05")},
    {"lowerCaseToken", "korvantemis V2 1.05", true, "korvantemis", line("V2", "1.05")},
    {"mixedCaseToken", "KorvAntemiS V2 1.05", true, "KorvAntemiS", line("V2", "1.05")},
    {"tokenWithDigit", "KORVANTEMIS1 V2 1.05", false, "KORVANTEMIS1", ""},
    {"tokenPrefixOnly", "KORVANTEMI V2 1.05", false, "KORVANTEMI", ""},
    {"leadingSpace", " KORVANTEMIS V2 1.05", false, "", ""},
    {"lineEndBeforeToken", "\r\nKORVANTEMIS V2 1.05", false, "\r\nKORVANTEMIS", ""},
    {"noSpace", "KORVANTEMIS", false, "KORVANTEMIS", ""},
    {"tokenAndOneSpace", "KORVANTEMIS ", true, "KORVANTEMIS", line("", "")},
    {"fourWords", "KORVANTEMIS V2 1.05 extra", true, "KORVANTEMIS", line("V2", "1.05")},
    {"twoSpaces", "KORVANTEMIS  V2 1.05", true, "KORVANTEMIS", line("", "V2")},
    {"lineEndAfterTwoWords", "KORVANTEMIS V2\r\n", true, "KORVANTEMIS", line("V2\r\n", "")},
    {"lineEndAfterThreeWords", "KORVANTEMIS V2 1.05\r\n", true, "KORVANTEMIS", line("V2", "1.05\r\n")},
    {"lineEndAfterFourWords", "KORVANTEMIS V2 1.05 x\r\n", true, "KORVANTEMIS", line("V2", "1.05")},
    {"tabIsNoSeparator", "KORVANTEMIS\tV2 1.05", false, "KORVANTEMIS\tV2", ""},
    {"empty", "", false, "", ""},
    {"zeroByteBeforeFirstSpace", "KORVANTEMIS\0 V2 1.05"s, false, "KORVANTEMIS\0 V2 1.05"s, ""},
    {"zeroByteInsideToken", "KORV\0ANTEMIS V2 1.05"s, false, "KORV\0ANTEMIS V2 1.05"s, ""},
    {"zeroByteInWord2TakesTheRest", "KORVANTEMIS A\0B C"s, true, "KORVANTEMIS", line("A%B C", "")},
    {"bytes01Dropped00AsPercent",
     "KORVANTEMIS V\x01"
     "2 1\0.05"s,
     true, "KORVANTEMIS", line("V2", "1%.05")},
    {"percent2InWord2TakesWord3", "KORVANTEMIS a%2b 1.05", true, "KORVANTEMIS", line("a1.05b", "1.05")},
    {"percentMarkerBeforeDigitStays", "KORVANTEMIS a%23%1 1.05", true, "KORVANTEMIS", line("a%23%1", "1.05")},
    {"markersInWord3Stay", "KORVANTEMIS V2 %1%2", true, "KORVANTEMIS", line("V2", "%1%2")},
    {"bytes01DroppedEverywhere", "KORVANTEMIS \x01V\x01 x\x01\x01y", true, "KORVANTEMIS", line("V", "xy")},
    {"zeroThenDigitIsNoMarker",
     "KORVANTEMIS V2 x\0"
     "2"s,
     true, "KORVANTEMIS", line("V2", "x%2")},
};

class IdentificationReplies : public IdentificationTest, public ::testing::WithParamInterface<ReplyCase> {};

// Accepted replies fire StatusText while the flag is still 0, then Identified with the flag
// already 1. Rejected replies fire Rejected with word 1, then the no-device text.
TEST_P(IdentificationReplies, JudgedWithEventsInOrder)
{
    const ReplyCase& c = GetParam();
    received(TData(c.text));
    ASSERT_EQ(log.size(), 2u);
    if (c.accepted) {
        EXPECT_EQ(log[0].event, IdentificationEvent::StatusText);
        EXPECT_EQ(log[0].flag, 0);
        EXPECT_EQ(cp1251ToUtf8(log[0].value.toText()), c.lineUtf8);
        EXPECT_EQ(log[1], (Fired{IdentificationEvent::Identified, TData(c.word1), 1}));
        EXPECT_EQ(flag(), TData(std::int32_t{1}));
    } else {
        EXPECT_EQ(log[0], (Fired{IdentificationEvent::Rejected, TData(c.word1), 0}));
        EXPECT_EQ(log[1].event, IdentificationEvent::StatusText);
        EXPECT_EQ(cp1251ToUtf8(log[1].value.toText()), kNoDeviceUtf8);
        EXPECT_EQ(flag(), TData(std::int32_t{0}));
    }
}

// Each test is named after its case, so a failure shows which reply broke.
INSTANTIATE_TEST_SUITE_P(Table, IdentificationReplies, ::testing::ValuesIn(kReplies),
                         [](const auto& info) { return std::string(info.param.name); });

// Each received text is judged alone: a reply split over two inputs is rejected twice, and a later
// whole reply is still accepted.
TEST_F(IdentificationTest, StaysReadyAfterRejectionsAndAcceptsALaterReply)
{
    received(TData("KORVAN"));
    received(TData("TEMIS V2 1.05"));
    EXPECT_EQ(flag(), TData(std::int32_t{0}));
    log.clear();
    received(TData("KORVANTEMIS V2 1.05"));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].event, IdentificationEvent::Identified);
    EXPECT_EQ(flag(), TData(std::int32_t{1}));
}

// With the flag at 1, an opening still sends the request, and the flag is unchanged when
// SendRequest fires.
TEST_F(IdentificationTest, OpeningsDoNotLookAtTheFlag)
{
    received(TData("KORVANTEMIS V2 1.05"));
    log.clear();
    openResult(TData(std::int32_t{4}));
    EXPECT_EQ(log, (std::vector<Fired>{{IdentificationEvent::SendRequest, request, 1}}));
}

// Constructing Identification fires nothing, and the flag starts at 0.
TEST_F(IdentificationTest, FlagStartsAtZero)
{
    EXPECT_EQ(flag(), TData(std::int32_t{0}));
    EXPECT_TRUE(log.empty());
}

}  // namespace
