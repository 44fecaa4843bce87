// Everything korvantemis-flash shows a Russian user is Russian: each path a
// person meets (help, usage errors, image files, ports that cannot be
// opened, devices that fail, the board of several ports, the watch, the
// port listing) is run under LANG=ru_RU.UTF-8, and any run of two or more
// English words in its output is reported, unless it is one of the phrases
// that stay as they are: commands, product names, the device's own text.

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "TerminalProcess.h"
#include "cli/EmulatorProcess.h"
#include "cli/FlashRunSupport.h"
#include "support/FakeMachine.h"
#include "support/Process.h"
#include "support/WaitFor.h"

namespace korv::test {
namespace {

const std::vector<std::string> kRussian{"LC_ALL=", "LC_MESSAGES=", "LANGUAGE=", "LANG=ru_RU.UTF-8"};

// Latin-letter phrases a Russian text keeps: commands to type, names of
// programs, products and README headings, and what devices say themselves.
const char* const kAllowedPhrases[] = {
    // Commands the advice gives, and program names.
    "sudo systemctl mask brltty-udev.service brltty.service",
    "sudo systemctl stop ModemManager",
    "sudo modprobe -r",
    "sudo modprobe",
    "sudo udevadm control --reload",
    "sudo usermod -aG",
    "\"$USER\"",
    "sudo korvantemis-flash --list",
    "korvantemis-flash",
    // The udev rule the advice gives.
    "SUBSYSTEM==\"tty\"",
    "ATTRS{idVendor}",
    "ATTRS{idProduct}",
    // The result codes that begin a result line, as in the log.
    "not-identified",
    "transfer-failed",
    "open-failed",
    "finished-early",
    "start-unconfirmed",
    "wrong-device",
    // A station file's key, named where the file is to be changed.
    " models ",
    "Device Manager",
    // The README's headings, named where it is pointed to.
    "The port is missing",
    "In use by another program",
    "Busy right after plugging in: ModemManager",
    "«Permission denied»",
    "Troubleshooting",
    // Product names and the device's own reply.
    "Korvantemis",
    "KORVANTEMIS KV",
    "USB Serial",
    "USB to UART Bridge Controller",
    "Arduino Uno",
    "FT232R USB UART",
    "USB serial",
    "CRC-16/MODBUS",
    "XON/XOFF",
};

// Drops the terminal's control sequences, so that the board's lines read as text.
std::string withoutEscapes(const std::string& text)
{
    static const std::regex escape("\x1b\\[[0-9;?]*[A-Za-z]");
    return std::regex_replace(text, escape, "\n");
}

// Latin words a Russian line may hold alone: names of things, units, the
// result codes of log lines and a station file's values named in its
// comments.
const char* const kAllowedWords[] = {
    "COM",          "README",
    "Ctrl",         "SHA",
    "USB",          "sudo",
    "ModemManager", "brltty",
    "bit",          "CDC",
    "ACM",          "KORVANTEMIS",
    "Korvantemis",  "KV",
    "UART",         "JSON",
    "hex",          "usbfs",
    "ttyS",         "ttyUSB",
    "ttyACM",       "Troubleshooting",
    "updated",      "identified",
    "interrupted",  "pid",
    "dialout",      "ENV",
    "VERS",         "ECMAScript",
    "required",     "optional",
    "off",
};

// Whether text has a word of Latin letters that is not one of those above.
bool hasForeignWord(const std::string& text)
{
    static const std::regex word(R"(\b[A-Za-z][A-Za-z']+\b)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it) {
        if (std::find_if(std::begin(kAllowedWords), std::end(kAllowedWords),
                         [&](const char* allowed) { return it->str() == allowed; })
            == std::end(kAllowedWords))
            return true;
    }
    return false;
}

// The lines of output that hold English: a run of two or more words of Latin
// letters only, once options, paths, identifiers (udev's by-path names of USB
// sockets among them), a station file's settings shown as examples
// ("# labels = required") and the allowed phrases are taken out.
std::vector<std::string> englishLines(const std::string& output)
{
    static const std::regex kept(
        R"((\S*\b(?:pci|platform)-\S*-usb-[0-9:.]+(?:-port[0-9]+)?|--[a-z][a-z-]*|/[^\s,;:()«»"']*|\b\w*[0-9_.]\w*\b))");
    static const std::regex english(R"(\b[A-Za-z][A-Za-z']+\b[\s,;:]+\b[A-Za-z][A-Za-z']+\b)");
    std::vector<std::string> found;
    std::string line;
    for (std::istringstream lines(withoutEscapes(output)); std::getline(lines, line);) {
        for (char& c : line) {
            if (c == '\r')
                c = '\n';
        }
        std::string text = line;
        for (const char* phrase : kAllowedPhrases) {
            for (std::size_t at = text.find(phrase); at != std::string::npos; at = text.find(phrase))
                text.replace(at, std::string_view(phrase).size(), " | ");
        }
        static const std::regex setting(R"(^#\s*[a-z_]+\s*=[^\n]*)");
        text = std::regex_replace(text, setting, " | ");
        text = std::regex_replace(text, kept, " | ");
        if (std::regex_search(text, english) || hasForeignWord(text))
            found.push_back(line);
    }
    return found;
}

bool hasCyrillic(const std::string& text)
{
    // Cyrillic letters are U+0400 to U+04FF: lead bytes D0 to D3 in UTF-8.
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0xd0 && byte <= 0xd3;
    });
}

// What one run showed, checked: Russian, and no English line in it.
void expectRussian(const std::string& what, const std::string& shown)
{
    EXPECT_TRUE(hasCyrillic(shown)) << what << ": nothing Russian in\n" << shown;
    std::string report;
    for (const std::string& line : englishLines(shown))
        report += "  " + line + "\n";
    EXPECT_TRUE(report.empty()) << what << ": English lines:\n" << report;
}

Ran flash(const std::vector<std::string>& args, std::vector<std::string> env = {})
{
    env.insert(env.end(), kRussian.begin(), kRussian.end());
    return run(KORV_FLASH_PROGRAM, args, env, kRunLimit);
}

struct RunCase {
    const char* what;
    std::vector<std::string> args;
    int status;
};

void expectRussianRuns(const std::vector<RunCase>& cases, const std::vector<std::string>& env = {})
{
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Ran ran = flash(c.args, env);
        EXPECT_EQ(ran.status, c.status) << ran.err;
        expectRussian(c.what, ran.out + ran.err);
    }
}

