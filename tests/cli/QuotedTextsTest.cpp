// What the README, the guide and the help promise of korvantemis-flash in
// so many words: the lines and reasons they quote (the README's in English,
// the guide's in Russian, read from the guide itself), the bound of
// --timeout, the offset of the local times a watch gives, and device text in
// JSON whatever the locale. Run against the emulator program.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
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

// Only the locale variables given count, whatever the tester's own are.
std::vector<std::string> locale(const std::string& given)
{
    std::vector<std::string> env{"LC_ALL=", "LC_MESSAGES=", "LANG=", "LANGUAGE="};
    std::erase_if(env, [&](const std::string& e) { return given.starts_with(e); });
    env.push_back(given);
    return env;
}

// What the guide quotes: each line of its text blocks, and each code span
// outside them, its line breaks read as spaces.
std::vector<std::string> guideQuotes()
{
    std::ifstream file(KORV_GUIDE);
    std::vector<std::string> quotes;
    std::string paragraph;
    const auto takeSpans = [&] {
        for (std::size_t open = paragraph.find('`'); open != std::string::npos;) {
            const std::size_t close = paragraph.find('`', open + 1);
            if (close == std::string::npos)
                break;
            quotes.push_back(paragraph.substr(open + 1, close - open - 1));
            open = paragraph.find('`', close + 1);
        }
        paragraph.clear();
    };
    bool inBlock = false;
    for (std::string line; std::getline(file, line);) {
        const std::size_t start = line.find_first_not_of(' ');
        const std::string text = start == std::string::npos ? std::string() : line.substr(start);
        if (text.starts_with("```")) {
            takeSpans();
            inBlock = !inBlock;
        } else if (inBlock) {
            quotes.push_back(text);
        } else if (text.empty()) {
            takeSpans();
        } else {
            paragraph += (paragraph.empty() ? "" : " ") + text;
        }
    }
    takeSpans();
    return quotes;
}

// A quote as a pattern over the flasher's output. "…" stands for what the
// guide leaves out, and the guide's Windows device path for the emulator's.
// The guide quotes an update as long as the line makes it, the emulator
// answers at once. The Windows flasher points into the guide where this one
// points into the README: only that there is a pointer is compared.
std::string quotePattern(const std::string& quote, const std::string& portMap)
{
    const std::string windowsPath = "\\\\.\\";
    const std::string pacedSeconds = "34.1 с";
    const std::string guidePointer = "; см. раздел «";
    const std::string special = "\\^$.|?*+()[]{}";
    std::string pattern;
    const auto literal = [&](const std::string& text) {
        for (const char c : text)
            pattern += special.find(c) == std::string::npos ? std::string(1, c) : std::string("\\") + c;
    };
    for (std::size_t i = 0; i < quote.size();) {
        const std::string_view rest = std::string_view(quote).substr(i);
        if (rest.starts_with("…")) {
            pattern += ".*";
            i += std::string_view("…").size();
        } else if (rest.starts_with(windowsPath)) {
            literal(portMap + "/");
            i += windowsPath.size();
        } else if (rest.starts_with(pacedSeconds)) {
            pattern += "[0-9]+\\.[0-9] с";
            i += pacedSeconds.size();
        } else if (rest.starts_with(guidePointer)) {
            pattern += "; см\\. .+";
            break;
        } else {
            literal(std::string(1, quote[i]));
            ++i;
        }
    }
    return pattern;
}

// The guide's quotes of the flasher as it speaks under a Russian locale:
// each run's output must hold every quote that contains one of its marks.
TEST(FlashProgram, SaysWhatTheGuideQuotesInRussian)
{
    const struct {
        const char* name;
        std::vector<std::string> emulatorOptions;
        int port;  // the emulator's, as the guide names it
        std::vector<std::string> flashArgs;
        int status;
        std::vector<std::string> marks;
    } cases[] = {
        {"writing",
         {},
         3,
         {"COM3"},
         0,
         {"Образ: встроенный образ", "Порт COM3 (", "Устройство: KORVANTEMIS", "Запись 130048", "Обновлено: "}},
        {"listing", {}, 3, {"--list"}, 0, {"COM3   \\\\.\\COM3  свободен"}},
        {"no such port", {}, 1, {"COM5"}, 3, {"нет порта COM5"}},
        {"no such port on Linux", {}, 1, {"COM33"}, 3, {"нет порта COM33"}},
        {"no such device", {}, 1, {"--device", "/dev/korvantemis-absent"}, 3, {"такого устройства нет"}},
        {"silent at identification", {"--no-identity"}, 5, {"--timeout", "1", "COM5"}, 4, {"(ответа не было"}},
        {"identity in pieces", {"--split-identity"}, 5, {"--timeout", "1", "COM5"}, 4, {"(последний"}},
        {"silent device", {"--silent-at", "3"}, 3, {"COM3"}, 1, {"перестало отвечать"}},
        {"port gone", {"--hangup-at", "3"}, 3, {"COM3"}, 1, {"порт пропал после"}},
        {"wrong value", {"--wrong-crc-at", "3"}, 3, {"COM3"}, 1, {"а ожидалось"}},
        {"finished early", {"--finish-at", "3"}, 3, {"COM3"}, 5, {"объявило обновление законченным"}},
    };
    const std::vector<std::string> quotes = guideQuotes();
    ASSERT_FALSE(quotes.empty()) << KORV_GUIDE;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Emulator emulator(c.emulatorOptions, Emulator::Place{{}, {}, c.port});
        ASSERT_TRUE(emulator.ready());
        std::vector<std::string> env = locale("LANG=ru_RU.UTF-8");
        env.push_back("KORVANTEMIS_PORT_MAP=" + emulator.portMap());
        const Ran ran = run(KORV_FLASH_PROGRAM, c.flashArgs, env, kRunLimit);
        EXPECT_EQ(ran.status, c.status) << ran.err;
        for (const std::string& mark : c.marks) {
            SCOPED_TRACE(mark);
            int quoted = 0;
            for (const std::string& quote : quotes) {
                if (!contains(quote, mark))
                    continue;
                ++quoted;
                const std::regex pattern(quotePattern(quote, emulator.portMap()));
                EXPECT_TRUE(std::regex_search(ran.out + ran.err, pattern)) << quote << "\n" << ran.out << ran.err;
            }
            EXPECT_GT(quoted, 0) << "the guide quotes nothing with this";
        }
    }
}

// The lines the README quotes, in English as it is written; LC_ALL=C also
// gives them to whoever reports a bug.
TEST(FlashProgram, SaysWhatTheReadmeQuotes)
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
        std::vector<std::string> env = locale("LC_ALL=C");
        env.push_back("KORVANTEMIS_PORT_MAP=" + emulator.portMap());
        const Ran ran = run(KORV_FLASH_PROGRAM, args, env, kRunLimit);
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
