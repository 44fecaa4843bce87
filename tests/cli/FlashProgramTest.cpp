// korvantemis-flash as a user runs it, against the device emulator program.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "EmulatorProcess.h"
#include "image/ImageStore.h"
#include "support/Process.h"
#include "support/Pty.h"
#include "version/Version.h"

namespace korv {
namespace {

using namespace std::chrono_literals;

// Generous: these bound waits, they measure nothing.
constexpr auto kStartLimit = 20s;
constexpr auto kRunLimit = 120s;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string embeddedImageSha256()
{
    ImageStore image = ImageStore::loadEmbedded();
    QByteArray bytes;
    for (std::size_t i = 0; i < image.size(); ++i)
        bytes.append(static_cast<char>(image.readNext()));
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// The JSON summary line, parsed by a real JSON parser, which also refuses
// text that is not UTF-8; an empty object when it does not parse.
QJsonObject parsedSummary(const std::string& out)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(out), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << ": " << out;
    EXPECT_TRUE(document.isObject()) << out;
    return document.object();
}

std::string text(const QJsonObject& summary, const char* key)
{
    return summary.value(QLatin1String(key)).toString().toStdString();
}

using Emulator = test::EmulatorProcess;

test::Ran flash(const Emulator& emulator, const std::vector<std::string>& args)
{
    return test::run(KORV_FLASH_PROGRAM, args, {"KORVANTEMIS_PORT_MAP=" + emulator.portMap()}, kRunLimit);
}

TEST(FlashProgram, WritesTheWholeImageAndStartsIt)
{
    Emulator emulator({});
    ASSERT_TRUE(emulator.ready());
    const test::Ran ran = flash(emulator, {"COM1"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(contains(ran.out, "Device: KORVANTEMIS KV-12 8.6\n")) << ran.out;
    EXPECT_TRUE(contains(ran.out, "Updated: 130048 bytes")) << ran.out;
    // Not a terminal: a few plain lines, the last at 100%.
    EXPECT_TRUE(contains(ran.err, "progress: 100% (130048 of 130048 bytes")) << ran.err;
    EXPECT_FALSE(contains(ran.err, "\r")) << ran.err;

    const std::string report = emulator.stop();
    EXPECT_TRUE(contains(report, "\"bytes\":130048,\"blocks\":508")) << report;
    EXPECT_TRUE(contains(report, "\"sha256\":\"" + embeddedImageSha256() + "\"")) << report;
    EXPECT_TRUE(contains(report, "\"pusk\":true")) << report;
}

// The flasher run with its standard streams on a terminal whose TERM is
// given, as a person runs it: everything the terminal received, or nothing
// when it did not end within the limit.
std::optional<std::string> flashOnTerminal(const Emulator& emulator, const std::string& term)
{
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        setenv("TERM", term.c_str(), 1);
        setenv("KORVANTEMIS_PORT_MAP", emulator.portMap().c_str(), 1);
        execl(KORV_FLASH_PROGRAM, KORV_FLASH_PROGRAM, "COM1", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string shown;
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0)
            break;  // the program has ended and the terminal is hung up
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    close(master);
    // The terminal hangs up as the program closes it, a moment before it has ended.
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(10ms);
    }
    return shown;
}

// On a terminal the progress line is redrawn in place; on one that takes no
// control sequences, with a carriage return alone and no escape byte at all.
TEST(FlashProgram, ProgressIsRedrawnAsTheTerminalCanShowIt)
{
    const struct {
        const char* term;
        bool sequences;
    } terminals[] = {{"xterm", true}, {"dumb", false}};
    for (const auto& terminal : terminals) {
        Emulator emulator({});
        ASSERT_TRUE(emulator.ready());
        const std::optional<std::string> shown = flashOnTerminal(emulator, terminal.term);
        ASSERT_TRUE(shown) << terminal.term;
        EXPECT_TRUE(contains(*shown, "Updated: 130048 bytes")) << *shown;
        EXPECT_TRUE(contains(*shown, "100%  130048/130048 bytes")) << *shown;
        EXPECT_FALSE(contains(*shown, "progress: ")) << terminal.term << ": plain lines on a terminal";
        EXPECT_EQ(contains(*shown, "\r\x1b[K["), terminal.sequences) << terminal.term;
        EXPECT_EQ(contains(*shown, "\x1b"), terminal.sequences) << terminal.term;
        EXPECT_TRUE(contains(*shown, terminal.sequences ? "\x1b[K[" : "\r[")) << terminal.term;
    }
}

TEST(FlashProgram, JsonSummaryIsTheOnlyOutputLine)
{
    Emulator emulator({"--name", "KV-7", "--firmware-version", "2.10"});
    ASSERT_TRUE(emulator.ready());
    const test::Ran ran = flash(emulator, {"--json", "COM1"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    ASSERT_EQ(std::count(ran.out.begin(), ran.out.end(), '\n'), 1) << ran.out;
    EXPECT_TRUE(ran.out.starts_with("{\"port\":\"COM1\",\"path\":\"" + emulator.portMap()
                                    + "/COM1\","
                                      "\"device\":\"KV-7\",\"version\":\"2.10\","
                                      "\"reply\":\"KORVANTEMIS KV-7 2.10\",\"bytes\":130048,\"blocks\":508,"
                                      "\"seconds\":"))
        << ran.out;
    EXPECT_TRUE(ran.out.ends_with(",\"result\":\"updated\",\"reason\":null,\"image_sha256\":\"" + embeddedImageSha256()
                                  + "\"}\n"))
        << ran.out;
    EXPECT_TRUE(contains(ran.err, "Device: KORVANTEMIS KV-7 2.10")) << ran.err;
}

TEST(FlashProgram, IdentifyOnlyWritesNothing)
{
    Emulator emulator({});
    ASSERT_TRUE(emulator.ready());
    const test::Ran ran = flash(emulator, {"--identify", "COM1"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(contains(ran.out, "Device: KORVANTEMIS KV-12 8.6\n")) << ran.out;
    EXPECT_FALSE(contains(ran.out, "Writing")) << ran.out;
    const std::string report = emulator.stop();
    EXPECT_TRUE(contains(report, "\"identified\":true,\"bytes\":0")) << report;
}

struct FaultCase {
    const char* name;
    std::vector<std::string> emulatorOptions;
    std::vector<std::string> flashOptions;
    int status;
    const char* message;
};

class FlashFault : public ::testing::TestWithParam<FaultCase> {};

// Each fault ends in its documented status and a message naming what went
// wrong, and never in a success.
TEST_P(FlashFault, EndsInItsStatusAndMessage)
{
    const FaultCase& c = GetParam();
    Emulator emulator(c.emulatorOptions);
    ASSERT_TRUE(emulator.ready());
    std::vector<std::string> args = c.flashOptions;
    args.push_back("COM1");
    const test::Ran ran = flash(emulator, args);
    EXPECT_EQ(ran.status, c.status) << ran.err;
    EXPECT_TRUE(contains(ran.err, c.message)) << ran.err;
    EXPECT_FALSE(contains(ran.out, "Updated")) << ran.out;
    EXPECT_TRUE(contains(emulator.stop(), "\"pusk\":false"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FlashFault,
    ::testing::Values(
        FaultCase{"wrong_value", {"--wrong-crc-at", "5"}, {}, 1, "the device answered block 6 of 508 with "},
        FaultCase{"silence", {"--silent-at", "3"}, {}, 1, "the device stopped answering after block 4 of 508"},
        FaultCase{"hang_up",
                  {"--hangup-at", "7"},
                  {},
                  1,
                  "the port went away after block 8 of 508 was sent (end of file: the line hung up); the adapter "
                  "may have been unplugged or its connection lost"},
        FaultCase{"split_acknowledgement", {"--split-ack-at", "9"}, {}, 1, "the device answered block 10 of 508 with "},
        FaultCase{"junk_before_acknowledgement",
                  {"--junk-before-ack-at", "2"},
                  {},
                  1,
                  "the device answered block 3 of 508 with 00 where"},
        FaultCase{"split_finished_reply",
                  {"--split-finished"},
                  {},
                  1,
                  "the device did not finish after the last block: its reply (465A in hex)"},
        FaultCase{"early_finish",
                  {"--finish-at", "1"},
                  {},
                  5,
                  "the device declared the update finished after block 2 of 508, with only 512 of 130048 "
                  "bytes acknowledged; it was not told to start"},
        FaultCase{"no_identity", {"--no-identity"}, {"--timeout", "1"}, 4, "no Korvantemis device answered on COM1 "},
        FaultCase{"split_identity", {"--split-identity"}, {"--timeout", "1"}, 4, "(last reply: \"NTEMIS KV-12 8.6\")"}),
    [](const auto& info) { return std::string(info.param.name); });

// A finished reply before the last block: the summary holds what the device
// acknowledged, and the device is not told to start an image that is not all there.
TEST(FlashProgram, EarlyFinishReportsOnlyWhatWasAcknowledged)
{
    struct Case {
        const char* finishAt;
        int blocks;
    };
    for (const Case& c : {Case{"0", 1}, Case{"506", 507}}) {
        SCOPED_TRACE(c.finishAt);
        Emulator emulator({"--finish-at", c.finishAt});
        ASSERT_TRUE(emulator.ready());
        const test::Ran ran = flash(emulator, {"--json", "COM1"});
        EXPECT_EQ(ran.status, 5) << ran.err;
        const QJsonObject summary = parsedSummary(ran.out);
        EXPECT_EQ(summary.value("blocks").toInt(), c.blocks) << ran.out;
        EXPECT_EQ(summary.value("bytes").toInt(), c.blocks * 256) << ran.out;
        EXPECT_EQ(text(summary, "result"), "finished-early");
        EXPECT_TRUE(contains(text(summary, "reason"), "finished after block " + std::to_string(c.blocks) + " of 508"))
            << ran.out;
        EXPECT_FALSE(contains(ran.err, "Updated")) << ran.err;

        const std::string report = emulator.stop();
        EXPECT_TRUE(contains(report, "\"bytes\":" + std::to_string(c.blocks * 256) + ",")) << report;
        EXPECT_TRUE(contains(report, "\"pusk\":false")) << report;
    }
}

// What a trace file says of one port, read back: the bytes each way in the
// order they crossed, and every line.
struct ReadTrace {
    struct Piece {
        bool written = false;
        std::string bytes;
    };
    std::vector<Piece> pieces;  // one per write or read
    std::vector<std::string> lines;
    bool timesInOrder = true;
};

ReadTrace readTrace(const std::string& path, const std::string& port)
{
    std::ifstream file(path);
    ReadTrace trace;
    const std::regex bytesLine("^ *([0-9]+\\.[0-9]{6}) (\\S+) (write|read ) ([0-9A-F]{4})  ((?:[0-9A-F]{2} |   "
                               "){15}(?:[0-9A-F]{2}|  ))   (.*)$");
    const std::regex anyLine("^ *([0-9]+\\.[0-9]{6}) (\\S+) .*$");
    double last = 0;
    for (std::string line; std::getline(file, line);) {
        trace.lines.push_back(line);
        std::smatch match;
        if (!std::regex_match(line, match, anyLine)) {
            ADD_FAILURE() << "not a trace line: " << line;
            continue;
        }
        const double time = std::stod(match[1]);
        trace.timesInOrder = trace.timesInOrder && time >= last;
        last = time;
        if (match[2] != port || !std::regex_match(line, match, bytesLine))
            continue;
        const bool written = match[3] == "write";
        if (std::stoul(match[4], nullptr, 16) == 0 || trace.pieces.empty() || trace.pieces.back().written != written)
            trace.pieces.push_back({written, {}});
        std::istringstream hex(match[5]);
        std::string shown;
        for (std::string pair; hex >> pair;) {
            const char byte = static_cast<char>(std::stoul(pair, nullptr, 16));
            trace.pieces.back().bytes += byte;
            shown += byte >= 0x20 && byte < 0x7F ? byte : '.';
        }
        EXPECT_EQ(match[6], shown) << line;
    }
    return trace;
}

// A whole update's trace holds "VERS", the identity reply, every block and
// its reply, and "PUSK", in the order they crossed the wire.
TEST(FlashProgram, TraceHoldsTheWholeExchangeInOrder)
{
    Emulator emulator({});
    ASSERT_TRUE(emulator.ready());
    test::TempDir dir;
    const std::string path = dir.path() + "/wire.trace";
    const test::Ran ran = flash(emulator, {"--trace", path, "COM1"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    const ReadTrace trace = readTrace(path, "COM1");
    EXPECT_TRUE(trace.timesInOrder);

    const std::string image = [] {
        const ImageStore store = ImageStore::loadEmbedded();
        return std::string(store.bytes().begin(), store.bytes().end());
    }();
    const std::string identity = "KORVANTEMIS KV-12 8.6";
    // Each byte in the order it crossed, with how many had crossed the other way before it.
    std::string written;
    std::string read;
    std::vector<std::size_t> readBeforeWrite;
    std::vector<std::size_t> writtenBeforeRead;
    for (const ReadTrace::Piece& piece : trace.pieces) {
        for (const char byte : piece.bytes) {
            if (piece.written) {
                written += byte;
                readBeforeWrite.push_back(read.size());
            } else {
                read += byte;
                writtenBeforeRead.push_back(written.size());
            }
        }
    }
    ASSERT_EQ(written, "VERS" + image + "PUSK");
    ASSERT_EQ(read.substr(0, identity.size()), identity);
    constexpr std::size_t kBlock = 256;
    constexpr std::size_t kBlocks = 508;
    ASSERT_EQ(read.size(), identity.size() + 2 * kBlocks + 2);
    EXPECT_EQ(read.substr(read.size() - 2), "FZ");
    // The identity reply after "VERS"; each block after the reply before it
    // (the identity reply for block 0); each reply after its whole block.
    for (std::size_t i = 0; i < identity.size(); ++i)
        ASSERT_GE(writtenBeforeRead[i], 4U) << i;
    for (std::size_t block = 0; block < kBlocks; ++block) {
        const std::size_t first = 4 + block * kBlock;
        ASSERT_GE(readBeforeWrite[first], identity.size() + 2 * block) << "block " << block;
        const std::size_t reply = identity.size() + 2 * block;
        ASSERT_GE(writtenBeforeRead[reply], first + kBlock) << "reply " << block;
    }
    EXPECT_EQ(readBeforeWrite.back(), read.size()) << "\"PUSK\" before the finished reply";

    const auto has = [&](const std::string& part) {
        return std::any_of(trace.lines.begin(), trace.lines.end(),
                           [&](const std::string& l) { return contains(l, part); });
    };
    EXPECT_TRUE(has(" COM1 open COM1 (" + emulator.portMap() + "/COM1)"));
    EXPECT_TRUE(has(" COM1 line 38462 bit/s, 8 data bits, parity N, 1 stop bit, no flow control"));
    EXPECT_TRUE(contains(trace.lines.back(), " COM1 result updated")) << trace.lines.back();
}

// A failure's trace ends with its cause: here the port going away, as the
// system said it and as the flasher reports it.
TEST(FlashProgram, HangUpIsAPortGoneAndEndsTheTrace)
{
    Emulator emulator({"--hangup-at", "20"});
    ASSERT_TRUE(emulator.ready());
    test::TempDir dir;
    const std::string path = dir.path() + "/wire.trace";
    const test::Ran ran = flash(emulator, {"--json", "--trace", path, "COM1"});
    EXPECT_EQ(ran.status, 1) << ran.err;
    const QJsonObject summary = parsedSummary(ran.out);
    EXPECT_EQ(text(summary, "result"), "transfer-failed");
    const std::string reason = "the port went away after block 21 of 508 was sent (end of file: the line hung up); "
                               "the adapter may have been unplugged or its connection lost";
    EXPECT_TRUE(text(summary, "reason").starts_with(reason)) << ran.out;
    EXPECT_FALSE(contains(text(summary, "reason"), "no reply")) << ran.out;
    EXPECT_EQ(summary.value("blocks").toInt(), 20) << ran.out;

    const ReadTrace trace = readTrace(path, "COM1");
    ASSERT_GE(trace.lines.size(), 3U);
    const auto end = trace.lines.end();
    EXPECT_TRUE(contains(end[-3], " COM1 failure: the port went away: end of file: the line hung up")) << end[-3];
    EXPECT_TRUE(contains(end[-2], " COM1 closed")) << end[-2];
    EXPECT_TRUE(contains(end[-1], " COM1 result transfer-failed: " + reason)) << end[-1];
}

// Without --trace no trace is written; a trace file that cannot be opened
// is a usage error before any port is opened.
TEST(FlashProgram, TraceOnlyWhenAskedForAndWritable)
{
    test::TempDir dir;
    const test::Ran ran = test::run(KORV_FLASH_PROGRAM, {"--trace", dir.path() + "/no/such/dir/t", "COM1"},
                                    {"KORVANTEMIS_PORT_MAP=" + dir.path()}, kRunLimit);
    EXPECT_EQ(ran.status, 2) << ran.err;
    EXPECT_TRUE(contains(ran.err, "cannot open the trace file " + dir.path() + "/no/such/dir/t: ")) << ran.err;
}

// Port paths and device text with bytes that are not UTF-8 still give valid
// JSON: UTF-8 stays, the device's Windows-1251 text is converted, and any
// other byte is written as \xNN.
TEST(FlashProgram, JsonIsValidUtf8WhateverTheBytes)
{
    // "Датчик" and "я" in Windows-1251, a byte it leaves undefined, a control byte, a quote, a backslash.
    const std::string name = "\xC4\xE0\xF2\xF7\xE8\xEA\xFF\x98\x01\"\\";
    const std::string nameUtf8 = "Датчикя\xEF\xBF\xBD\x01\"\\";

    {
        Emulator emulator({"--name", name}, "ports\xFF");
        ASSERT_TRUE(emulator.ready());
        const test::Ran ran = flash(emulator, {"--json", "COM1"});
        ASSERT_EQ(ran.status, 0) << ran.err;
        const QJsonObject summary = parsedSummary(ran.out);
        std::string path = emulator.portMap() + "/COM1";
        path.replace(path.find('\xFF'), 1, "\\xFF");
        EXPECT_EQ(text(summary, "path"), path) << ran.out;
        EXPECT_EQ(text(summary, "device"), nameUtf8) << ran.out;
        EXPECT_EQ(text(summary, "reply"), "KORVANTEMIS " + nameUtf8 + " 8.6") << ran.out;
    }
    {
        Emulator emulator({"--name", name, "--split-identity"});
        ASSERT_TRUE(emulator.ready());
        const test::Ran ran = flash(emulator, {"--json", "--timeout", "1", "COM1"});
        EXPECT_EQ(ran.status, 4) << ran.err;
        const QJsonObject summary = parsedSummary(ran.out);
        EXPECT_TRUE(contains(text(summary, "reason"), "(last reply: \"NTEMIS Датчикя\xEF\xBF\xBD\\x01\"\\\\ 8.6\")"))
            << ran.out;
    }
    {
        test::TempDir dir;
        const std::string missing = dir.path() + "/no\xFFsuch";
        const test::Ran ran = test::run(KORV_FLASH_PROGRAM, {"--json", "--device", missing}, {}, kRunLimit);
        EXPECT_EQ(ran.status, 3) << ran.err;
        const QJsonObject summary = parsedSummary(ran.out);
        const std::string shown = dir.path() + "/no\\xFFsuch";
        EXPECT_EQ(text(summary, "port"), shown) << ran.out;
        EXPECT_EQ(text(summary, "path"), shown) << ran.out;
        EXPECT_TRUE(contains(text(summary, "reason"), "cannot open " + shown + ": no such device")) << ran.out;
    }
}

// Standard output that cannot take what is meant for it is an error of its
// own, never a silent success; a failure keeps its own status. With standard
// output closed, nothing meant for it reaches the serial port either: the
// device gets exactly the image.
TEST(FlashProgram, VersionIsTheProjectsOwn)
{
    const test::Ran ran = test::run(KORV_FLASH_PROGRAM, {"--version"}, {}, kRunLimit);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, std::string("korvantemis-flash ") + kProjectVersion + "\n");
}

TEST(FlashProgram, StandardOutputThatCannotBeWrittenIsAnError)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* redirect;
        int status;
        const char* message;
        bool updates;
    };
    const Case cases[] = {
        {"summary into a full device",
         {"--json", "COM1"},
         ">/dev/full",
         6,
         "cannot write standard output (No space left on device); the run ended as updated",
         true},
        {"messages into a closed output",
         {"COM1"},
         ">&-",
         6,
         "cannot write standard output (Bad file descriptor); the run ended as updated",
         true},
        {"a failure keeps its status",
         {"--json", "COM9"},
         ">/dev/full",
         3,
         "cannot write standard output (No space left on device); the run ended as open-failed",
         false},
        {"listing",
         {"--list"},
         ">/dev/full",
         6,
         "cannot write standard output (No space left on device); the port listing is lost",
         false},
        {"help",
         {"--help"},
         ">/dev/full",
         6,
         "cannot write standard output (No space left on device); the help text is lost",
         false},
        {"version",
         {"--version"},
         ">/dev/full",
         6,
         "cannot write standard output (No space left on device); the version is lost",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Emulator emulator({});
        ASSERT_TRUE(emulator.ready());
        std::vector<std::string> args{"-c", std::string("exec \"$0\" \"$@\" ") + c.redirect, KORV_FLASH_PROGRAM};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::Ran ran = test::run("/bin/sh", args, {"KORVANTEMIS_PORT_MAP=" + emulator.portMap()}, kRunLimit);
        EXPECT_EQ(ran.status, c.status) << ran.err;
        EXPECT_TRUE(contains(ran.err, std::string("korvantemis-flash: ") + c.message)) << ran.err;
        if (c.updates) {
            const std::string report = emulator.stop();
            EXPECT_TRUE(contains(report, "\"sha256\":\"" + embeddedImageSha256() + "\"")) << report;
            EXPECT_TRUE(contains(report, "\"pusk\":true")) << report;
        }
    }
}

TEST(FlashProgram, PortsThatCannotBeOpenedAreNamedWithTheReason)
{
    test::TempDir ports;
    test::Pty held;
    ASSERT_TRUE(held.isOpen());
    ports.link("COM2", held.slavePath());
    ASSERT_TRUE(held.lockSlave());
    const std::string notSerial = ports.file("COM3", "not a device");
    const std::vector<std::string> env{"KORVANTEMIS_PORT_MAP=" + ports.path()};

    const test::Ran busy = test::run(KORV_FLASH_PROGRAM, {"COM2"}, env, kRunLimit);
    EXPECT_EQ(busy.status, 3);
    EXPECT_TRUE(contains(busy.err, "the port is in use by another program (held by "));
    EXPECT_TRUE(contains(busy.err, "(pid " + std::to_string(getpid()) + ")")) << busy.err;

    const test::Ran file = test::run(KORV_FLASH_PROGRAM, {"COM3"}, env, kRunLimit);
    EXPECT_EQ(file.status, 3);
    EXPECT_TRUE(contains(file.err, "cannot open COM3 (" + notSerial + "): not a serial port")) << file.err;

    const test::Ran missing = test::run(KORV_FLASH_PROGRAM, {"--json", "COM9"}, env, kRunLimit);
    EXPECT_EQ(missing.status, 3);
    EXPECT_TRUE(contains(missing.err, "there is no port COM9 on this machine")) << missing.err;
    EXPECT_TRUE(contains(missing.out, "\"result\":\"open-failed\"")) << missing.out;

    const test::Ran usage = test::run(KORV_FLASH_PROGRAM, {"COM2", "--bogus"}, env, kRunLimit);
    EXPECT_EQ(usage.status, 2);
    EXPECT_TRUE(contains(usage.err, "unknown option --bogus")) << usage.err;
}

TEST(FlashProgram, ListShowsEachPortWithItsState)
{
    Emulator emulator({});
    ASSERT_TRUE(emulator.ready());
    test::Pty held;
    ASSERT_TRUE(held.isOpen());
    test::TempDir dir;
    const std::string com2 = emulator.portMap() + "/COM2";
    ASSERT_EQ(::symlink(held.slavePath().c_str(), com2.c_str()), 0);
    ASSERT_TRUE(held.lockSlave());

    const test::Ran ran = flash(emulator, {"--list"});
    ::unlink(com2.c_str());
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(contains(ran.out, "COM1   " + emulator.portMap() + "/COM1  free\n")) << ran.out;
    EXPECT_TRUE(contains(ran.out, "COM2   " + com2 + "  busy, held by ")) << ran.out;
    EXPECT_TRUE(contains(ran.out, "(pid " + std::to_string(getpid()) + ")")) << ran.out;
}

// Ctrl-C in the middle of a transfer closes the port and says so; the port
// opens again at once (the device itself, left in the middle of a block,
// takes the identity request for image bytes).
TEST(FlashProgram, InterruptStopsCleanlyWithThePortClosed)
{
    Emulator emulator({"--pace"});
    ASSERT_TRUE(emulator.ready());
    test::Process run(KORV_FLASH_PROGRAM, {"COM1"}, {"KORVANTEMIS_PORT_MAP=" + emulator.portMap()});
    std::optional<std::string> line;
    do
        line = run.readLine(kStartLimit);
    while (line && !line->starts_with("Writing"));
    ASSERT_TRUE(line) << run.err();
    // In the middle of the transfer: paced, the first quarter takes some 8 s.
    ASSERT_TRUE(run.readUntil([&] { return contains(run.err(), "progress: 25%"); }, kRunLimit)) << run.err();
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(kRunLimit), 130);
    EXPECT_TRUE(contains(run.err(), "interrupted after ")) << run.err();
    EXPECT_TRUE(contains(run.err(), "the port is closed and the device was not told to start")) << run.err();

    EXPECT_TRUE(contains(run.err(), "restart it into its bootloader")) << run.err();

    const test::Ran again = flash(emulator, {"--identify", "--timeout", "0.5", "COM1"});
    EXPECT_EQ(again.status, 4) << again.err;
    EXPECT_FALSE(contains(again.err, "cannot open")) << again.err;
}

}  // namespace
}  // namespace korv