// The check itself finds English, and lets pass what may stay.
TEST(RussianOutput, TheCheckFindsEnglishAndKeepsWhatMayStay)
{
    EXPECT_EQ(englishLines("порт COM1: identifying\n").size(), 1u) << "one word alone is found too";
    EXPECT_EQ(englishLines("COM1: updated: KORVANTEMIS KV-12 8.6, 130048 байт за 0.0 с (hex)\n").size(), 0u);
    EXPECT_EQ(englishLines("COM1  not identified\n").size(), 1u);
    EXPECT_EQ(englishLines("\x1b[2A\rCOM1  запись\x1b[K\n\rCOM2  transfer failed\x1b[K\n").size(), 1u);
    EXPECT_EQ(englishLines("ошибка: cannot open the image file /tmp/x: нет файла\n").size(), 1u);
    EXPECT_EQ(englishLines("выполните sudo modprobe ch341, затем --list --json /dev/ttyUSB0\n").size(), 0u);
    EXPECT_EQ(englishLines("устройство: KORVANTEMIS KV-12 8.6; 1a86:7523 USB Serial\n").size(), 0u);
    EXPECT_EQ(englishLines("файл: No such file or directory\n").size(), 1u);
}

TEST(RussianOutput, HelpAndEveryUsageError)
{
    expectRussianRuns({
        {"--help", {"--help"}, 0},
        {"no port", {}, 2},
        {"an unknown option", {"--bogus"}, 2},
        {"a value to an option without one", {"--json=1", "COM1"}, 2},
        {"an option without its file", {"COM1", "--image"}, 2},
        {"an option twice", {"COM1", "--log", "a", "--log", "b"}, 2},
        {"--sysroot without its directory", {"--list", "--sysroot"}, 2},
        {"--sysroot twice", {"--list", "--sysroot", "/", "--sysroot", "/"}, 2},
        {"--sysroot without --list", {"COM1", "--sysroot", "/"}, 2},
        {"--device without its path", {"--device"}, 2},
        {"a bad timeout", {"COM1", "--timeout", "0"}, 2},
        {"not a port name", {"PORT1"}, 2},
        {"--list with a port", {"--list", "COM1"}, 2},
        {"--watch with a device path", {"--watch", "/dev/ttyUSB0"}, 2},
    });
}

