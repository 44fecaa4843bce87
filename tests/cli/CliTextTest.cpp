// What the flasher makes of its arguments and what it prints.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "console/Console.h"
#include "console/LatencyWarning.h"
#include "console/ListingText.h"
#include "console/ProgressDisplay.h"
#include "console/Reasons.h"
#include "console/ResultJson.h"
#include "console/StationNotices.h"
#include "console/SystemHelp.h"
#include "console/TerminalText.h"
#include "jobs/Summary.h"
#include "lang/Translate.h"
#include "listing/PortListing.h"
#include "text/Encodings.h"

namespace korv::cli {

using namespace korv::console;
using namespace korv::jobs;
using namespace korv::listing;
namespace {

using namespace std::chrono_literals;

ParsedOptions parse(const std::vector<std::string_view>& args)
{
    return parseOptions(args);
}

struct GoodArgs {
    std::vector<std::string_view> args;
    Options::Action action;
    std::vector<PortChoice> ports;
    std::chrono::milliseconds timeout;
    bool json;
};

TEST(FlasherOptions, AcceptedCommandLines)
{
    // Timeouts given in seconds come back in milliseconds: "--timeout=0.25" gives 250 ms and "10"
    // gives 10000 ms, while each line without --timeout expects 3000 ms. Lowercase "com12" is
    // taken as port 12. --help keeps the ports named with it and --version drops them.
    const GoodArgs cases[] = {
        {{"COM7"}, Options::Action::Flash, {PortChoice::ofNumber(7)}, 3000ms, false},
        {{"com12", "--json"}, Options::Action::Flash, {PortChoice::ofNumber(12)}, 3000ms, true},
        {{"--identify", "COM1"}, Options::Action::Identify, {PortChoice::ofNumber(1)}, 3000ms, false},
        {{"--device", "/dev/ttyUSB0"}, Options::Action::Flash, {PortChoice::ofDevice("/dev/ttyUSB0")}, 3000ms, false},
        {{"--device=/dev/ttyACM0", "--timeout=0.25"},
         Options::Action::Flash,
         {PortChoice::ofDevice("/dev/ttyACM0")},
         250ms,
         false},
        {{"/dev/ttyS4", "--timeout", "10"},
         Options::Action::Flash,
         {PortChoice::ofDevice("/dev/ttyS4")},
         10000ms,
         false},
        {{"COM33", "COM34", "/dev/ttyACM0"},
         Options::Action::Flash,
         {PortChoice::ofNumber(33), PortChoice::ofNumber(34), PortChoice::ofDevice("/dev/ttyACM0")},
         3000ms,
         false},
        {{"--device", "/dev/ttyUSB0", "--device", "/dev/ttyUSB1"},
         Options::Action::Flash,
         {PortChoice::ofDevice("/dev/ttyUSB0"), PortChoice::ofDevice("/dev/ttyUSB1")},
         3000ms,
         false},
        {{"--list"}, Options::Action::List, {}, 3000ms, false},
        {{"--json", "--list"}, Options::Action::List, {}, 3000ms, true},
        {{"COM3", "--help"}, Options::Action::Help, {PortChoice::ofNumber(3)}, 3000ms, false},
        {{"--version", "COM3"}, Options::Action::Version, {}, 3000ms, false},
    };
    // ASSERT rather than EXPECT on options, because every check below reads through it; the parse
    // error is printed so that a refused line shows why it was refused.
    for (const GoodArgs& c : cases) {
        const ParsedOptions parsed = parse(c.args);
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->action, c.action);
        EXPECT_EQ(parsed.options->ports, c.ports);
        EXPECT_EQ(parsed.options->identifyTimeout, c.timeout);
        EXPECT_EQ(parsed.options->json, c.json);
        // None of these lines names --watch, so each must leave watch off.
        EXPECT_FALSE(parsed.options->watch);
    }
}

// A copy of another machine is examined by the listing only, and only
// where there are such copies to read.
TEST(FlasherOptions, ListARootOfAnotherMachine)
{
    // Where sysroot is not supported, even a well-formed --list --sysroot line is refused with its
    // own message, and the rest of the test does not apply.
    if (!kSysrootSupported) {
        const ParsedOptions refused = parse({"--list", "--sysroot", "copy"});
        EXPECT_FALSE(refused.options);
        EXPECT_NE(refused.error.find("--sysroot is for Linux only"), std::string::npos) << refused.error;
        return;
    }
    // The option is taken in both spellings, a separate value or "=value", and either before or
    // after --list.
    for (const auto& args : {std::vector<std::string_view>{"--list", "--sysroot", "copy"},
                             std::vector<std::string_view>{"--sysroot=copy", "--json", "--list"}}) {
        const ParsedOptions parsed = parse(args);
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->action, Options::Action::List);
        EXPECT_EQ(parsed.options->sysroot, "copy");
    }
    // Each refused line comes with a piece of the message it must give; an empty value after "="
    // counts as a missing one.
    const std::pair<std::vector<std::string_view>, const char*> refused[] = {
        {{"COM1", "--sysroot", "copy"}, "--sysroot goes with --list only"},
        {{"--list", "--sysroot"}, "--sysroot needs a directory"},
        {{"--list", "--sysroot="}, "--sysroot needs a directory"},
        {{"--list", "--sysroot", "a", "--sysroot", "b"}, "--sysroot is given twice"},
    };
    // Error texts are matched as substrings, so a message may add detail around the words checked
    // here.
    for (const auto& [args, message] : refused) {
        const ParsedOptions parsed = parse(args);
        EXPECT_FALSE(parsed.options) << message;
        EXPECT_NE(parsed.error.find(message), std::string::npos) << parsed.error;
    }
}

TEST(FlasherOptions, WatchImageAndLog)
{
    // Options and port names may be interleaved: both ports are kept in the order named around the
    // file options. --log=line.log and --trace wire.trace show the two spellings of a file option
    // giving the same result.
    const ParsedOptions all
        = parse({"--watch", "COM33", "--image", "new.bin", "--log=line.log", "--trace", "wire.trace", "COM34"});
    ASSERT_TRUE(all.options) << all.error;
    EXPECT_TRUE(all.options->watch);
    EXPECT_EQ(all.options->ports, (std::vector<PortChoice>{PortChoice::ofNumber(33), PortChoice::ofNumber(34)}));
    EXPECT_EQ(all.options->image, "new.bin");
    EXPECT_EQ(all.options->log, "line.log");
    EXPECT_EQ(all.options->trace, "wire.trace");
    // Off unless asked for.
    EXPECT_EQ(parse({"COM1"}).options->trace, "");

    // Watching every port needs none named.
    const ParsedOptions every = parse({"--watch", "--json"});
    ASSERT_TRUE(every.options) << every.error;
    EXPECT_TRUE(every.options->ports.empty());
    // --watch with no ports keeps Flash as the action; only the port list is empty.
    EXPECT_EQ(every.options->action, Options::Action::Flash);
}

