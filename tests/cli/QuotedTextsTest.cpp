// What the README, the guide and the help promise of korvantemis-flash in
// so many words: the lines and reasons they quote, the bound of --timeout,
// the offset of the local times a watch gives, and device text in JSON
// whatever the locale. Run against the emulator program.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "EmulatorProcess.h"
#include "FlashRunSupport.h"
#include "devsim/DeviceModel.h"
#include "image/ImageStore.h"
#include "support/Process.h"

namespace korv {
namespace {

using namespace test;
using Emulator = EmulatorProcess;

// The flasher with the environment's entries given replacing the test's own
// (a locale, a time zone), as `env` sets them.
std::vector<std::string> withEnvironment(const std::vector<std::string>& entries, const std::vector<std::string>& args)
{
    std::vector<std::string> all = entries;
    all.push_back(KORV_FLASH_PROGRAM);
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// The check value the device gives after the whole image, in hex.
std::string wholeImageValue()
{
    const ImageStore image = ImageStore::loadEmbedded();
    char text[8];
    std::snprintf(text, sizeof text, "%04X",  // NOLINT(cert-err33-c): fits
                  devsim::crc16Modbus(std::string(image.bytes().begin(), image.bytes().end())));
    return text;
}

void replace(std::string& text, const std::string& what, const std::string& with)
{
    if (const auto at = text.find(what); at != std::string::npos)
        text.replace(at, what.size(), with);
}

// The lines the guide and the README quote, word for word.
TEST(FlashProgram, SaysWhatTheGuideQuotes)
{
    const struct {
        const char* name;
        std::vector<std::string> emulatorOptions;
        std::vector<std::string> flashOptions;
        int status;
        bool onOutput;                   // else on standard error
        std::vector<std::string> texts;  // "PORT" stands for the port and its path, "VALUE" for the image's value
    } cases[] = {
        {"writing", {}, {}, 0, true, {"\nWriting 130048 bytes in 508 blocks\n"}},
        {"silent device",
         {"--silent-at", "3"},
         {},
         1,
         false,
         {"korvantemis-flash: the device stopped answering after block 4 of 508 was sent (no reply for 3 s); "
          "check the cable and the device's power; the device was not told to start"}},
        {"silent at identification",
         {"--no-identity"},
         {"--timeout", "1"},
         4,
         false,
         {"korvantemis-flash: no Korvantemis device answered on PORT within 1 s (no reply at all); check the "
          "cable and that the device is in its bootloader\n"}},
        {"last block's reply",
         {"--wrong-crc-at", "507"},
         {},
         1,
         false,
         {"korvantemis-flash: the device answered block 508 of 508 with ",
          " where VALUE465A was expected (hex); the transfer was stopped"}},
    };
    const std::string value = wholeImageValue();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Emulator emulator(c.emulatorOptions);
        ASSERT_TRUE(emulator.ready());
        std::vector<std::string> args = c.flashOptions;
        args.push_back("COM1");
        const Ran ran = run(KORV_FLASH_PROGRAM, args, {"KORVANTEMIS_PORT_MAP=" + emulator.portMap()}, kRunLimit);
        EXPECT_EQ(ran.status, c.status) << ran.err;
        for (std::string text : c.texts) {
            replace(text, "PORT", "COM1 (" + emulator.portMap() + "/COM1)");
            replace(text, "VALUE", value);
            EXPECT_TRUE(contains(c.onOutput ? ran.out : ran.err, text)) << text << "\n" << ran.out << ran.err;
        }
    }
}

// --timeout takes up to an hour, and not a millisecond more.
TEST(FlashProgram, TimeoutIsAtMostAnHour)
{
    const struct {
        const char* seconds;
        int status;
    } cases[] = {{"3600", 0}, {"3600.001", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        Emulator emulator({});
        ASSERT_TRUE(emulator.ready());
        const Ran ran = run(KORV_FLASH_PROGRAM, {"--identify", "--timeout", c.seconds, "COM1"},
                            {"KORVANTEMIS_PORT_MAP=" + emulator.portMap()}, kRunLimit);
        EXPECT_EQ(ran.status, c.status) << ran.err;
        EXPECT_EQ(contains(ran.err, "--timeout needs a number of seconds greater than 0, at most 3600"), c.status == 2)
            << ran.err;
        EXPECT_EQ(contains(ran.out, "Device: KORVANTEMIS KV-12 8.6"), c.status == 0) << ran.out;
    }
}

// A watch's JSON times are local times with their offset from UTC, "+00:00"
// for UTC itself, in the result lines and the summary alike.
TEST(FlashProgram, WatchTimesCarryTheirOffsetFromUtc)
{
    const struct {
        const char* zone;  // as TZ takes it: POSIX counts west of Greenwich as positive
        const char* offset;
    } cases[] = {{"UTC", "+00:00"}, {"<+0530>-5:30", "+05:30"}, {"<-0330>3:30", "-03:30"}};
    const std::regex isoTime("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2}$");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        Emulator emulator({});
        ASSERT_TRUE(emulator.ready());
        Process watch("/usr/bin/env",
                      withEnvironment({std::string("TZ=") + c.zone, "KORVANTEMIS_PORT_MAP=" + emulator.portMap()},
                                      {"--watch", "--identify", "--json", "COM1"}));
        const auto line = watch.readLine(kRunLimit);
        ASSERT_TRUE(line) << watch.err();
        watch.signal(SIGINT);
        EXPECT_EQ(watch.wait(kRunLimit), 0) << watch.err();
        const std::vector<std::string> lines = linesOf(watch.out());
        ASSERT_EQ(lines.size(), 2U) << watch.out();
        for (const std::string& l : lines) {
            const std::string time = field(parsedJson(l), "time");
            EXPECT_TRUE(std::regex_match(time, isoTime)) << time;
            EXPECT_TRUE(time.ends_with(c.offset)) << time;
        }
    }
}

// The device's Windows-1251 text is UTF-8 in JSON, also where the locale
// says nothing of UTF-8: in what the device is called and in a reply that
// was not taken for an identity.
TEST(FlashProgram, JsonGivesDeviceTextAsUtf8WhateverTheLocale)
{
    const std::string name = "\xC4\xE0\xF2\xF7\xE8\xEA";  // "Датчик" in Windows-1251
    const struct {
        const char* name;
        std::vector<std::string> emulatorOptions;
        int status;
        const char* key;
        std::string text;
    } cases[] = {
        {"identified", {}, 0, "device", "Датчик"},
        {"identity in pieces", {"--split-identity"}, 4, "reason", "(last reply: \"NTEMIS Датчик 8.6\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options{"--name", name};
        options.insert(options.end(), c.emulatorOptions.begin(), c.emulatorOptions.end());
        Emulator emulator(options);
        ASSERT_TRUE(emulator.ready());
        const Ran ran = run("/usr/bin/env",
                            withEnvironment({"LANG=C", "LC_ALL=C", "KORVANTEMIS_PORT_MAP=" + emulator.portMap()},
                                            {"--json", "--identify", "--timeout", "1", "COM1"}),
                            {}, kRunLimit);
        EXPECT_EQ(ran.status, c.status) << ran.err;
        const QJsonObject result = parsedJson(ran.out);
        EXPECT_TRUE(contains(field(result, c.key), c.text)) << ran.out;
    }
}

}  // namespace
}  // namespace korv