TEST(RussianOutput, ImageFilesThatCannotBeUsed)
{
    const TempDir dir;
    const std::string shortFile = dir.file("short.bin", std::string(100, '\xff'));
    const std::string longFile = dir.file("long.bin", std::string(200000, '\xff'));
    expectRussianRuns({
        {"a missing image file", {"--image", dir.path() + "/missing.bin", "COM1"}, 2},
        {"a short image file", {"--image", shortFile, "COM1"}, 2},
        {"a long image file", {"--image", longFile, "COM1"}, 2},
        {"a directory for an image", {"--image", dir.path(), "COM1"}, 2},
    });
}

TEST(RussianOutput, PortsAndFilesThatCannotBeOpened)
{
    const TempDir ports;
    Pty held;
    ASSERT_TRUE(held.isOpen());
    ports.link("COM2", held.slavePath());
    ASSERT_TRUE(held.lockSlave());
    ports.file("COM3", "not a device");
    const std::vector<std::string> env{"KORVANTEMIS_PORT_MAP=" + ports.path()};
    std::vector<RunCase> cases = {
        {"no such port", {"COM9"}, 3},
        {"no such device path", {"--device", "/dev/ttyKORV9"}, 3},
        {"not a serial device", {"COM3"}, 3},
        {"a device that is not a terminal", {"--device", "/dev/null"}, 3},
        {"a port held by another program", {"COM2"}, 3},
        {"a trace file in no directory", {"--trace", ports.path() + "/none/wire.trace", "COM9"}, 2},
        {"a log file in no directory", {"--log", ports.path() + "/none/result.log", "COM9"}, 2},
    };
    expectRussianRuns(cases, env);

    // A device file no one may open. The superuser opens any, so as the
    // superuser the program runs as nobody, where setpriv can make it so.
    Pty closed;
    ASSERT_TRUE(closed.isOpen());
    ports.link("COM4", closed.slavePath());
    ASSERT_EQ(::chmod(closed.slavePath().c_str(), 0), 0);
    ASSERT_EQ(::chmod(ports.path().c_str(), 0755), 0);
    std::string program = KORV_FLASH_PROGRAM;
    std::vector<std::string> args{"COM4"};
    if (::geteuid() == 0) {
        if (!std::filesystem::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "no setpriv to open a port as another user than the superuser";
        program = "/usr/bin/setpriv";
        args = {"--reuid=65534", "--regid=65534", "--clear-groups", KORV_FLASH_PROGRAM, "COM4"};
    }
    std::vector<std::string> russianEnv = env;
    russianEnv.insert(russianEnv.end(), kRussian.begin(), kRussian.end());
    const Ran denied = run(program, args, russianEnv, kRunLimit);
    EXPECT_EQ(denied.status, 3) << denied.err;
    EXPECT_TRUE(contains(denied.err, "нет прав")) << denied.err;
    expectRussian("permission denied", denied.out + denied.err);
}

// Standard output that takes nothing: the message that says so, on standard error.
TEST(RussianOutput, StandardOutputThatCannotBeWritten)
{
    const RunCase cases[] = {
        {"help into a full device", {"--help", ">/dev/full"}, 6},
        {"a listing into a full device", {"--list", ">/dev/full"}, 6},
        {"a failure's JSON into a closed output", {"--json", "COM9", ">&-"}, 3},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The shell sends the program's output where the case's last argument says.
        std::string command = "exec \"$0\"";
        for (std::size_t i = 0; i + 1 < c.args.size(); ++i)
            command += " " + c.args[i];
        command += " " + c.args.back();
        std::vector<std::string> env = kRussian;
        env.push_back("KORVANTEMIS_PORT_MAP=/nonexistent");
        const Ran ran = run("/bin/sh", {"-c", command, KORV_FLASH_PROGRAM}, env, kRunLimit);
        EXPECT_EQ(ran.status, c.status) << ran.err;
        EXPECT_TRUE(contains(ran.err, "не удаётся записать")) << ran.err;
        expectRussian(c.what, ran.err);
    }
}

TEST(RussianOutput, DevicesThatFail)
{
    struct DeviceCase {
        const char* what;
        std::vector<std::string> emulatorOptions;
        int status;
    };
    const DeviceCase cases[] = {
        {"no identity", {"--no-identity"}, 4},
        {"a wrong CRC", {"--wrong-crc-at", "3"}, 1},
        {"silence", {"--silent-at", "3"}, 1},
        {"a hang-up", {"--hangup-at", "3"}, 1},
    };
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.what);
        EmulatorProcess emulator(c.emulatorOptions);
        ASSERT_TRUE(emulator.ready());
        const Ran ran = flash({"--timeout", "1", "COM1"}, {"KORVANTEMIS_PORT_MAP=" + emulator.portMap()});
        EXPECT_EQ(ran.status, c.status) << ran.err;
        expectRussian(c.what, ran.out + ran.err);
    }
}