// Which options go together with --station and --learn: each refused
// pairing with its words, and what each takes.
TEST(FlasherOptions, StationAndLearnTakeOnlyTheirOwnCompany)
{
    // Any other option joining --learn gives one shared message, and a second station file gives
    // its own. --list comes first and refuses both --learn and --station with its "takes no port"
    // message.
    const std::pair<std::vector<std::string_view>, const char*> refused[] = {
        {{"--learn", "a.station", "COM1"}, "--learn takes no port and no other option"},
        {{"--learn", "a.station", "--json"}, "--learn takes no port and no other option"},
        {{"--learn", "a.station", "--identify"}, "--learn takes no port and no other option"},
        {{"--learn", "a.station", "--timeout", "2"}, "--learn takes no port and no other option"},
        {{"--learn", "a.station", "--watch"}, "--learn takes no port and no other option"},
        {{"--learn", "a.station", "--log", "l"}, "--learn takes no port and no other option"},
        {{"--learn", "a.station", "--trace", "t"}, "--learn takes no port and no other option"},
        {{"--learn", "a.station", "--station", "b.station"}, "--station and --learn take one station file, once"},
        {{"--station", "a.station", "COM1"}, "--station watches the station file's slots"},
        {{"--station", "a.station", "--device", "/dev/ttyS0"}, "--station watches the station file's slots"},
        {{"--station", "a.station", "--watch"}, "--station watches the station file's slots"},
        {{"--station", "a.station", "--image", "i.bin"}, "--station takes its image from the station file"},
        {{"--list", "--learn", "a.station"}, "--list takes no port"},
        {{"--list", "--station", "a.station"}, "--list takes no port"},
    };
    for (const auto& [args, message] : refused) {
        const ParsedOptions parsed = parse(args);
        EXPECT_FALSE(parsed.options) << message;
        EXPECT_NE(parsed.error.find(message), std::string::npos) << parsed.error;
    }
    // --learn accepts only --image beside it. --station accepts options that choose neither ports
    // nor the image, and --identify among them turns the action to Identify. Each case must keep
    // the station file name.
    const std::pair<std::vector<std::string_view>, Options::Action> taken[] = {
        {{"--learn", "a.station"}, Options::Action::Learn},
        // A new line learned for an image of its own.
        {{"--learn", "a.station", "--image", "i.bin"}, Options::Action::Learn},
        {{"--station", "a.station"}, Options::Action::Flash},
        {{"--station", "a.station", "--identify", "--json", "--timeout", "2", "--log", "l", "--trace", "t"},
         Options::Action::Identify},
    };
    for (const auto& [args, action] : taken) {
        const ParsedOptions parsed = parse(args);
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->action, action);
        EXPECT_EQ(parsed.options->station, "a.station");
    }
}

TEST(FlasherOptions, UsageErrorsSayWhatIsWrong)
{
    // Port numbers are refused at 0, at 256 and with a leading zero, and "ttyUSB0" without a
    // leading slash is not taken as a device. "com1" after "COM1" counts as a duplicate, so case
    // does not make a port new. A timeout of 0, a negative, a unit suffix, "nan" or no value at
    // all starts with the same "--timeout needs" words.
    const std::pair<std::vector<std::string_view>, std::string> cases[] = {
        {{}, "no port given"},
        {{"COM0"}, "not a port name: COM0"},
        {{"COM256"}, "not a port name"},
        {{"COM03"}, "not a port name"},
        {{"ttyUSB0"}, "not a port name"},
        {{"COM1", "COM2", "com1"}, "com1 is named twice"},
        {{"--device", "/dev/ttyS0", "/dev/ttyS0"}, "/dev/ttyS0 is named twice"},
        {{"--device"}, "--device needs a device path"},
        {{"COM1", "--timeout", "0"}, "--timeout needs"},
        {{"COM1", "--timeout", "-1"}, "--timeout needs"},
        {{"COM1", "--timeout", "3s"}, "--timeout needs"},
        {{"COM1", "--timeout", "nan"}, "--timeout needs"},
        {{"COM1", "--timeout"}, "--timeout needs"},
        {{"COM1", "--json=yes"}, "--json takes no value"},
        {{"COM1", "--watch=COM2"}, "--watch takes no value"},
        {{"COM1", "--image"}, "--image needs a file name"},
        {{"COM1", "--image="}, "--image needs a file name"},
        {{"COM1", "--image", "a", "--image", "b"}, "--image is given twice"},
        {{"COM1", "--log"}, "--log needs a file name"},
        {{"COM1", "--trace"}, "--trace needs a file name"},
        {{"COM1", "--trace=a", "--trace=b"}, "--trace is given twice"},
        {{"--list", "--trace", "a"}, "--list takes no port"},
        {{"--watch", "/dev/ttyUSB0"}, "--watch takes port names"},
        {{"--list", "COM1"}, "--list takes no port"},
        {{"--list", "--json", "--identify"}, "--list takes no port"},
        {{"--list", "--watch"}, "--list takes no port"},
        {{"--list", "--image", "a.bin"}, "--list takes no port"},
        {{"COM1", "--force"}, "unknown option --force"},
    };
    for (const auto& [args, message] : cases) {
        const ParsedOptions parsed = parse(args);
        EXPECT_FALSE(parsed.options) << message;
        EXPECT_NE(parsed.error.find(message), std::string::npos) << parsed.error;
    }
}

