/*
 * Checks parseArguments on argument lists: each good case must yield Outcome::Run with an empty
 * error and pass a predicate over the parsed Options, and each bad case must yield
 * Outcome::UsageError with exactly the expected message. Two more tests pin how --help and
 * --version end the parse, and how --version differs from --firmware-version, which takes a value.
 */
#include "devsim/Options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korv::devsim {
namespace {

using namespace std::chrono_literals;
using Outcome = ParsedArguments::Outcome;

// The what text names the test instance, args is the full command line without a program name, and
// holds decides whether the parsed Options are right.
struct GoodCase {
    const char* what;
    std::vector<std::string_view> args;
    // A case's predicate checks the fields its arguments set, plus neighbours that must stay
    // unset, such as !o.port after --link alone or !o.device.silentAt after another block fault.
    std::function<bool(const Options&)> holds;
};

class DevsimOptionsGood : public ::testing::TestWithParam<GoodCase> {};

TEST_P(DevsimOptionsGood, RunWithWhatWasAsked)
{
    const ParsedArguments parsed = parseArguments(GetParam().args);
    // ASSERT ends the case when the outcome is not Run, streaming the parser's error so the
    // failure says why, and the predicate never sees options from a failed parse.
    ASSERT_EQ(parsed.outcome, Outcome::Run) << parsed.error;
    EXPECT_TRUE(parsed.error.empty());
    EXPECT_TRUE(GetParam().holds(parsed.options));
}

// The last argument turns each case's what into the instance name, so every what must be unique
// and made only of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Lists, DevsimOptionsGood,
    ::testing::Values(
        GoodCase{"none",
                 {},
                 [](const Options& o) {
                     // With no arguments, the device is KV-12 at 8.6, and every optional setting,
                     // path, flag and fault is unset, with a zero block delay.
                     return o.device.name == "KV-12" && o.device.version == "8.6" && !o.port && o.portMap.empty()
                         && o.link.empty() && !o.pace && !o.once && o.blockDelay == 0ms && !o.device.wrongCrcAt
                         && !o.device.noIdentity;
                 }},
        GoodCase{"portMapAndPort",
                 {"--port-map", "/tmp/p", "--port", "255"},
                 [](const Options& o) { return o.portMap == "/tmp/p" && o.port == 255; }},
        GoodCase{"linkAlone", {"--link", "/tmp/tty"}, [](const Options& o) { return o.link == "/tmp/tty" && !o.port; }},
        GoodCase{"identityWords",
                 {"--name", "", "--firmware-version", "9 1"},
                 [](const Options& o) { return o.device.name.empty() && o.device.version == "9 1"; }},
        GoodCase{"files",
                 {"--save", "img.bin", "--report", "r.json", "--once", "--pace"},
                 [](const Options& o) { return o.save == "img.bin" && o.report == "r.json" && o.once && o.pace; }},
        GoodCase{"blockDelayEnds",
                 {"--block-delay", "60000"},
                 [](const Options& o) { return o.blockDelay == 60000ms; }},
        GoodCase{"firstBlock", {"--wrong-crc-at", "0"}, [](const Options& o) { return o.device.wrongCrcAt == 0; }},
        GoodCase{"lastBlock",
                 {"--hangup-at", "507"},
                 [](const Options& o) { return o.device.hangupAt == 507 && !o.device.silentAt; }},
        GoodCase{"silentInside",
                 {"--silent-inside-at", "100"},
                 [](const Options& o) { return o.device.silentInsideAt == 100 && !o.device.silentAt; }},
        GoodCase{"junk",
                 {"--junk-before-ack-at", "12"},
                 [](const Options& o) { return o.device.junkBeforeAckAt == 12; }},
        GoodCase{"flagFault",
                 {"--split-identity"},
                 [](const Options& o) { return o.device.splitIdentity && !o.device.splitReplies; }},
        GoodCase{"valueThatLooksLikeAnOption",
                 {"--name", "--pace"},
                 [](const Options& o) { return o.device.name == "--pace" && !o.pace; }}),
    [](const auto& info) { return std::string(info.param.what); });

// The error is compared as a whole string, so any change to a parser message must be copied here
// word for word.
struct BadCase {
    const char* what;
    std::vector<std::string_view> args;
    const char* error;
};

class DevsimOptionsBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(DevsimOptionsBad, UsageErrorSaysWhy)
{
    const ParsedArguments parsed = parseArguments(GetParam().args);
    EXPECT_EQ(parsed.outcome, Outcome::UsageError);
    // Only the outcome and the message are checked; the options of a failed parse are not
    // inspected.
    EXPECT_EQ(parsed.error, GetParam().error);
}

// These cases bound the values: a port is 1 to 255 with no sign, trailing text or overflow, a
// block is 0 to 507, and a delay is 0 to 60000 ms. They also allow only one fault, even the same
// one twice, and reject --port with --link but no --port-map. The last case shows that the first
// error met is the one reported.
INSTANTIATE_TEST_SUITE_P(
    Lists, DevsimOptionsBad,
    ::testing::Values(
        BadCase{"unknown", {"--paced"}, "unknown option --paced"}, BadCase{"bareWord", {"COM1"}, "unknown option COM1"},
        BadCase{"missingValue", {"--pace", "--port"}, "--port needs a value"},
        BadCase{"missingBlock", {"--silent-at"}, "--silent-at needs a value"},
        BadCase{"portZero", {"--port", "0"}, "--port takes a port number from 1 to 255"},
        BadCase{"portTooBig", {"--port", "256"}, "--port takes a port number from 1 to 255"},
        BadCase{"portWithSign", {"--port", "+3"}, "--port takes a port number from 1 to 255"},
        BadCase{"portTrailing", {"--port", "3x"}, "--port takes a port number from 1 to 255"},
        BadCase{"portHuge", {"--port", "99999999999999999999"}, "--port takes a port number from 1 to 255"},
        BadCase{"blockPastTheEnd", {"--wrong-crc-at", "508"}, "--wrong-crc-at takes a block number from 0 to 507"},
        BadCase{"blockNegative", {"--split-ack-at", "-1"}, "--split-ack-at takes a block number from 0 to 507"},
        BadCase{"delayTooLong", {"--block-delay", "60001"}, "--block-delay takes milliseconds from 0 to 60000"},
        BadCase{"emptyPortMap", {"--port-map", ""}, "--port-map needs a directory"},
        BadCase{"twoFaults",
                {"--no-identity", "--silent-at", "3"},
                "one fault at a time: --no-identity and --silent-at were both given"},
        BadCase{"sameFaultTwice",
                {"--split-replies", "--split-replies"},
                "one fault at a time: --split-replies and --split-replies were both given"},
        BadCase{"portWithLinkOnly",
                {"--link", "/tmp/tty", "--port", "2"},
                "--port names a port in a port map: give --port-map as well, or leave out --link"},
        BadCase{"firstErrorWins", {"--port", "0", "--bogus"}, "--port takes a port number from 1 to 255"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(DevsimOptions, HelpEndsTheParsingWhereverItStands)
{
    // Help wins even with an unknown option after it, so nothing after --help is read.
    EXPECT_EQ(parseArguments({"--pace", "--help", "--bogus"}).outcome, Outcome::Help);
    // An unknown option before --help is reported first, so the parse fails before --help is
    // reached.
    EXPECT_EQ(parseArguments({"--bogus", "--help"}).outcome, Outcome::UsageError);
}

// The emulator's own version is asked for with a bare --version; the version
// it claims for the device takes a value of its own.
TEST(DevsimOptions, VersionIsTheEmulatorsOwnNotTheDevicesFirmware)
{
    EXPECT_EQ(parseArguments({"--version"}).outcome, Outcome::Version);
    // A bare --version stops the parse, so the 2.1 after it is never read as its value.
    EXPECT_EQ(parseArguments({"--pace", "--version", "2.1"}).outcome, Outcome::Version);
    // --firmware-version takes the next word as its value even when that word is --version.
    const ParsedArguments firmware = parseArguments({"--firmware-version", "--version"});
    ASSERT_EQ(firmware.outcome, Outcome::Run) << firmware.error;
    EXPECT_EQ(firmware.options.device.version, "--version");
    // With nothing after it, --firmware-version is a usage error rather than a default.
    EXPECT_EQ(parseArguments({"--firmware-version"}).error, "--firmware-version needs a value");
}

}  // namespace
}  // namespace korv::devsim