// The board of several ports, as a terminal shows it: every state it drew.
// One device never identifies, so that the board shows a port identifying
// while the other writes.
TEST(RussianOutput, TheBoardOfSeveralPortsOnATerminal)
{
    const TempDir ports;
    EmulatorProcess writes({"--block-delay", "2"}, EmulatorProcess::Place{{}, ports.path(), 1});
    EmulatorProcess silent({"--no-identity"}, EmulatorProcess::Place{{}, ports.path(), 2});
    ASSERT_TRUE(writes.ready() && silent.ready());
    std::vector<std::string> env = kRussian;
    env.push_back("KORVANTEMIS_PORT_MAP=" + ports.path());
    TerminalProcess flash(KORV_FLASH_PROGRAM, {"--timeout", "2", "COM1", "COM2"}, env);
    ASSERT_TRUE(flash.started());
    const std::optional<int> status = flash.wait(kRunLimit);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 4);
    const std::string shown = flash.shown();
    // Writing shows as the word only until the first block's reply, which
    // may come before the next redraw: the bar with its percent stands for it.
    for (const char* state : {"опознание", "%  ", "обновлено", "не опознано"})
        EXPECT_TRUE(contains(shown, state)) << state << " not shown in\n" << withoutEscapes(shown);
    expectRussian("the board", shown);
}

TEST(RussianOutput, TheWatchsStatusLines)
{
    const TempDir dir;
    const std::string ports = dir.dir("ports");
    const std::string log = dir.path() + "/result.log";
    EmulatorProcess device({}, "own");
    ASSERT_TRUE(device.ready());
    std::vector<std::string> env = kRussian;
    env.push_back("KORVANTEMIS_PORT_MAP=" + ports);
    Process watch(KORV_FLASH_PROGRAM, {"--watch", "--log", log}, env);
    ASSERT_TRUE(watch.readUntil([&] { return contains(watch.out(), "ожидание"); }, kRunLimit)) << watch.out();
    std::filesystem::create_symlink(std::filesystem::read_symlink(device.portMap() + "/COM1"), ports + "/COM1");
    // The log has the watch's lines, the port's result among them.
    ASSERT_TRUE(waitFor([&] { return contains(readWholeFile(log), "COM1 ("); }, kRunLimit)) << watch.out();
    watch.signal(SIGINT);
    EXPECT_EQ(watch.wait(kRunLimit), 0) << watch.err();
    expectRussian("the watch", watch.out() + watch.err());
}