// A station's notices, worded once for the console and the line window:
// each names what it is about and says what became of it.
TEST(StationNotices, EachSaysWhatHappenedAndWhere)
{
    // The one record failure handed to each notice that takes one: a path with non-ASCII letters
    // and a space, a number, and the system's text, all of which the notices must carry through.
    const records::RecordFailure full{"/srv/records/Линия 2026-12.csv", 28, "No space left on device"};
    // Each case names its notice for the trace, keeps the text the notice produced and lists
    // pieces that must all appear in that text.
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> says;
    } cases[] = {
        {"recordFailed",
         recordFailedNotice("Стенд 1", full),
         {"Стенд 1: the record could not be written (", "Линия 2026-12.csv", "No space left on device",
          "takes no more devices"}},
        {"shareAway",
         shareNotice(records::ShareState::Away, "/mnt/line", "/srv/records", full),
         {"the shared folder /mnt/line cannot be written (", "No space left on device", "kept in /srv/records"}},
        {"shareBack",
         shareNotice(records::ShareState::Copied, "/mnt/line", "/srv/records", {}),
         {"the shared folder /mnt/line is back: every record is copied there"}},
        {"noSlotWorks", noSlotWorksNotice(), {"no slot can take devices"}},
    };
    for (const auto& c : cases) {
        // The loop has no other label, so the trace names the notice whose piece is missing.
        SCOPED_TRACE(c.name);
        for (const std::string& part : c.says)
            EXPECT_NE(c.text.find(part), std::string::npos) << part << " in: " << c.text;
    }
    // A Copied share state speaks of no failure even when handed one: the state decides the
    // wording, not the failure argument.
    EXPECT_EQ(shareNotice(records::ShareState::Copied, "/mnt/line", "/srv/records", full).find("cannot"),
              std::string::npos);
}

TEST(TerminalText, AUtf8SequenceCutAtTheEndWaitsForTheRest)
{
    struct Case {
        std::string text;
        std::size_t whole;
    };
    // wholeUtf8Length gives how many leading bytes can be written now. A sequence still incomplete
    // at the end is held back from its lead byte on, so "\xE2\x86" gives 0 and "a\xE2" gives 1.
    // Bytes that can never complete a sequence, such as stray or extra continuation bytes and lead
    // bytes no well-formed sequence uses, count as whole, so nothing waits for bytes that cannot
    // come.
    const Case cases[] = {
        {"", 0},
        {"COM7", 4},
        {"\xD0\x9F", 2},           // "П"
        {"COM7 \xD0", 5},          // its first byte
        {"\xE2\x86\x92", 3},       // "→"
        {"\xE2\x86", 0},           // its first two bytes
        {"a\xE2", 1},              // its first byte
        {"\xF0\x9F\x98\x80", 4},   // four bytes
        {"\xF0\x9F\x98", 0},       // their first three
        {"\x80", 1},               // a continuation byte with nothing before it
        {"a\x80\x80\x80\x80", 5},  // more continuation bytes than any sequence has
        {"\xD0\x9F\x80", 3},       // one continuation byte too many
        {"\xC0", 1},               // never the start of a well-formed sequence
        {"\xF5\x80", 2},           // neither
    };
    for (const Case& c : cases)
        EXPECT_EQ(wholeUtf8Length(c.text), c.whole) << testing::PrintToString(c.text);
}

// A file takes the text as it is, however it is cut into writes.
TEST(ConsoleText, AFileTakesTheBytesUnchanged)
{
    // tmpfile gives a real FILE, removed once it is closed, so that the bytes writeText passed on
    // can be read back.
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    const std::string text = "\xD0\x9F\xD0\xBE\xD1\x80\xD1\x82 COM7 \xE2\x86\x92 \x1b[K\r\n";  // "Порт COM7 → "
    // Each pass writes the whole text as two pieces. A cut at 1 splits the first two-byte letter,
    // 11 falls inside the ASCII part, and text.size() leaves an empty second piece. Three passes
    // give three copies.
    for (const std::size_t cut : {std::size_t{1}, std::size_t{11}, text.size()}) {
        // writeText reports success as 0, and the empty piece of the last pass must succeed too.
        EXPECT_EQ(writeText(out, std::string_view(text).substr(0, cut)), 0);
        EXPECT_EQ(writeText(out, std::string_view(text).substr(cut)), 0);
    }
    // The write position is at the end, so the file is rewound before it is read.
    std::rewind(out);
    std::string written;
    for (int c; (c = std::fgetc(out)) != EOF;)
        written.push_back(static_cast<char>(c));
    // fclose is checked because buffered bytes could still fail to be written at close.
    EXPECT_EQ(std::fclose(out), 0);
    // The file must hold the text three times, with no byte added, dropped or moved by the cuts,
    // the escape sequence and CRLF included.
    EXPECT_EQ(written, text + text + text);
}

TEST(ConsoleText, AFailedWriteIsTold)
{
    // Closed as it may: a C runtime may fail the close too, having text it could not write.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> readOnly(std::fopen(KORV_README, "r"), &std::fclose);
    // KORV_README opened for reading gives a stream that refuses writes; the test stops if the
    // file cannot be opened.
    ASSERT_NE(readOnly, nullptr);
    // Any nonzero result counts as the failure being told.
    EXPECT_NE(writeText(readOnly.get(), "text\n"), 0);
}

// The help speaks of paths starting with / exactly where a PORT can be one.
TEST(FlasherHelp, ThePortEntrySaysWhatAPortCanBe)
{
    const std::string help = usageText();
    // Help and parser must agree: the slash-path sentence appears exactly when kDevicePathExample
    // alone is accepted as a command line.
    const bool slashPathsTold = help.find("a path starting with / is taken as --device PATH") != std::string::npos;
    EXPECT_EQ(slashPathsTold, parse({kDevicePathExample}).options.has_value());
    EXPECT_NE(help.find(std::string("such as ") + kDevicePathExample + "\n"), std::string::npos) << help;
    // The PORT entry's "as --list shows them" ends with ";" when the slash-path sentence follows
    // on the next line, and with a plain line end otherwise.
    EXPECT_NE(help.find("as --list shows them" + std::string(slashPathsTold ? ";\n" : "\n")), std::string::npos)
        << help;
}

