// korvantemis-flash on a production line, as its user runs it: several
// devices at once, devices as they are plugged in, and an image from a file.
// Each device is an emulator program on one shared port map.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <poll.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "EmulatorProcess.h"
#include "image/ImageStore.h"
#include "support/Process.h"
#include "support/Pty.h"
#include "update/Protocol.h"

namespace korv {
namespace {

using namespace std::chrono_literals;
using Emulator = test::EmulatorProcess;

// Generous: these bound waits, they measure nothing.
constexpr auto kRunLimit = 120s;
constexpr std::size_t kImageSize = protocol::kImageBytes;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string sha256Of(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

std::string embeddedImage()
{
    ImageStore image = ImageStore::loadEmbedded();
    return {image.bytes().begin(), image.bytes().end()};
}

QJsonObject json(const std::string& line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    return document.object();
}

std::string field(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString().toStdString();
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> all;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        all.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return all;
}

// The JSON lines of a run, by port; the summary line under "".
std::map<std::string, QJsonObject> jsonByPort(const std::string& out)
{
    std::map<std::string, QJsonObject> byPort;
    for (const std::string& line : lines(out)) {
        const QJsonObject object = json(line);
        byPort[object.value("summary").toBool() ? std::string() : field(object, "port")] = object;
    }
    return byPort;
}

// Emulators on one port map, COM1 upwards, each with its own options.
class Line {
public:
    Emulator& plug(int port, std::vector<std::string> options = {})
    {
        auto& emulator = emulators_[port];
        emulator.reset();  // a port plugged again is a new device
        emulator = std::make_unique<Emulator>(std::move(options), Emulator::Place{{}, ports_.path(), port});
        EXPECT_TRUE(emulator->ready()) << "COM" << port;
        return *emulator;
    }
    Emulator& at(int port) { return *emulators_.at(port); }
    std::vector<std::string> env() const { return {"KORVANTEMIS_PORT_MAP=" + ports_.path()}; }
    const std::string& portMap() const { return ports_.path(); }

private:
    test::TempDir ports_;
    std::map<int, std::unique_ptr<Emulator>> emulators_;
};

test::Ran flash(const Line& line, const std::vector<std::string>& args)
{
    return test::run(KORV_FLASH_PROGRAM, args, line.env(), kRunLimit);
}

TEST(ProductionLine, SeveralPortsAreUpdatedAtOnceEachWithTheWholeImage)
{
    Line line;
    for (int port = 1; port <= 4; ++port)
        line.plug(port, {"--name", "KV-" + std::to_string(port)});
    const test::Ran ran = flash(line, {"--json", "COM1", "COM2", "COM3", "COM4"});
    ASSERT_EQ(ran.status, 0) << ran.err;

    const std::string sha = sha256Of(embeddedImage());
    const auto byPort = jsonByPort(ran.out);
    ASSERT_EQ(byPort.size(), 5U) << ran.out;
    for (int port = 1; port <= 4; ++port) {
        const std::string name = "COM" + std::to_string(port);
        ASSERT_TRUE(byPort.contains(name)) << ran.out;
        EXPECT_EQ(field(byPort.at(name), "result"), "updated");
        EXPECT_EQ(field(byPort.at(name), "device"), "KV-" + std::to_string(port));
        EXPECT_EQ(field(byPort.at(name), "image_sha256"), sha);
        const std::string report = line.at(port).stop();
        EXPECT_TRUE(contains(report, "\"sha256\":\"" + sha + "\"")) << name << ": " << report;
        EXPECT_TRUE(contains(report, "\"pusk\":true")) << name << ": " << report;
    }
    const QJsonObject& summary = byPort.at("");
    EXPECT_EQ(summary.value("ports").toInt(), 4);
    EXPECT_EQ(summary.value("updated").toInt(), 4);
    EXPECT_EQ(summary.value("failed").toInt(), 0);
    EXPECT_EQ(summary.value("status").toInt(), 0);
    // The summary comes last.
    EXPECT_TRUE(json(lines(ran.out).back()).value("summary").toBool()) << ran.out;
}

TEST(ProductionLine, FailingDevicesDoNotDisturbTheOthers)
{
    Line line;
    line.plug(1);
    line.plug(2, {"--wrong-crc-at", "40"});
    line.plug(3, {"--hangup-at", "100"});
    line.plug(4);
    const test::Ran ran = flash(line, {"COM1", "COM2", "COM3", "COM4"});
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;

    const std::vector<std::string> out = lines(ran.out);
    const auto resultOf = [&](const std::string& port) {
        const auto found
            = std::find_if(out.begin(), out.end(), [&](const std::string& l) { return l.starts_with(port + " ("); });
        return found == out.end() ? std::string() : *found;
    };
    EXPECT_TRUE(contains(resultOf("COM1"), ": updated: KORVANTEMIS KV-12 8.6, 130048 bytes in ")) << ran.out;
    EXPECT_TRUE(contains(resultOf("COM2"), ": transfer-failed: the device answered block 41 of 508")) << ran.out;
    EXPECT_TRUE(contains(resultOf("COM3"), ": transfer-failed: ")) << ran.out;
    EXPECT_TRUE(contains(resultOf("COM4"), ": updated: ")) << ran.out;
    EXPECT_EQ(out.back(), "2 updated, 2 failed of 4 ports") << ran.out;

    const std::string sha = sha256Of(embeddedImage());
    for (const int port : {1, 4}) {
        const std::string report = line.at(port).stop();
        EXPECT_TRUE(contains(report, "\"sha256\":\"" + sha + "\"")) << report;
        EXPECT_TRUE(contains(report, "\"pusk\":true")) << report;
    }
    EXPECT_TRUE(contains(line.at(2).stop(), "\"pusk\":false"));
}

TEST(ProductionLine, AnImageFileIsWrittenAsItIsAndAWrongSizeOpensNothing)
{
    Line line;
    line.plug(1);
    test::TempDir files;
    std::mt19937 random(20261211);
    std::string image(kImageSize, '\0');
    for (char& byte : image)
        byte = static_cast<char>(random());
    const std::string imageFile = files.file("batch-7.bin", image);

    const test::Ran ran = flash(line, {"--image", imageFile, "COM1"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(
        contains(ran.out, "Image: the image file " + imageFile + ", 130048 bytes, SHA-256 " + sha256Of(image) + "\n"))
        << ran.out;
    EXPECT_TRUE(contains(line.at(1).stop(), "\"sha256\":\"" + sha256Of(image) + "\"")) << ran.out;

    line.plug(1);
    for (const std::size_t size : {kImageSize - 1, kImageSize + protocol::kBlockBytes}) {
        const std::string wrong = files.file("wrong.bin", std::string(size, 'x'));
        const test::Ran refused = flash(line, {"--image", wrong, "COM1"});
        EXPECT_EQ(refused.status, 2) << refused.err;
        EXPECT_TRUE(contains(refused.err, "must be exactly 130048 bytes")) << refused.err;
        EXPECT_FALSE(contains(refused.out, "Port ")) << refused.out;
    }
    // The device heard nothing: not even asked who it is.
    EXPECT_TRUE(contains(line.at(1).stop(), "\"identified\":false"));
}

// Ctrl-C while several devices are being written stops them all: every port
// is closed (each opens again at once) and no device was told to start.
TEST(ProductionLine, InterruptStopsEveryTransferAndStartsNone)
{
    Line line;
    for (int port = 1; port <= 3; ++port)
        line.plug(port, {"--pace"});
    test::Process run(KORV_FLASH_PROGRAM, {"COM1", "COM2", "COM3"}, line.env());
    // Paced, an update takes 34 s; each device is written from its identity on.
    ASSERT_TRUE(run.readUntil(
        [&] {
            for (int port = 1; port <= 3; ++port)
                if (!contains(run.err(), "/COM" + std::to_string(port) + "): device: "))
                    return false;
            return true;
        },
        kRunLimit))
        << run.err();
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(kRunLimit), 130) << run.err();
    for (int port = 1; port <= 3; ++port)
        EXPECT_TRUE(contains(run.out(),
                             "COM" + std::to_string(port) + " (" + line.portMap() + "/COM" + std::to_string(port)
                                 + "): interrupted: "))
            << run.out();
    EXPECT_TRUE(contains(run.out(), "0 updated, 3 failed of 3 ports")) << run.out();

    for (int port = 1; port <= 3; ++port) {
        const test::Ran again = flash(line, {"--identify", "--timeout", "0.5", "COM" + std::to_string(port)});
        EXPECT_NE(again.status, 3) << again.err;
        EXPECT_FALSE(contains(line.at(port).stop(), "\"pusk\":true"));
    }
}

// A watch updates each device as its port appears, also two at once, and a
// port that goes away and comes back as a new device, each exactly once.
TEST(ProductionLine, WatchUpdatesEachDeviceAsItIsPluggedIn)
{
    Line line;
    test::TempDir files;
    const std::string log = files.path() + "/line.log";
    test::Process watch(KORV_FLASH_PROGRAM, {"--watch", "--json", "--log", log}, line.env());
    std::size_t seen = 0;  // result lines read so far
    const auto nextResults = [&](std::size_t count) {
        std::vector<QJsonObject> results;
        while (results.size() < count) {
            const auto text = watch.readLine(kRunLimit);
            if (!text)
                break;
            results.push_back(json(*text));
            ++seen;
        }
        return results;
    };

    // A port is new once the watch has begun (one there before is left alone).
    ASSERT_TRUE(watch.readUntil([&] { return contains(watch.err(), "watching for new ports"); }, kRunLimit))
        << watch.err();
    line.plug(1, {"--once"});
    auto results = nextResults(1);
    ASSERT_EQ(results.size(), 1U) << watch.err();
    EXPECT_EQ(field(results[0], "port"), "COM1");
    EXPECT_EQ(field(results[0], "result"), "updated");
    EXPECT_FALSE(field(results[0], "time").empty());

    line.plug(2);
    line.plug(3);
    results = nextResults(2);
    ASSERT_EQ(results.size(), 2U) << watch.err();
    std::vector<std::string> ports{field(results[0], "port"), field(results[1], "port")};
    std::sort(ports.begin(), ports.end());
    EXPECT_EQ(ports, (std::vector<std::string>{"COM2", "COM3"}));

    // COM1's emulator ended after its update, taking its port away; plugged again, it is a new device.
    line.plug(1);
    results = nextResults(1);
    ASSERT_EQ(results.size(), 1U) << watch.err();
    EXPECT_EQ(field(results[0], "port"), "COM1");
    EXPECT_EQ(field(results[0], "result"), "updated");

    // Nothing is updated twice while the ports stay: a time in which nothing may happen.
    std::this_thread::sleep_for(1s);
    watch.signal(SIGINT);
    EXPECT_EQ(watch.wait(kRunLimit), 0) << watch.err();
    const std::vector<std::string> out = lines(watch.out());
    ASSERT_EQ(out.size(), 5U) << watch.out();
    const QJsonObject summary = json(out.back());
    EXPECT_TRUE(summary.value("summary").toBool());
    EXPECT_EQ(summary.value("updated").toInt(), 4);
    EXPECT_EQ(summary.value("failed").toInt(), 0);
    for (const int port : {1, 2, 3})
        EXPECT_TRUE(contains(line.at(port).report(), "\"pusk\":true")) << port;
    // The log holds the same lines.
    EXPECT_EQ(test::readWholeFile(log), watch.out());
}

// Waits until the file watched by notes (an inotify descriptor) is closed.
bool closedWithin(int notes, std::chrono::milliseconds limit)
{
    pollfd ready{notes, POLLIN, 0};
    return ::poll(&ready, 1, static_cast<int>(limit.count())) > 0;
}

// A new port that cannot be opened yet, held by another program for a moment
// after it appears, is tried again and then updated.
TEST(ProductionLine, WatchRetriesANewPortHeldForAMomentAndUpdatesIt)
{
    Line line;
    // The device is published in a port map of its own; the line gets it later.
    Emulator device({}, "own");
    ASSERT_TRUE(device.ready());
    const std::string terminal = std::filesystem::read_symlink(device.portMap() + "/COM1").string();
    const int held = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0) << terminal;
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);  // as another program holds a port
    const int notes = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(notes, 0);
    ASSERT_GE(inotify_add_watch(notes, terminal.c_str(), IN_CLOSE), 0);

    test::Process watch(KORV_FLASH_PROGRAM, {"--watch", "--json"}, line.env());
    ASSERT_TRUE(watch.readUntil([&] { return contains(watch.err(), "watching for new ports"); }, kRunLimit))
        << watch.err();
    const std::string com7 = line.portMap() + "/COM7";
    ASSERT_EQ(::symlink(terminal.c_str(), com7.c_str()), 0);
    // Let go once the watch has opened the port and been refused.
    const bool refused = closedWithin(notes, kRunLimit);
    ::close(held);
    ::close(notes);
    ASSERT_TRUE(refused) << watch.err();

    const auto text = watch.readLine(kRunLimit);
    ASSERT_TRUE(text) << watch.err();
    const QJsonObject result = json(*text);
    EXPECT_EQ(field(result, "port"), "COM7");
    EXPECT_EQ(field(result, "result"), "updated") << *text;
    watch.signal(SIGINT);
    EXPECT_EQ(watch.wait(kRunLimit), 0) << watch.err();
    ::unlink(com7.c_str());
    EXPECT_TRUE(contains(device.stop(), "\"pusk\":true"));
}

// A watch of named ports updates only those: one there at the start at once,
// one when it appears, and none of the others.
TEST(ProductionLine, WatchingNamedPortsLeavesTheOthersAlone)
{
    Line line;
    line.plug(1);
    line.plug(2);
    test::Process watch(KORV_FLASH_PROGRAM, {"--watch", "--json", "COM2", "COM3"}, line.env());
    const auto next = [&] {
        const auto text = watch.readLine(kRunLimit);
        return text ? json(*text) : QJsonObject();
    };
    EXPECT_EQ(field(next(), "port"), "COM2");
    line.plug(4);
    line.plug(3);
    const QJsonObject third = next();
    EXPECT_EQ(field(third, "port"), "COM3");
    EXPECT_EQ(field(third, "result"), "updated");
    watch.signal(SIGINT);
    EXPECT_EQ(watch.wait(kRunLimit), 0) << watch.err();
    const QJsonObject summary = json(lines(watch.out()).back());
    EXPECT_EQ(summary.value("updated").toInt(), 2) << watch.out();
    for (const int port : {1, 4})
        EXPECT_TRUE(contains(line.at(port).stop(), "\"identified\":false")) << port;
}

}  // namespace
}  // namespace korv