// A station: its mistakes, a device of another model and one updated, a
// record that cannot be written, the counts at the end; and the learning mode.
TEST(RussianOutput, TheStationsLines)
{
    const TempDir dir;
    const std::string ports = dir.dir("ports");
    const std::string sockets = dir.dir("by-path");
    const std::string socket = "pci-0000:00:14.0-usb-0:1.1:1.0-port0";
    const std::string other = "pci-0000:00:14.0-usb-0:1.2:1.0-port0";
    std::vector<std::string> env{"KORVANTEMIS_PORT_MAP=" + ports, "KORVANTEMIS_BY_PATH=" + sockets};
    const std::string bad = dir.file("bad.station", "station = Линия\nцвет = красный\n[Стенд 1]\nport = COM0\n");
    const std::string learned = dir.path() + "/новая.station";
    expectRussianRuns(
        {
            {"a station file with mistakes", {"--station", bad}, 2},
            {"--station with a port", {"--station", bad, "COM1"}, 2},
        },
        env);

    EmulatorProcess kind({"--name", "KV-99"}, "own");
    EmulatorProcess device({}, "own");
    ASSERT_TRUE(kind.ready() && device.ready());
    const std::string file = dir.file("line.station",
                                      "station = Линия\nmodels = KV-12\nrecords = records\n\n[Стенд 1]\nsocket = "
                                          + socket + "\n\n[Стенд 2]\nsocket = " + other + "\n");
    env.insert(env.end(), kRussian.begin(), kRussian.end());
    Process station(KORV_FLASH_PROGRAM, {"--station", file}, env);
    ASSERT_TRUE(station.readUntil([&] { return contains(station.out(), "Ctrl-C"); }, kRunLimit)) << station.out();
    std::filesystem::create_symlink(std::filesystem::read_symlink(kind.portMap() + "/COM1"), sockets + "/" + socket);
    ASSERT_TRUE(station.readUntil([&] { return contains(station.out(), "wrong-device"); }, kRunLimit)) << station.out();
    std::filesystem::remove_all(dir.path() + "/records");
    std::filesystem::create_symlink(std::filesystem::read_symlink(device.portMap() + "/COM1"), sockets + "/" + other);
    ASSERT_TRUE(station.readUntil([&] { return contains(station.out(), "Стенд 2: "); }, kRunLimit)) << station.out();
    station.signal(SIGINT);
    EXPECT_EQ(station.wait(kRunLimit), 8) << station.err();
    expectRussian("the station", station.out() + station.err());

    Process learn(KORV_FLASH_PROGRAM, {"--learn", learned}, env);
    ASSERT_TRUE(learn.readUntil([&] { return contains(learn.out(), "Ctrl-C"); }, kRunLimit)) << learn.out();
    std::filesystem::create_symlink(sockets + "/" + socket, ports + "/COM33");
    ASSERT_TRUE(learn.readUntil([&] { return contains(learn.out(), "Стенд 1"); }, kRunLimit)) << learn.out();
    learn.signal(SIGINT);
    EXPECT_EQ(learn.wait(kRunLimit), 0) << learn.err();
    expectRussian("learning", learn.out() + learn.err());
    // The keys are the file's own words, in every language, and so are the
    // examples of settings in its comments.
    static const std::regex example(R"((^|\n)\s*#\s*(image|models|records|shared) = [^\n]*)");
    static const std::regex key(R"((^|\n)(\s*#?\s*)(station|socket|port|device) =)");
    const std::string text = std::regex_replace(readWholeFile(learned), example, "$1");
    expectRussian("the new station file", std::regex_replace(text, key, "$1$2="));
}

// The listing of a machine with an adapter whose driver is missing, one held
// by a braille daemon and a port held by ModemManager.
TEST(RussianOutput, TheListingWithAdapterProblems)
{
    const FakeMachine machine;
    const auto device = [](const char* vendor, const char* product, const char* name, const char* devnum) {
        return Attributes{{"idVendor", std::string(vendor) + "\n"},
                          {"idProduct", std::string(product) + "\n"},
                          {"product", std::string(name) + "\n"},
                          {"busnum", "1\n"},
                          {"devnum", std::string(devnum) + "\n"}};
    };
    machine.usbDevice("1-2", device("1a86", "7523", "USB Serial", "3"));
    machine.usbInterface("1-2:1.0", "ff", "01", "");
    machine.usbDevice("1-3", device("10c4", "ea60", "CP2102 USB to UART Bridge Controller", "5"));
    machine.usbInterface("1-3:1.0", "ff", "00", "usbfs");
    machine.process(812, "brltty", {"/dev/null", "/dev/bus/usb/001/005"});
    machine.usbDevice("1-4", device("2341", "0043", "Arduino Uno", "6"));
    machine.usbInterface("1-4:1.0", "02", "02", "cdc_acm");
    machine.acmTty("1-4:1.0", "ttyACM0");
    ASSERT_EQ(::chmod(machine.path("dev/ttyACM0").c_str(), 0666), 0);
    machine.process(640, "ModemManager", {"/dev/ttyACM0"});
    // A port of a group the user is not in, when this test may give a file away.
    machine.usbDevice("1-5", device("0403", "6001", "FT232R USB UART", "7"));
    machine.usbInterface("1-5:1.0", "ff", "ff", "ftdi_sio");
    machine.usbSerialTty("1-5:1.0", "ttyUSB3");
    const gid_t strangers = 54321;
    const bool givenAway = ::getegid() != strangers && ::chown(machine.path("dev/ttyUSB3").c_str(), 0, strangers) == 0;
    ASSERT_EQ(::chmod(machine.path("dev/ttyUSB3").c_str(), 0660), 0);
    machine.file("etc/group", "root:x:0:\ndialout:x:" + std::to_string(strangers) + ":\n");
    const Ran ran = flash({"--list", "--sysroot", machine.root().file("")});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(contains(ran.out, "sudo modprobe ch341")) << ran.out;
    if (givenAway)
        EXPECT_TRUE(contains(ran.out, "sudo usermod -aG dialout")) << ran.out;
    expectRussian("the listing", ran.out + ran.err);
}

}  // namespace
}  // namespace korv::test