TEST(Summary, JsonLineCarriesEveryFieldEscaped)
{
    Summary s;
    s.port = "COM7";
    s.path = "/dev/ttyUSB0";
    // Identity holds the whole reply, the device name and the version; the quotes and the 0x01
    // byte are there to test escaping in every field that carries them.
    s.identity = Identity{"KORVANTEMIS \"KV\"\x01 8.6", "\"KV\"\x01", "8.6"};
    s.transferRan = true;
    // Progress holds blocks, bytes and seconds, as the JSON fields show; 34.0816 s is written as
    // 34.082, with three decimals.
    s.progress = {508, 130048, 34.0816};
    s.outcome = Outcome::Updated;
    EXPECT_EQ(jsonLine(s),
              R"({"port":"COM7","path":"/dev/ttyUSB0","device":"\"KV\"\u0001","version":"8.6",)"
              R"("reply":"KORVANTEMIS \"KV\"\u0001 8.6","bytes":130048,"blocks":508,"seconds":34.082,)"
              R"("result":"updated","reason":null})");

    Summary failed;
    failed.port = "COM9";
    failed.outcome = Outcome::OpenFailed;
    // A summary with only a port and an open failure has no path, identity or timing. Those fields
    // are null and the counts are 0. The reason is the text reasonText gives, passed through
    // jsonString.
    OpenDiagnosis noDevice;
    noDevice.noSuchPort = true;
    failed.openFailure = noDevice;
    const std::string reason = reasonText(failed, true);
    ASSERT_NE(reason.find("no port COM9"), std::string::npos) << reason;
    EXPECT_EQ(jsonLine(failed),
              R"({"port":"COM9","path":null,"device":null,"version":null,"reply":null,"bytes":0,)"
              R"("blocks":0,"seconds":null,"result":"open-failed","reason":)"
                  + jsonString(reason) + "}");
}

TEST(Summary, JsonStringsAreValidUtf8WithOtherBytesWrittenOut)
{
    // Valid UTF-8 up to U+10FFFF is copied as it is. Each byte of an invalid sequence is written
    // as \xNN, with the backslash itself escaped for JSON, so a reader sees the literal text \xNN.
    // Overlong forms, surrogates, values past the range and sequences cut short by the end or by
    // an ASCII byte are all invalid, and the ASCII byte that cut one stays as it is.
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/ttyUSB0", R"("/dev/ttyUSB0")"},
        {"\xD0\x9F\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xD0\x9F\xE2\x82\xAC\xF0\x9F\x98\x80\""},  // П, €, an emoji
        {"/tmp/no\xFFsuch", R"("/tmp/no\\xFFsuch")"},
        {"\x80\xBF", R"("\\x80\\xBF")"},                                       // continuation bytes alone
        {"\xC0\x80", R"("\\xC0\\x80")"},                                       // an overlong zero
        {"\xE0\x80\xAF", R"("\\xE0\\x80\\xAF")"},                              // an overlong slash
        {"\xED\xA0\x80", R"("\\xED\\xA0\\x80")"},                              // a surrogate
        {"\xF4\x90\x80\x80", R"("\\xF4\\x90\\x80\\x80")"},                     // past U+10FFFF
        {"\xE2\x82", R"("\\xE2\\x82")"},                                       // cut short at the end
        {"\xE2\x82z", R"("\\xE2\\x82z")"},                                     // cut short by ASCII
        {"\xF4\x8F\xBF\xBF\xEF\xBF\xBF", "\"\xF4\x8F\xBF\xBF\xEF\xBF\xBF\""},  // the highest ones
        {std::string("a\0\x7F\"\\\n", 6), R"("a\u0000\u007F\"\\\n")"},
    };
    for (const auto& [bytes, literal] : cases)
        EXPECT_EQ(jsonString(bytes), literal) << bytes;
}

TEST(ProgressDisplay, LinesShowPercentBytesRateAndTimeLeft)
{
    // The bar is 30 cells wide. With no time elapsed, the rate and the time left are dashes. At
    // 65024 of 130048 bytes after 17 s, 15 cells are filled, the rate is 65024 / 17 ≈ 3825 B/s,
    // shown as 3.8 kB/s, and the other half takes 17 s more.
    EXPECT_EQ(ProgressDisplay::barLine({0, 0, 0.0}, 130048),
              "[..............................]   0%  0/130048 bytes  -- kB/s  -:-- left");
    EXPECT_EQ(ProgressDisplay::barLine({254, 65024, 17.0}, 130048),
              "[###############...............]  50%  65024/130048 bytes  3.8 kB/s  0:17 left");
    EXPECT_EQ(ProgressDisplay::barLine({508, 130048, 34.1}, 130048),
              "[##############################] 100%  130048/130048 bytes  3.8 kB/s  0:00 left");
    // The plain line is used when nothing is redrawn: 32512 bytes in 100 s is 325 B/s, shown as
    // 0.3 kB/s, and 97536 bytes left at that rate is 300 s, shown as 5:00.
    EXPECT_EQ(ProgressDisplay::plainLine({127, 32512, 100.0}, 130048),
              "progress: 25% (32512 of 130048 bytes, 0.3 kB/s, 5:00 left)");
}

// What a progress display wrote, from its making to its end.
std::string displayed(Redraw redraw, std::size_t total, int columns, const std::function<void(ProgressDisplay&)>& show)
{
    std::FILE* out = std::tmpfile();
    // A function that returns a value cannot use ASSERT, so the failure is recorded and an empty
    // text returned.
    EXPECT_NE(out, nullptr);
    if (out == nullptr)
        return {};
    {
        // The display lives in its own block, so it is destroyed before the file is read back, and
        // anything it wrote up to then is in the result.
        ProgressDisplay display(out, redraw, total, columns);
        show(display);
    }
    std::rewind(out);
    std::string shown;
    for (int c; (c = std::fgetc(out)) != EOF;)
        shown.push_back(static_cast<char>(c));
    EXPECT_EQ(std::fclose(out), 0);
    return shown;
}

TEST(ProgressDisplay, PlainOutputPrintsEachQuarterOnce)
{
    // Redraw::None prints only when a new quarter is reached. 0 and 100 bytes are under 25% and
    // print nothing; 260 (26%) is the first quarter, and 270 stays in it and is skipped. 500
    // reaches the half, and 990 passes 75% and prints as 99%; finish prints 100%. With 10 bytes
    // left at 990 B/s the line shows 0:01, so the time left is rounded up.
    const std::string shown = displayed(Redraw::None, 1000, 0, [](ProgressDisplay& display) {
        for (std::size_t bytes : {0, 100, 260, 270, 500, 990})
            display.update({0, bytes, 1.0});
        display.finish({0, 1000, 1.0});
    });
    EXPECT_EQ(shown,
              "progress: 26% (260 of 1000 bytes, 0.3 kB/s, 0:03 left)\n"
              "progress: 50% (500 of 1000 bytes, 0.5 kB/s, 0:01 left)\n"
              "progress: 99% (990 of 1000 bytes, 1.0 kB/s, 0:01 left)\n"
              "progress: 100% (1000 of 1000 bytes, 1.0 kB/s, 0:00 left)\n");
}

// A console that shows control sequences as text (Windows 7, the old
// console of Windows 10, TERM=dumb): the line is redrawn with a carriage
// return alone, and blanks cover what a longer line before it left.
TEST(ProgressDisplay, ConsoleWithoutControlSequencesIsRedrawnWithACarriageReturn)
{
    const std::string shown = displayed(Redraw::CarriageReturn, 100000, 0, [](ProgressDisplay& display) {
        // The first rate is 50000 bytes in 1 s; the second, 60000 bytes in 10 s, is one character
        // shorter, so one blank follows the second line to cover the first line's last column. The
        // finished line ends with a newline.
        display.update({0, 50000, 1.0});   // 50.0 kB/s
        display.update({0, 60000, 10.0});  // 6.0 kB/s: one character shorter
        display.finish({0, 100000, 10.0});
    });
    // This console would show an escape byte as text, so none may be written at all.
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    EXPECT_EQ(shown,
              "\r" + ProgressDisplay::barLine({0, 50000, 1.0}, 100000) + "\r"
                  + ProgressDisplay::barLine({0, 60000, 10.0}, 100000) + " " + "\r"
                  + ProgressDisplay::barLine({0, 100000, 10.0}, 100000) + "\n");
}

// A line as wide as the console would wrap, and the carriage return would
// then go back only to its last row: each redraw keeps one column free.
TEST(ProgressDisplay, RedrawnLinesAreCutToTheConsolesWidth)
{
    // Both redraw kinds on a 40-column console must draw only the first 39 characters.
    for (const Redraw redraw : {Redraw::CarriageReturn, Redraw::ControlSequences}) {
        const std::string shown = displayed(redraw, 130048, 40, [](ProgressDisplay& display) {
            display.update({254, 65024, 17.0});
        });
        // The last drawn line starts after the final 'K' of an erase-line sequence with control
        // sequences, or after the final carriage return without them.
        const std::string line = shown.substr(shown.rfind(redraw == Redraw::ControlSequences ? 'K' : '\r') + 1);
        EXPECT_EQ(line, ProgressDisplay::barLine({254, 65024, 17.0}, 130048).substr(0, 39));
    }
}

// A Cyrillic letter takes two bytes and one column: the Russian line is cut
// by columns, so what fits on an 80-column console keeps its time left, and
// blanks cover only as many columns as a longer line before it took.
TEST(ProgressDisplay, RussianLinesAreMeasuredInColumns)
{
    // The language is set for the whole process, so it is reset below before the checks that could
    // stop the test.
    lang::useLanguage("ru");
    const std::string line = ProgressDisplay::barLine({254, 65024, 17.0}, 130048);
    EXPECT_NE(line.find("байт"), std::string::npos) << line;
    EXPECT_NE(line.find("ещё 0:17"), std::string::npos) << line;
    // Bytes exceed columns, so a cut made by bytes would differ from one made by columns.
    EXPECT_LT(columnsOf(line), line.size());
    const std::string wide = displayed(Redraw::ControlSequences, 130048, 80, [](ProgressDisplay& display) {
        display.update({254, 65024, 17.0});
    });
    EXPECT_EQ(wide.substr(wide.rfind('K') + 1), line) << "an 80-column console shows it whole";
    const std::string narrow = displayed(Redraw::CarriageReturn, 130048, 40, [](ProgressDisplay& display) {
        display.update({254, 65024, 17.0});
        // Two updates, so that the loop below checks a redraw over an earlier line as well as the
        // first.
        display.update({255, 65280, 60.0});
    });
    // Reset before the loop's checks, so later tests run in the default language even if a check
    // fails.
    lang::useLanguage("");
    // Walks each segment that begins at a carriage return and ends at the next carriage return, at
    // a newline or at the end; each must take exactly 39 columns, whether it was cut to the width
    // or padded.
    for (std::size_t start = narrow.find('\r'); start != std::string::npos;) {
        const std::size_t end = narrow.find_first_of("\r\n", start + 1);
        const std::string drawn = narrow.substr(start + 1, end == std::string::npos ? end : end - start - 1);
        EXPECT_EQ(columnsOf(drawn), 39u) << drawn;
        // Go on only when the segment ended at a carriage return; a newline or the end of the text
        // stops the walk.
        start = end != std::string::npos && narrow[end] == '\r' ? end : std::string::npos;
    }
}

// Columns of UTF-8 text counted here on their own, one a character.
std::size_t charactersIn(const std::string& utf8)
{
    std::size_t count = 0;
    for (const unsigned char c : utf8)
        count += c < 0x80 || c >= 0xC0 ? 1 : 0;
    return count;
}

// The first characters of a UTF-8 text.
std::string firstCharacters(const std::string& utf8, std::size_t count)
{
    std::size_t end = 0;
    // end stops on the lead byte of the character numbered count, counting from 0, so the result
    // holds count whole characters with all their bytes. A count of 0 gives an empty text, and a
    // count past the last character gives the whole text.
    for (std::size_t seen = 0; end < utf8.size(); ++end) {
        const auto c = static_cast<unsigned char>(utf8[end]);
        if ((c < 0x80 || c >= 0xC0) && seen++ == count)
            break;
    }
    return utf8.substr(0, end);
}

// Under TERM=dumb a carriage return only goes back: a line drawn over a
// longer one is padded with blanks to the longer one's columns, counted as
// characters, not bytes. A Cyrillic letter is two bytes and one column, so
// the Russian lines tell the two apart: padding by bytes would leave part of
// the longer line standing, or run past the console's width and wrap.
TEST(ProgressDisplay, AShorterRussianLineIsPaddedByColumns)
{
    lang::useLanguage("ru");
    // The same bytes at two times, so the two lines differ only where the rate and the time left
    // are shown.
    const Progress soon{390, 100000, 0.1};  // too soon for a rate or a time left
    const Progress later{390, 100000, 1.0};
    const std::string shorter = ProgressDisplay::barLine(soon, 130048);
    const std::string longer = ProgressDisplay::barLine(later, 130048);
    // Each drawing goes short, long, short, so the last redraw must cover what the long line left
    // behind.
    const auto show = [&](int columns) {
        return displayed(Redraw::CarriageReturn, 130048, columns, [&](ProgressDisplay& display) {
            display.update(soon);
            display.update(later);
            display.update(soon);
        });
    };
    // Wide enough for both whole; and as wide as the part they share and 8
    // more, where the rate shown late ("100.0 кБ") has fewer Cyrillic
    // letters than the rate not known yet ("-- кБ/с ").
    std::size_t shared = 0;
    // Counts the leading bytes the two lines have in common; the cut below is measured from there
    // in characters.
    while (shorter[shared] == longer[shared])
        ++shared;
    // Worked: with k shared characters, cut is k + 8, and the narrow display gets cut + 1 columns,
    // since each redraw keeps one column free, so both lines are drawn to exactly cut characters.
    const std::size_t cut = charactersIn(longer.substr(0, shared)) + 8;
    const std::string whole = show(0);
    const std::string narrow = show(static_cast<int>(cut + 1));
    // Reset before the ASSERTs below, which would otherwise leave Russian in force for later tests
    // if they failed.
    lang::useLanguage("");

    ASSERT_GT(charactersIn(longer), charactersIn(shorter));
    ASSERT_LT(charactersIn(longer), longer.size()) << "the line is to have letters of two bytes";
    // The padding is the difference in characters, not in bytes.
    const std::string blanks(charactersIn(longer) - charactersIn(shorter), ' ');
    EXPECT_EQ(whole, "\r" + shorter + "\r" + longer + "\r" + shorter + blanks);
    // Both cut to the same columns: nothing to cover, nothing past the width.
    const std::string shortCut = firstCharacters(shorter, cut);
    const std::string longCut = firstCharacters(longer, cut);
    // The cut parts differ in bytes but match in columns, so padding them by bytes would add
    // blanks that the expected text does not have.
    ASSERT_NE(shortCut.size(), longCut.size()) << "the cut parts are to differ in bytes";
    EXPECT_EQ(narrow, "\r" + shortCut + "\r" + longCut + "\r" + shortCut);
}

TEST(Reasons, EachFailureSaysWhatToDo)
{
    // Each reason starts with "cannot open" and the port as given, then the cause and the advice.
    // A documentation pointer is appended for the troubles that have a section; the settings and
    // other I/O cases carry none, and they quote the system's text with its error number.
    const OpenDiagnosis busy{false, false, SerialError::Busy, {{4711, "minicom"}}, {}, false};
    EXPECT_EQ(openFailureReason("COM7 (/dev/ttyUSB0)", busy),
              "cannot open COM7 (/dev/ttyUSB0): the port is in use by another "
              "program (held by minicom (pid 4711)); close it and try again"
                  + seeDocumentation(Trouble::InUse));
    const OpenDiagnosis denied{false, false, SerialError::AccessDenied, {}, "dialout", false};
    EXPECT_EQ(openFailureReason("/dev/ttyS0", denied),
              "cannot open /dev/ttyS0: permission denied; join the group 'dialout' (sudo usermod -aG "
              "dialout \"$USER\"), then log out and in again"
                  + seeDocumentation(Trouble::PermissionDenied));
    const OpenDiagnosis gone{false, false, SerialError::NotFound, {}, {}, false};
    EXPECT_NE(openFailureReason("COM33 (/dev/ttyUSB0)", gone).find("no such device"), std::string::npos);
    const OpenDiagnosis settings{false, true, {SerialError::SettingsRefused, 22, "Invalid argument"}, {}, {}, false};
    EXPECT_EQ(openFailureReason("COM1 (/dev/ttyS0)", settings),
              "cannot open COM1 (/dev/ttyS0): the port does not take 38462 bit/s 8N1 (Invalid argument (error 22))");
    // A failure without words of its own to the user still says what the system said.
    const OpenDiagnosis other{false, false, {SerialError::Io, 5, "Input/output error"}, {}, {}, false};
    EXPECT_EQ(openFailureReason("COM1 (/dev/ttyS0)", other),
              "cannot open COM1 (/dev/ttyS0): the system refused it (Input/output error (error 5))");

    EXPECT_EQ(noSuchPortReason("COM33"),
              "there is no port COM33 on this machine (--list shows the ports)"
                  + seeDocumentation(Trouble::PortMissing));

    // 2500 ms is shown as 2.5 s and 3000 ms as 3 s, with no decimal for whole seconds. With an
    // empty reply the cable and bootloader advice is added; with a reply, that reply is quoted
    // instead.
    EXPECT_EQ(notIdentifiedReason("COM7", 2500ms, ""),
              "no Korvantemis device answered on COM7 within 2.5 s (no reply at all); check the cable "
              "and that the device is in its bootloader");
    EXPECT_EQ(notIdentifiedReason("COM7", 3000ms, "HELLO"),
              "no Korvantemis device answered on COM7 within 3 s (last reply: \"HELLO\")");

    TransferFailure wrong;
    // The total of 508 blocks appears in each transfer reason, though no case here passes it in.
    wrong.block = 12;
    wrong.replyHex = "1234";
    wrong.expectedHex = "ABCD";
    EXPECT_EQ(transferFailureReason(wrong),
              "the device answered block 12 of 508 with 1234 where ABCD was expected (hex); the transfer "
              "was stopped");
    TransferFailure silent;
    silent.silent = true;
    silent.block = 508;
    EXPECT_NE(transferFailureReason(silent).find("stopped answering after block 508 of 508"), std::string::npos);
    TransferFailure early;
    early.beforeStart = true;
    early.replyHex = "2038";
    EXPECT_NE(transferFailureReason(early).find("before the first block"), std::string::npos);
    // Progress is blocks, bytes and seconds: 2 blocks and 512 bytes acknowledged.
    EXPECT_EQ(finishedEarlyReason({2, 512, 0.1}),
              "the device declared the update finished after block 2 of 508, with only 512 of 130048 bytes "
              "acknowledged; it was not told to start the incomplete image: restart it into its bootloader "
              "and try again; if it finishes early again, this image is not for this device");
    TransferFailure unplugged;
    unplugged.portGone = true;
    unplugged.goneCause = {SerialError::Gone, 109, "The pipe has been ended"};
    unplugged.block = 21;
    EXPECT_EQ(transferFailureReason(unplugged),
              "the port went away after block 21 of 508 was sent (The pipe has been ended (error 109)); the "
              "adapter may have been unplugged or its connection lost: check the cable and the adapter");
    // beforeStart replaces the block wording even though a block number is still set.
    unplugged.beforeStart = true;
    EXPECT_EQ(transferFailureReason(unplugged),
              "the port went away before the first block was sent (The pipe has been ended (error 109)); the "
              "adapter may have been unplugged or its connection lost: check the cable and the adapter");
    TransferFailure pastLast;
    // Block 509 is one past the last of the 508.
    pastLast.block = 509;
    pastLast.replyHex = "465A";
    EXPECT_NE(transferFailureReason(pastLast).find("did not finish after the last block: its reply (465A"),
              std::string::npos);
}

// A wrong model, from the one table: the tile's few words and the console's
// reason both name the device's model, printable, and the models the
// station takes as its file lists them.
TEST(Reasons, AWrongModelNamesTheModelAndTheStationsModels)
{
    Summary summary;
    summary.port = "COM7";
    summary.outcome = Outcome::WrongDevice;
    // The literal is split after \x07, because a hex escape would otherwise take the following
    // digits into the same character. Every text then shows that byte written out as \x07.
    summary.identity = Identity{"KORVANTEMIS KV\x07"
                                "99 1.0",
                                "KV\x07"
                                "99",
                                "1.0"};
    summary.acceptedModels = {"KV-12", "KV-14"};
    const JobWords words = jobWords(summary, true);
    EXPECT_EQ(words.headline, "Wrong model: KV\\x0799");
    EXPECT_EQ(words.advice, "This station takes KV-12, KV-14: set the device aside");
    EXPECT_EQ(words.reason,
              "the device is a KV\\x0799, and this station takes only KV-12, KV-14; nothing was written to it: plug in "
              "a device of the right model, or add KV\\x0799 to the station file's models");
    // The console's reason and the tile's reason are one text.
    EXPECT_EQ(reasonText(summary, true), words.reason);
    summary.outcome = Outcome::Updated;
    // A successful update has no headline and no reason.
    EXPECT_EQ(jobWords(summary, true).reason, "");
    EXPECT_EQ(jobWords(summary, true).headline, "");
}

// Every holder of a port is named, the unnamed ones as a process, in the
// reasons, the listing and the adapter advice alike.
TEST(Reasons, EveryHolderIsNamed)
{
    const std::vector<PortHolder> holders{{4711, "minicom"}, {99, ""}, {812, "ModemManager"}};
    // A holder with an empty name is shown as "a process", and the holders keep their order.
    // holdersText is empty when there are no holders, without a bare "held by".
    EXPECT_EQ(holderNames(holders), "minicom (pid 4711), a process (pid 99), ModemManager (pid 812)");
    EXPECT_EQ(holdersText(holders), "held by minicom (pid 4711), a process (pid 99), ModemManager (pid 812)");
    EXPECT_EQ(holdersText({}), "");
    const OpenDiagnosis busy{false, false, SerialError::Busy, holders, {}, false};
    EXPECT_NE(openFailureReason("COM7", busy).find("(held by minicom (pid 4711), a process (pid 99), ModemManager"),
              std::string::npos);
}

// Each open failure names the README section about it, by a heading that is there.
std::string fileText(const char* path)
{
    std::ifstream file(path);
    // A file that cannot be opened gives an empty text after this EXPECT, so the heading checks
    // fail instead of the test stopping.
    EXPECT_TRUE(file) << path;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Each open failure names the documentation that comes with the program on
// this system, by a heading that is there: the README's on Linux, the user
// guide's on Windows (which covers the Linux troubles under the in-use one).
TEST(Reasons, DocumentationSectionsNamedExist)
{
#ifdef _WIN32
    const bool guide = true;
#else
    const bool guide = false;
#endif
    const std::string document = fileText(guide ? KORV_GUIDE : KORV_README);
    const char* missing = guide ? "Порта нет в списке: у адаптера нет драйвера" : "The port is missing";
    const char* inUse = guide ? "Порт занят другой программой" : "In use by another program";
    // Each reason paired with the heading it must point to; on Windows the Linux causes all point
    // to the in-use section.
    const struct {
        std::string reason;
        const char* heading;
    } cases[] = {
        {openFailureReason("COM33 (/dev/ttyUSB0)", {false, false, SerialError::AccessDenied, {}, "dialout", false}),
         guide ? inUse : "Permission denied"},
        {openFailureReason("COM33 (/dev/ttyUSB0)", {false, false, SerialError::AccessDenied, {}, "dialout", true}),
         guide ? inUse : "Permission denied"},
        {openFailureReason("COM33 (/dev/ttyUSB0)",
                           {false, false, SerialError::Busy, {{812, "ModemManager"}}, {}, false}),
         guide ? inUse : "Busy right after plugging in: ModemManager"},
        {openFailureReason("COM33 (/dev/ttyUSB0)", {false, false, SerialError::Busy, {{4711, "minicom"}}, {}, false}),
         inUse},
        {openFailureReason("COM33 (/dev/ttyUSB0)", {false, false, SerialError::Busy, {}, {}, false}), inUse},
        {openFailureReason("COM33 (/dev/ttyUSB0)", {false, false, SerialError::NotFound, {}, {}, false}), missing},
        {noSuchPortReason("COM33"), missing},
    };
    // The pointer must end the reason, anchored by $, and its one group captures the heading it
    // names.
    const std::regex pointer(guide ? "; see the section \xC2\xAB(.+)\xC2\xBB of the user guide \\(guide\\.html beside "
                                     "the program, also in the Start menu\\)$"
                                   : "; see \"([^\"]+)\" under Troubleshooting in the README$");
    // Level-three headings; the guide's carry a "N.M. " number, which is left out of the capture.
    const std::regex heading(guide ? "\n### [0-9]+\\.[0-9]+\\. ([^\n]+)\n" : "\n### ([^\n]+)\n");
    std::set<std::string> headings;
    // Kept in a set, so a heading's count is 0 or 1, and a heading that is not there shows as 0.
    for (auto it = std::sregex_iterator(document.begin(), document.end(), heading); it != std::sregex_iterator(); ++it)
        headings.insert((*it)[1]);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        std::smatch match;
        // ASSERT, so the match is read only after a successful search.
        ASSERT_TRUE(std::regex_search(c.reason, match, pointer));
        EXPECT_EQ(match[1], c.heading);
        EXPECT_EQ(headings.count(c.heading), 1u) << c.heading;
    }
}

TEST(PortListing, EachPortWithItsStateAndWhatItIs)
{
    std::vector<ListedPort> ports;
    ports.push_back({"COM1", "/dev/ttyS0", {.kernelName = "ttyS0", .driver = "serial8250"}, SerialError::None, {}, {}});
    ports.push_back({"COM33",
                     "/dev/ttyUSB0",
                     {"ttyUSB0", "ftdi_sio", "0403:6001", "FTDI", "FT232R USB UART", "A50285BI",
                      "pci-0000:00:14.0-usb-0:1.2:1.0-port0"},
                     SerialError::Busy,
                     {{99, "screen"}},
                     {}});
    ports.push_back({"COM65", "/dev/ttyACM0", {.kernelName = "ttyACM0"}, SerialError::AccessDenied, {}, "dialout"});
    // Name, path and state are aligned in columns, with details on indented lines below. A busy
    // port names its holders, a denied one gives the group advice, a free one says free, and an
    // empty list has a sentence of its own.
    EXPECT_EQ(listingText(ports),
              "COM1   /dev/ttyS0    free\n"
              "       (serial8250)\n"
              "COM33  /dev/ttyUSB0  busy, held by screen (pid 99)\n"
              "       0403:6001 FTDI FT232R USB UART, serial A50285BI (ftdi_sio)\n"
              "       socket pci-0000:00:14.0-usb-0:1.2:1.0-port0\n"
              "COM65  /dev/ttyACM0  not permitted: join the group 'dialout' (sudo usermod -aG dialout "
              "\"$USER\"), then log out and in again\n");
    EXPECT_EQ(listingText({}), "No serial ports found.\n");
}

// What Windows knows of an FTDI adapter, and what Linux shows of one.
TEST(PortListing, AnAdaptersDriverAndLatencyTimer)
{
    // A 16 ms timer not lowered by the program brings the warning, and the Device Manager path in
    // it names the friendly name.
    PortDetails slow{.driver = "FTDISER",
                     .usbId = "0403:6001",
                     .manufacturer = "FTDI",
                     .socket = "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(1)",
                     .friendlyName = "USB Serial Port (COM3)",
                     .driverProvider = "FTDI",
                     .driverVersion = "2.12.36.4",
                     .latencyTimer = LatencyTimer{16, false}};
    // Without a provider, a socket or a timer value, the driver line shows only its version, the
    // socket line is left out and the timer shows as unknown.
    PortDetails unknown = slow;
    unknown.friendlyName = "USB Serial Port (COM4)";
    unknown.driverProvider.clear();
    unknown.socket.clear();
    unknown.latencyTimer = LatencyTimer{};
    // A timer marked as lowered gives a note that the program lowers it while using the port, not
    // a warning.
    const PortDetails linux{.kernelName = "ttyUSB0", .driver = "ftdi_sio", .latencyTimer = LatencyTimer{16, true}};
    const std::vector<ListedPort> ports{{"COM3", "\\\\.\\COM3", slow, SerialError::None, {}, {}},
                                        {"COM4", "\\\\.\\COM4", unknown, SerialError::None, {}, {}},
                                        {"COM33", "/dev/ttyUSB0", linux, SerialError::None, {}, {}}};
    EXPECT_EQ(listingText(ports),
              "COM3   \\\\.\\COM3      free\n"
              "       0403:6001 FTDI USB Serial Port (COM3) (FTDISER)\n"
              "       socket PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(1)\n"
              "       driver FTDI, version 2.12.36.4\n"
              "       warning: the adapter's latency timer is 16 ms: each of the 508 replies of an update "
              "waits in the adapter up to 16 ms, half that on average, so an update takes about 4.1 s longer "
              "(at most 8.1 s); to lower it: Device Manager \u2192 Ports (COM & LPT) \u2192 USB Serial Port "
              "(COM3) \u2192 Port Settings \u2192 Advanced \u2192 Latency Timer = 1\n"
              "COM4   \\\\.\\COM4      free\n"
              "       0403:6001 FTDI USB Serial Port (COM4) (FTDISER)\n"
              "       driver version 2.12.36.4\n"
              "       latency timer unknown\n"
              "COM33  /dev/ttyUSB0  free\n"
              "       (ftdi_sio)\n"
              "       latency timer 16 ms, lowered to 1 ms while the flasher or the window uses the port\n");
}

// A latency timer case: its label, the timer if any, and the cost figures the warning must
// contain.
struct WarningCase {
    const char* what;
    std::optional<LatencyTimer> timer;
    const char* cost;  // the figures the warning gives; none: no warning
};

// The cost: 508 replies, each held up to the whole timer, half of it on average.
TEST(LatencyWarning, OnlyForATimerKnownToCostTime)
{
    // Worked: 16 ms × 508 replies is 8.128 s at most, and half of that, 4.064 s, is shown as about
    // 4.1 s. 3 ms gives 1.524 and 0.762, shown as 1.5 and 0.8, and 255 ms gives 129.54 and 64.77,
    // shown as 129.5 and 64.8. 1 ms, 2 ms, an unknown value and a lowered timer give no warning.
    const WarningCase cases[] = {
        {"no timer", std::nullopt, nullptr},
        {"unknown", LatencyTimer{}, nullptr},
        {"1 ms", LatencyTimer{1, false}, nullptr},
        {"2 ms", LatencyTimer{2, false}, nullptr},
        {"3 ms", LatencyTimer{3, false}, "about 0.8 s longer (at most 1.5 s)"},
        {"16 ms", LatencyTimer{16, false}, "about 4.1 s longer (at most 8.1 s)"},
        {"255 ms", LatencyTimer{255, false}, "about 64.8 s longer (at most 129.5 s)"},
        {"lowered by the program", LatencyTimer{16, true}, nullptr},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the latency timer is set in the port details; std::nullopt stands for no timer
        // known at all.
        const std::optional<std::string> warning = latencyWarning("COM7", {.latencyTimer = c.timer});
        if (c.cost == nullptr) {
            EXPECT_EQ(warning, std::nullopt);
            continue;
        }
        ASSERT_TRUE(warning.has_value());
        EXPECT_NE(warning->find(c.cost), std::string::npos) << *warning;
        // The advice path names the port passed in, between arrows.
        EXPECT_NE(warning->find("\u2192 COM7 \u2192 Port Settings"), std::string::npos) << *warning;
    }
}

}  // namespace
}  // namespace korv::cli
