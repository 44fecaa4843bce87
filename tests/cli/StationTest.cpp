// korvantemis-flash --station as a production line runs it. Each adapter is
// an emulator; the sockets are links named as udev names a machine's
// /dev/serial/by-path, in a directory the program is pointed at, so that an
// adapter moved to another socket is a link removed and made under another
// name, as the system does it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <QCryptographicHash>
#include <QJsonArray>

#include "EmulatorProcess.h"
#include "FlashRunSupport.h"
#include "image/Sha256.h"
#include "support/FileOpens.h"
#include "support/HeldPort.h"
#include "support/Process.h"
#include "support/Pty.h"
#include "support/StationBench.h"
#include "update/Protocol.h"

namespace korv {
namespace {

using namespace test;
using Emulator = EmulatorProcess;

const std::vector<std::string>& kSockets = kStationSockets;
const std::string kUuid4 = "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";
const std::string kUuid8 = "[0-9a-f]{8}-[0-9a-f]{4}-8[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";

// Every JSON record in a folder's records files.
std::vector<QJsonObject> jsonRecordsIn(const std::string& folder)
{
    std::vector<QJsonObject> objects;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".jsonl") {
            for (const std::string& line : linesOf(readWholeFile(entry.path().string())))
                objects.push_back(parsedJson(line));
        }
    }
    return objects;
}

// A line's station, run by the flasher.
class Station : public ::testing::Test, protected StationBench {
protected:
    static bool started(Process& run)
    {
        return run.readUntil([&] { return contains(run.err(), "Ctrl-C"); }, kRunLimit);
    }

    static QJsonObject nextResult(Process& run)
    {
        const auto line = run.readLine(kRunLimit);
        return line ? parsedJson(*line) : QJsonObject();
    }

    std::vector<QJsonObject> jsonRecords() const
    {
        std::vector<QJsonObject> objects;
        for (const std::string& line : recordLines())
            objects.push_back(parsedJson(line));
        return objects;
    }
};

TEST_F(Station, EachRecordNamesTheSlotWhoseSocketTheAdapterIsIn)
{
    Emulator first({"--name", "KV-12", "--firmware-version", "8.5"}, "own");
    Emulator second({"--name", "KV-12", "--firmware-version", "8.4"}, "own");
    ASSERT_TRUE(first.ready() && second.ready());
    Process run(KORV_FLASH_PROGRAM, {"--station", stationFile(), "--json"}, environment());
    ASSERT_TRUE(started(run)) << run.err();

    // Plugged into sockets 1 and 3, then moved to 4 and 2.
    plug(first, 0);
    plug(second, 2);
    std::map<std::string, std::string> seen;
    for (int i = 0; i < 2; ++i) {
        const QJsonObject result = nextResult(run);
        EXPECT_EQ(field(result, "result"), "updated") << run.err();
        seen[field(result, "slot")] = field(result, "version");
    }
    unplug(0);
    unplug(2);
    plug(first, 3);
    plug(second, 1);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject result = nextResult(run);
        EXPECT_EQ(field(result, "result"), "updated") << run.err();
        seen[field(result, "slot")] = field(result, "version");
    }
    EXPECT_EQ(seen,
              (std::map<std::string, std::string>{
                  {"Стенд 1", "8.5"}, {"Стенд 3", "8.4"}, {"Стенд 4", "8.5"}, {"Стенд 2", "8.4"}}));
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(kRunLimit), 0) << run.err();

    // The records say the same, each with its socket, and the counts end the run.
    std::map<std::string, std::string> recorded;
    for (const QJsonObject& record : jsonRecords()) {
        EXPECT_EQ(field(record, "station"), "Линия 2");
        EXPECT_EQ(field(record, "result"), "updated");
        EXPECT_EQ(field(record, "model"), "KV-12");
        EXPECT_EQ(record.value("blocks").toInt(), 508);
        EXPECT_EQ(field(record, "image"), "built-in");
        EXPECT_EQ(field(record, "image_sha256").size(), 64U);
        recorded[field(record, "slot")] = field(record, "socket") + " " + field(record, "version");
    }
    EXPECT_EQ(recorded,
              (std::map<std::string, std::string>{{"Стенд 1", kSockets[0] + " 8.5"},
                                                  {"Стенд 2", kSockets[1] + " 8.4"},
                                                  {"Стенд 3", kSockets[2] + " 8.4"},
                                                  {"Стенд 4", kSockets[3] + " 8.5"}}));
    const std::vector<std::string> csv = recordFiles(".csv");
    ASSERT_EQ(csv.size(), 1U);
    const std::vector<std::string> rows = linesOf(readWholeFile(csv.front()));
    ASSERT_EQ(rows.size(), 5U);
    EXPECT_TRUE(rows[0].starts_with("\xEF\xBB\xBFtime;station;slot;")) << rows[0];
    EXPECT_TRUE(contains(run.out(), "\"updated_today\":4")) << run.out();
}

// A station file written before station_id is given one at the start,
// once; each record carries it, and each attempt an id of its own, the
// same in the JSON line and the CSV row.
TEST_F(Station, RecordsCarryTheStationsIdAndEachAttemptsOwn)
{
    Emulator adapter({"--name", "KV-12"}, "own");
    ASSERT_TRUE(adapter.ready());
    const std::string file = stationFile();
    const std::string before = readWholeFile(file);
    Process run(KORV_FLASH_PROGRAM, {"--station", file, "--json"}, environment());
    ASSERT_TRUE(started(run)) << run.err();
    const std::string text = readWholeFile(file);
    ASSERT_TRUE(text.starts_with(before)) << text;
    std::smatch id;
    const std::string appended = text.substr(before.size());
    ASSERT_TRUE(std::regex_match(appended, id, std::regex("\n(?:# [^\n]+\n)+station_id = (" + kUuid4 + ")\n")))
        << appended;
    for (const int socket : {0, 1}) {
        plug(adapter, socket);
        EXPECT_EQ(field(nextResult(run), "result"), "updated") << run.err();
        unplug(socket);
    }
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(kRunLimit), 0) << run.err();

    const std::vector<QJsonObject> records = jsonRecords();
    ASSERT_EQ(records.size(), 2U);
    const std::vector<std::string> csv = recordFiles(".csv");
    ASSERT_EQ(csv.size(), 1U);
    const std::vector<std::string> rows = linesOf(readWholeFile(csv.front()));
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_TRUE(rows[0].ends_with(";work_order;attempt_id;station_id\r")) << rows[0];
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(field(records[i], "station_id"), id[1].str());
        const std::string attempt = field(records[i], "attempt_id");
        EXPECT_TRUE(std::regex_match(attempt, std::regex(kUuid4))) << attempt;
        // The ids are the row's last two fields.
        EXPECT_TRUE(rows[i + 1].ends_with(";" + attempt + ";" + id[1].str() + "\r")) << rows[i + 1];
    }
    EXPECT_NE(field(records[0], "attempt_id"), field(records[1], "attempt_id"));

    // Started again, the station keeps the id it was given.
    Process again(KORV_FLASH_PROGRAM, {"--station", file, "--json"}, environment());
    ASSERT_TRUE(started(again)) << again.err();
    again.signal(SIGINT);
    EXPECT_EQ(again.wait(kRunLimit), 0) << again.err();
    EXPECT_EQ(readWholeFile(file), text);
}

// A station file the user may only read cannot be given an id: the station
// says so, and goes by the one derived from the computer and the file, the
// same on each start.
TEST_F(Station, AFileThatCannotTakeAnIdIsToldWithTheIdTheStationGoesBy)
{
    const std::string file = stationFile();
    const std::string before = readWholeFile(file);
    for (const std::string& path : {dir.path(), ports, sockets})
        ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    std::filesystem::create_directory(records);
    ASSERT_EQ(::chmod(records.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    std::string ids[2];
    for (std::string& said : ids) {
        // As nobody, wholly: a program whose real user is not its effective
        // one cannot be traced, and LeakSanitizer traces the program.
        std::string program = KORV_FLASH_PROGRAM;
        std::vector<std::string> args{"--station", file, "--json"};
        if (::geteuid() == 0) {
            args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", "--", program});
            program = "/usr/bin/setpriv";
        }
        Process run(program, args, environment());
        ASSERT_TRUE(started(run)) << run.err();
        run.signal(SIGINT);
        EXPECT_EQ(run.wait(kRunLimit), 0) << run.err();
        std::smatch id;
        ASSERT_TRUE(
            std::regex_search(run.err(), id, std::regex("line\\.station has no station_id[^\n]*(" + kUuid8 + ")")))
            << run.err();
        said = id[1].str();
        EXPECT_TRUE(contains(run.err(), "station_id = " + said)) << run.err();
    }
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(readWholeFile(file), before);
}

// A device of another model is identified, recorded and left unwritten.
TEST_F(Station, AModelTheStationDoesNotTakeIsNotWritten)
{
    Emulator other({"--name", "KV-99"}, "own");
    ASSERT_TRUE(other.ready());
    Process run(KORV_FLASH_PROGRAM, {"--station", stationFile("models = KV-12, KV-14\n"), "--json"}, environment());
    ASSERT_TRUE(started(run)) << run.err();
    plug(other, 1);
    const QJsonObject result = nextResult(run);
    EXPECT_EQ(field(result, "result"), "wrong-device");
    EXPECT_EQ(field(result, "slot"), "Стенд 2");
    EXPECT_TRUE(contains(field(result, "reason"), "KV-99")) << field(result, "reason");
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(kRunLimit), 7) << run.err();
    const std::string report = other.stop();
    EXPECT_TRUE(contains(report, "\"blocks\":0")) << report;
    EXPECT_FALSE(contains(report, "\"pusk\":true")) << report;
    const std::vector<QJsonObject> recorded = jsonRecords();
    ASSERT_EQ(recorded.size(), 1U);
    EXPECT_EQ(field(recorded.front(), "result"), "wrong-device");
    EXPECT_EQ(field(recorded.front(), "model"), "KV-99");
}

// Records that can no longer be written stop the slot, which says why; the
// run does not go on without them.
TEST_F(Station, ASlotWhoseRecordCannotBeWrittenTakesNoMoreDevices)
{
    Emulator first({}, "own");
    Emulator second({}, "own");
    Emulator beside({}, "own");
    ASSERT_TRUE(first.ready() && second.ready() && beside.ready());
    Process run(KORV_FLASH_PROGRAM, {"--station", stationFile(), "--json"}, environment());
    ASSERT_TRUE(started(run)) << run.err();
    std::filesystem::remove_all(records);
    plug(first, 0);
    EXPECT_EQ(field(nextResult(run), "result"), "updated");
    ASSERT_TRUE(run.readUntil([&] { return contains(run.err(), "takes no more devices"); }, kRunLimit)) << run.err();
    // The same slot's next device is left alone, while the slot beside it,
    // plugged at the same moment, still takes its own.
    unplug(0);
    plug(second, 0);
    plug(beside, 1);
    const QJsonObject result = nextResult(run);
    EXPECT_EQ(field(result, "slot"), "Стенд 2");
    EXPECT_EQ(field(result, "result"), "updated");
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(kRunLimit), 8) << run.err();
    EXPECT_FALSE(contains(second.stop(), "\"identified\":true"));
}

// A port of the port map, as udev links it, is found by its socket: each
// slot takes the adapter in its own socket, whatever the port's number.
TEST_F(Station, APortOfTheMapIsFoundByItsSocket)
{
    Emulator first({"--name", "KV-1"}, "own");
    Emulator second({"--name", "KV-2"}, "own");
    ASSERT_TRUE(first.ready() && second.ready());
    // Стенд 1 is the second socket, Стенд 2 the first.
    const std::string file = dir.file("swapped.station",
                                      "station = Линия 2\nrecords = records\n\n[Стенд 1]\nsocket = " + kSockets[1]
                                          + "\n\n[Стенд 2]\nsocket = " + kSockets[0] + "\n");
    Process run(KORV_FLASH_PROGRAM, {"--station", file, "--json"}, {"KORVANTEMIS_PORT_MAP=" + ports});
    ASSERT_TRUE(started(run)) << run.err();
    // The sockets' links lie in a by-path directory the program is not told
    // of: it finds them through the ports' own links.
    plug(first, 0);
    plug(second, 1);
    std::filesystem::create_symlink(sockets + "/" + kSockets[0], ports + "/COM33");
    std::filesystem::create_symlink(sockets + "/" + kSockets[1], ports + "/COM34");
    std::map<std::string, std::string> seen;
    for (int i = 0; i < 2; ++i) {
        const QJsonObject result = nextResult(run);
        seen[field(result, "slot")] = field(result, "port") + " " + field(result, "device");
    }
    EXPECT_EQ(seen, (std::map<std::string, std::string>{{"Стенд 1", "COM34 KV-2"}, {"Стенд 2", "COM33 KV-1"}}));
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(kRunLimit), 0) << run.err();
}

// A mistake in the file is told with its line before any port is opened.
TEST_F(Station, AFileWithAMistakeIsRefusedWithItsLine)
{
    Emulator adapter({}, "own");
    ASSERT_TRUE(adapter.ready());
    plug(adapter, 0);
    const std::string file
        = dir.file("bad.station", "station = Линия 2\ncolour = red\n\n[Стенд 1]\nsocket = " + kSockets[0] + "\n");
    Process run(KORV_FLASH_PROGRAM, {"--station", file}, environment());
    EXPECT_EQ(run.wait(kRunLimit), 2);
    EXPECT_TRUE(contains(run.err(), "bad.station, line 2: ")) << run.err();
    EXPECT_FALSE(contains(adapter.stop(), "\"identified\":true"));
}

// Whatever stops a station from starting is told, with its own exit
// status, before any port is opened: the same refusals as the line window's.
TEST_F(Station, EachRefusalIsToldBeforeAnyPortOpens)
{
    struct Refusal {
        const char* name;
        std::string keys;  // the station's keys before its slot
        int status;
        const char* says;
    };
    dir.file("taken", "a file where the records' folder should be");
    const Refusal refusals[] = {
        {"mistake", "colour = red\n", 2, ".station, line 2: "},
        {"missingImage", "image = нет.bin\n", 2, "нет.bin"},
        {"recordsCannotBeKept", "records = taken/records\n", 8, "the records cannot be kept: "},
        {"badStationId", "station_id = 0f8e3a52\n", 2, ".station, line 2: station_id"},
    };
    Emulator adapter({}, "own");
    ASSERT_TRUE(adapter.ready());
    plug(adapter, 0);
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.name);
        const std::string file
            = dir.file(std::string(c.name) + ".station",
                       "station = Линия 2\n" + c.keys + "\n[Стенд 1]\nsocket = " + kSockets[0] + "\n");
        Process run(KORV_FLASH_PROGRAM, {"--station", file}, environment());
        EXPECT_EQ(run.wait(kRunLimit), c.status) << run.err();
        EXPECT_TRUE(contains(run.err(), c.says)) << run.err();
    }
    EXPECT_FALSE(contains(adapter.stop(), "\"identified\":true"));
}

// An image file of the right size, every byte `fill`; its SHA-256 by
// another implementation than the program's.
std::string imageSha256(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

std::string upperCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A station pinned to one image and given another file does not start: it
// names the file and both checksums, before any port is opened.
TEST_F(Station, APinnedStationRefusesAnotherImageBeforeAnyPortOpens)
{
    const std::string confirmed(protocol::kImageBytes, '\x11');
    const std::string other(protocol::kImageBytes, '\x22');
    dir.file("другой.bin", other);
    Emulator adapter({}, "own");
    ASSERT_TRUE(adapter.ready());
    plug(adapter, 0);
    const std::string file = stationFile("image = другой.bin\nimage_sha256 = " + imageSha256(confirmed) + "\n");
    Process run(KORV_FLASH_PROGRAM, {"--station", file}, environment());
    EXPECT_EQ(run.wait(kRunLimit), 2) << run.err();
    for (const std::string& word : {std::string("другой.bin"), imageSha256(other), imageSha256(confirmed), file})
        EXPECT_TRUE(contains(run.err(), word)) << word << " not in: " << run.err();
    EXPECT_FALSE(contains(adapter.stop(), "\"identified\":true"));
    EXPECT_TRUE(recordFiles(".jsonl").empty());
}

// The same refusal in Russian, the checksums and the file's name as they are.
TEST_F(Station, APinnedStationRefusesAnotherImageInRussian)
{
    const std::string confirmed(protocol::kImageBytes, '\x11');
    const std::string other(protocol::kImageBytes, '\x22');
    dir.file("другой.bin", other);
    const std::string file = stationFile("image = другой.bin\nimage_sha256 = " + imageSha256(confirmed) + "\n");
    std::vector<std::string> russian = environment();
    for (const char* variable : {"LC_ALL=", "LC_MESSAGES=", "LANGUAGE=", "LANG=ru_RU.UTF-8"})
        russian.emplace_back(variable);
    Process run(KORV_FLASH_PROGRAM, {"--station", file}, russian);
    EXPECT_EQ(run.wait(kRunLimit), 2) << run.err();
    for (const std::string& word :
         {std::string("контрольная сумма"), std::string("image_sha256"), imageSha256(other), imageSha256(confirmed)})
        EXPECT_TRUE(contains(run.err(), word)) << word << " not in: " << run.err();
    EXPECT_FALSE(contains(run.err(), "checksum")) << run.err();
}

// The built-in image is refused the same way when the file pins another.
TEST_F(Station, APinnedStationRefusesTheBuiltInImageWhenItPinsAnother)
{
    const std::string confirmed(protocol::kImageBytes, '\x11');
    const std::string file = stationFile("image_sha256 = " + imageSha256(confirmed) + "\n");
    Process run(KORV_FLASH_PROGRAM, {"--station", file}, environment());
    EXPECT_EQ(run.wait(kRunLimit), 2) << run.err();
    EXPECT_TRUE(contains(run.err(), "built-in image")) << run.err();
    EXPECT_TRUE(contains(run.err(), imageSha256(confirmed))) << run.err();
}

// The image it pins, its checksum written in capitals, starts the station
// and is written.
TEST_F(Station, AStationGivenTheImageItPinsWritesIt)
{
    const std::string confirmed(protocol::kImageBytes, '\x11');
    dir.file("v7.bin", confirmed);
    Emulator adapter({}, "own");
    ASSERT_TRUE(adapter.ready());
    Process run(KORV_FLASH_PROGRAM,
                {"--station", stationFile("image = v7.bin\nimage_sha256 = " + upperCase(imageSha256(confirmed)) + "\n"),
                 "--json"},
                environment());
    ASSERT_TRUE(started(run)) << run.err();
    plug(adapter, 0);
    EXPECT_EQ(field(nextResult(run), "result"), "updated") << run.err();
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(kRunLimit), 0) << run.err();
    const std::vector<QJsonObject> records = jsonRecords();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(field(records[0], "image_sha256"), imageSha256(confirmed));
}

// The shared folder goes away and comes back: the line goes on, says so
// once, and the share ends up with every record, once.
TEST_F(Station, RecordsReachTheSharedFolderOnceItIsBack)
{
    const std::string shared = dir.path() + "/share";
    Emulator first({}, "own");
    Emulator second({}, "own");
    ASSERT_TRUE(first.ready() && second.ready());
    std::filesystem::create_directory(shared);
    Process run(KORV_FLASH_PROGRAM, {"--station", stationFile("shared = " + shared + "\n"), "--json"}, environment());
    ASSERT_TRUE(started(run)) << run.err();
    std::filesystem::remove_all(shared);
    plug(first, 0);
    EXPECT_EQ(field(nextResult(run), "result"), "updated");
    ASSERT_TRUE(run.readUntil([&] { return contains(run.err(), "shared folder"); }, kRunLimit)) << run.err();
    plug(second, 1);
    EXPECT_EQ(field(nextResult(run), "result"), "updated");
    std::filesystem::create_directory(shared);
    ASSERT_TRUE(run.readUntil([&] { return contains(run.err(), "is back"); }, kRunLimit)) << run.err();
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(kRunLimit), 0) << run.err();
    for (const std::string& file : recordFiles(".jsonl")) {
        const std::string copy = shared + "/" + std::filesystem::path(file).filename().string();
        EXPECT_EQ(readWholeFile(copy), readWholeFile(file));
    }
    EXPECT_EQ(jsonRecords().size(), 2U);
}

// Learning: each adapter plugged in becomes the next slot, bound to its
// socket; one already there is said to be so.
TEST_F(Station, LearningAddsASlotForEachNewAdapter)
{
    Emulator first({}, "own");
    Emulator second({}, "own");
    ASSERT_TRUE(first.ready() && second.ready());
    const std::string file = dir.path() + "/new line.station";
    // The ports are the map's, each with its socket's link, as udev makes both.
    Process learn(KORV_FLASH_PROGRAM, {"--learn", file}, environment());
    ASSERT_TRUE(learn.readUntil([&] { return contains(learn.out(), "Ctrl-C"); }, kRunLimit)) << learn.err();
    plug(first, 2);
    std::filesystem::create_symlink(sockets + "/" + kSockets[2], ports + "/COM33");
    ASSERT_TRUE(learn.readUntil([&] { return contains(learn.out(), kSockets[2]); }, kRunLimit)) << learn.out();
    plug(second, 0);
    std::filesystem::create_symlink(sockets + "/" + kSockets[0], ports + "/COM34");
    ASSERT_TRUE(learn.readUntil([&] { return contains(learn.out(), kSockets[0]); }, kRunLimit)) << learn.out();
    learn.signal(SIGINT);
    EXPECT_EQ(learn.wait(kRunLimit), 0) << learn.err();

    // The file it filled runs a station with those two slots, pinned to
    // the image the program carries.
    const std::string text = readWholeFile(file);
    const std::size_t pin = text.find("\nimage_sha256 = ");
    ASSERT_NE(pin, std::string::npos) << text;
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef", pin + 16), pin + 16 + 64) << text;
    EXPECT_LT(text.find(kSockets[2]), text.find(kSockets[0])) << text;
    // A station of its own: a new id, under a comment, that the station keeps.
    std::smatch id;
    ASSERT_TRUE(std::regex_search(text, id, std::regex("\n# [^\n]+\nstation_id = (" + kUuid4 + ")\n"))) << text;
    Process check(KORV_FLASH_PROGRAM, {"--station", file, "--identify", "--json"}, environment());
    ASSERT_TRUE(started(check)) << check.err();
    std::set<std::string> named;
    for (int i = 0; i < 2; ++i)
        named.insert(field(nextResult(check), "slot"));
    EXPECT_EQ(named.size(), 2U);
    check.signal(SIGINT);
    EXPECT_EQ(check.wait(kRunLimit), 0) << check.err();
    EXPECT_EQ(readWholeFile(file), text) << "the id it was given is kept as it is";
    const std::vector<QJsonObject> identified = jsonRecordsIn(dir.path());
    EXPECT_EQ(identified.size(), 2U);
    for (const QJsonObject& record : identified)
        EXPECT_EQ(field(record, "station_id"), id[1].str());
}

// Learning a new line for an image file of its own: the file names the
// image by its full path and pins its checksum. A file that is there keeps
// the image it names, and an image that cannot be written makes no file.
TEST_F(Station, LearningWithAnImageNamesAndPinsIt)
{
    const std::vector<std::uint8_t> bytes(protocol::kImageBytes, 0x3C);
    const std::string image = dir.file("batch 7.bin", std::string(bytes.begin(), bytes.end()));
    const std::string file = dir.path() + "/line4.station";
    Process learn(KORV_FLASH_PROGRAM, {"--learn", file, "--image", image}, environment());
    ASSERT_TRUE(learn.readUntil([&] { return contains(learn.out(), "Ctrl-C"); }, kRunLimit)) << learn.err();
    learn.signal(SIGINT);
    EXPECT_EQ(learn.wait(kRunLimit), 0) << learn.err();
    const std::string text = readWholeFile(file);
    EXPECT_TRUE(contains(text, "\nimage = " + image + "\n")) << text;
    EXPECT_TRUE(contains(text, "\nimage_sha256 = " + Sha256::hex(bytes) + "\n")) << text;

    Process again(KORV_FLASH_PROGRAM, {"--learn", file, "--image", image}, environment());
    EXPECT_EQ(again.wait(kRunLimit), 2) << again.err();
    EXPECT_TRUE(contains(again.err(), "--image")) << again.err();
    EXPECT_EQ(readWholeFile(file), text);

    const std::string shortImage = dir.file("short.bin", std::string(100, 'x'));
    const std::string other = dir.path() + "/line5.station";
    Process refused(KORV_FLASH_PROGRAM, {"--learn", other, "--image", shortImage}, environment());
    EXPECT_EQ(refused.wait(kRunLimit), 2) << refused.err();
    EXPECT_TRUE(contains(refused.err(), "short.bin")) << refused.err();
    EXPECT_FALSE(std::filesystem::exists(other));
}

// A port that is there but cannot be opened (another program holds it) is
// opened again while it stays: its device is written once the port is free.
TEST_F(Station, APortThatDidNotOpenIsTriedAgainWhileItStays)
{
    Emulator adapter({}, "own");
    ASSERT_TRUE(adapter.ready());
    const std::string device = std::filesystem::read_symlink(adapter.portMap() + "/COM1").string();
    HeldPort held(device);
    ASSERT_TRUE(held.held());
    Process run(KORV_FLASH_PROGRAM, {"--station", stationFile(), "--json"}, environment());
    ASSERT_TRUE(started(run)) << run.err();
    plug(adapter, 0);
    const QJsonObject refused = nextResult(run);
    EXPECT_EQ(field(refused, "result"), "open-failed") << run.err();
    EXPECT_EQ(field(refused, "slot"), "Стенд 1");
    held.letGo();
    const QJsonObject result = nextResult(run);
    EXPECT_EQ(field(result, "result"), "updated") << run.err();
    EXPECT_EQ(field(result, "slot"), "Стенд 1");
    run.signal(SIGINT);
    run.wait(kRunLimit);
    EXPECT_TRUE(contains(adapter.stop(), "\"pusk\":true"));
    const std::vector<QJsonObject> recorded = jsonRecords();
    ASSERT_EQ(recorded.size(), 1U);
    EXPECT_EQ(field(recorded.front(), "result"), "updated");
}

// A port held by another program is tried again and again while it stays,
// but that it did not open is told and counted once: the next result is
// its device's, updated once the port is free.
TEST_F(Station, APortThatKeepsFailingToOpenIsToldOnce)
{
    Emulator adapter({}, "own");
    ASSERT_TRUE(adapter.ready());
    const std::string device = std::filesystem::read_symlink(adapter.portMap() + "/COM1").string();
    HeldPort held(device);
    ASSERT_TRUE(held.held());
    FileOpens opens(device);
    ASSERT_TRUE(opens.watching());
    Process run(KORV_FLASH_PROGRAM, {"--station", stationFile(), "--json"}, environment());
    ASSERT_TRUE(started(run)) << run.err();
    plug(adapter, 0);
    EXPECT_EQ(field(nextResult(run), "result"), "open-failed") << run.err();
    // The opens before that result are its own; two more are tries again.
    opens.forget();
    EXPECT_TRUE(opens.waitFor(2, kRunLimit)) << run.err();
    held.letGo();
    const QJsonObject result = nextResult(run);
    EXPECT_EQ(field(result, "result"), "updated") << run.out();
    run.signal(SIGINT);
    run.wait(kRunLimit);
    std::size_t told = 0;
    for (const std::string& line : linesOf(run.out()))
        told += contains(line, "\"result\":\"open-failed\"") ? 1 : 0;
    EXPECT_EQ(told, 1U) << run.out();
    EXPECT_TRUE(contains(run.out(), "\"updated\":1,\"failed\":1,")) << run.out();
}

// Learning takes only the adapters plugged in while it runs: one there at
// its start is left alone.
TEST_F(Station, LearningLeavesTheAdaptersThereAtItsStartAlone)
{
    Emulator there({}, "own");
    Emulator plugged({}, "own");
    ASSERT_TRUE(there.ready() && plugged.ready());
    plug(there, 0);
    std::filesystem::create_symlink(sockets + "/" + kSockets[0], ports + "/COM33");
    const std::string file = dir.path() + "/later.station";
    Process learn(KORV_FLASH_PROGRAM, {"--learn", file}, environment());
    ASSERT_TRUE(learn.readUntil([&] { return contains(learn.out(), "Ctrl-C"); }, kRunLimit)) << learn.err();
    plug(plugged, 1);
    std::filesystem::create_symlink(sockets + "/" + kSockets[1], ports + "/COM34");
    ASSERT_TRUE(learn.readUntil([&] { return contains(learn.out(), kSockets[1]); }, kRunLimit)) << learn.out();
    learn.signal(SIGINT);
    EXPECT_EQ(learn.wait(kRunLimit), 0) << learn.err();
    const std::string text = readWholeFile(file);
    EXPECT_TRUE(contains(text, "\nsocket = " + kSockets[1] + "\n")) << text;
    EXPECT_FALSE(contains(text, kSockets[0])) << text;
}

// A file that is there already is only added to: it is not pinned to an
// image it never named.
TEST_F(Station, LearningAddsToAFileWithoutChangingWhatItSays)
{
    Emulator plugged({}, "own");
    ASSERT_TRUE(plugged.ready());
    const std::string file = stationFile({}, 0);
    const std::string before = readWholeFile(file);
    Process learn(KORV_FLASH_PROGRAM, {"--learn", file}, environment());
    ASSERT_TRUE(learn.readUntil([&] { return contains(learn.out(), "Ctrl-C"); }, kRunLimit)) << learn.err();
    plug(plugged, 1);
    std::filesystem::create_symlink(sockets + "/" + kSockets[1], ports + "/COM34");
    ASSERT_TRUE(learn.readUntil([&] { return contains(learn.out(), kSockets[1]); }, kRunLimit)) << learn.out();
    learn.signal(SIGINT);
    EXPECT_EQ(learn.wait(kRunLimit), 0) << learn.err();
    const std::string text = readWholeFile(file);
    EXPECT_TRUE(text.starts_with(before)) << text;
    EXPECT_TRUE(contains(text.substr(before.size()), "\nsocket = " + kSockets[1] + "\n")) << text;
    EXPECT_FALSE(contains(text, "image_sha256")) << text;
}

// The ways udev's links and a port map may lead to one adapter: the map's
// entry and the socket's link both to the device, or the entry through the
// link; the links in a folder named by-path or in any other that
// KORVANTEMIS_BY_PATH names.
struct LinkForm {
    const char* what;
    const char* folder;
    bool entryThroughLink;
};

const LinkForm kLinkForms[] = {
    {"entry and link lead to the device", "by-path", false},
    {"entry through the link", "by-path", true},
    {"entry and link lead to the device, another folder", "jig links", false},
    {"entry through the link, another folder", "jig links", true},
};

class SocketsOfLinks : public Station {
protected:
    // Plugs the adapter into socket 0 as form lays the links; returns the
    // program's environment.
    std::vector<std::string> plugAs(const LinkForm& form, const Emulator& adapter)
    {
        const std::string folder = dir.dir(form.folder);
        const std::string device = std::filesystem::read_symlink(adapter.portMap() + "/COM1").string();
        const std::string link = folder + "/" + kSockets[0];
        std::filesystem::create_symlink(device, link);
        std::filesystem::create_symlink(form.entryThroughLink ? link : device, ports + "/COM33");
        return {"KORVANTEMIS_PORT_MAP=" + ports, "KORVANTEMIS_BY_PATH=" + folder};
    }
};

TEST_F(SocketsOfLinks, TheListingNamesThePortsSocket)
{
    for (const LinkForm& form : kLinkForms) {
        SCOPED_TRACE(form.what);
        Emulator adapter({}, "own");
        ASSERT_TRUE(adapter.ready());
        const Ran listed = run(KORV_FLASH_PROGRAM, {"--list", "--json"}, plugAs(form, adapter), kRunLimit);
        ASSERT_EQ(listed.status, 0) << listed.err;
        bool found = false;
        for (const std::string& line : linesOf(listed.out)) {
            const QJsonObject port = parsedJson(line);
            if (field(port, "port") != "COM33")
                continue;
            found = true;
            EXPECT_EQ(field(port, "socket"), kSockets[0]) << line;
        }
        EXPECT_TRUE(found) << listed.out;
        std::filesystem::remove_all(dir.path() + "/" + form.folder);
        std::filesystem::remove(ports + "/COM33");
    }
}

TEST_F(SocketsOfLinks, LearningBindsTheSlotToTheSocket)
{
    for (const LinkForm& form : kLinkForms) {
        SCOPED_TRACE(form.what);
        Emulator adapter({}, "own");
        ASSERT_TRUE(adapter.ready());
        const std::string file = dir.path() + "/learned.station";
        std::filesystem::remove(file);
        Process learn(KORV_FLASH_PROGRAM, {"--learn", file},
                      {"KORVANTEMIS_PORT_MAP=" + ports, "KORVANTEMIS_BY_PATH=" + dir.path() + "/" + form.folder});
        ASSERT_TRUE(learn.readUntil([&] { return contains(learn.out(), "Ctrl-C"); }, kRunLimit)) << learn.err();
        plugAs(form, adapter);
        ASSERT_TRUE(learn.readUntil([&] { return contains(learn.out(), "COM33"); }, kRunLimit)) << learn.out();
        learn.signal(SIGINT);
        EXPECT_EQ(learn.wait(kRunLimit), 0) << learn.err();
        const std::string text = readWholeFile(file);
        EXPECT_TRUE(contains(text, "\nsocket = " + kSockets[0] + "\n")) << text;
        EXPECT_FALSE(contains(text, "\nport = ")) << text;
        std::filesystem::remove_all(dir.path() + "/" + form.folder);
        std::filesystem::remove(ports + "/COM33");
    }
}

// The record names the device itself, as the system does, whichever link
// it was opened by; its port is the name the user knows.
TEST_F(SocketsOfLinks, TheRecordsPathIsTheDevice)
{
    for (const LinkForm& form : kLinkForms) {
        SCOPED_TRACE(form.what);
        Emulator adapter({}, "own");
        ASSERT_TRUE(adapter.ready());
        std::filesystem::remove_all(records);
        const std::string device = std::filesystem::read_symlink(adapter.portMap() + "/COM1").string();
        Process station(KORV_FLASH_PROGRAM, {"--station", stationFile(), "--identify", "--json"},
                        {"KORVANTEMIS_PORT_MAP=" + ports, "KORVANTEMIS_BY_PATH=" + dir.path() + "/" + form.folder});
        ASSERT_TRUE(started(station)) << station.err();
        plugAs(form, adapter);
        EXPECT_EQ(field(nextResult(station), "slot"), "Стенд 1") << station.err();
        station.signal(SIGINT);
        EXPECT_EQ(station.wait(kRunLimit), 0) << station.err();
        const std::vector<QJsonObject> recorded = jsonRecords();
        ASSERT_EQ(recorded.size(), 1U);
        EXPECT_EQ(field(recorded.front(), "path"), device);
        EXPECT_EQ(field(recorded.front(), "port"), "COM33");
        std::filesystem::remove_all(dir.path() + "/" + form.folder);
        std::filesystem::remove(ports + "/COM33");
    }
}

// A slot's socket whose link no port of the map leads to is opened by the
// link; its record names the device the link leads to.
TEST_F(Station, ARecordOfASocketsOwnLinkNamesTheDevice)
{
    Emulator adapter({}, "own");
    ASSERT_TRUE(adapter.ready());
    Process run(KORV_FLASH_PROGRAM, {"--station", stationFile(), "--identify", "--json"}, environment());
    ASSERT_TRUE(started(run)) << run.err();
    plug(adapter, 0);
    EXPECT_EQ(field(nextResult(run), "slot"), "Стенд 1") << run.err();
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(kRunLimit), 0) << run.err();
    const std::vector<QJsonObject> recorded = jsonRecords();
    ASSERT_EQ(recorded.size(), 1U);
    EXPECT_EQ(field(recorded.front(), "path"), std::filesystem::read_symlink(adapter.portMap() + "/COM1").string());
}

// The local day now, "2026-12-14", as the records' times begin.
std::string localDay(int dayOfMonth = 0)
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    if (dayOfMonth != 0)
        t.tm_mday = dayOfMonth;
    char text[16];
    return {text, std::strftime(text, sizeof text, "%Y-%m-%d", &t)};
}

// A record's JSON line as the station writes it, with what counting it needs.
std::string recordLine(const std::string& day, const std::string& slot, const std::string& result)
{
    return R"({"time":")" + day + R"(T10:00:00+03:00","station":"Линия 2","slot":")" + slot
        + R"(","port":"","path":"","usb_id":"","serial_number":"","socket":"","identity":"","model":"",)"
        + R"("version":"","image":"built-in","image_sha256":"","result":")" + result
        + R"(","reason":"","blocks":0,"seconds":1.0})" + "\n";
}

// The counts line that ends a run with --json.
QJsonObject countsOf(const Process& run)
{
    QJsonObject counts;
    for (const std::string& line : linesOf(run.out())) {
        if (contains(line, "\"slots\":["))
            counts = parsedJson(line);
    }
    return counts;
}

std::map<std::string, int> figures(const QJsonObject& counts)
{
    std::map<std::string, int> out;
    for (const char* key : {"updated", "failed", "updated_today", "failed_today"})
        out[key] = counts.value(key).toInt(-1);
    return out;
}

std::map<std::string, int> figures(int updated, int failed, int updatedToday, int failedToday)
{
    return {{"updated", updated}, {"failed", failed}, {"updated_today", updatedToday}, {"failed_today", failedToday}};
}

QJsonObject slotCounts(const QJsonObject& counts, const std::string& slot)
{
    for (const auto& value : counts.value("slots").toArray()) {
        if (field(value.toObject(), "slot") == slot)
            return value.toObject();
    }
    return {};
}

// Only identifying writes nothing and fails nothing: an identified device
// is counted as neither, in its run and in the next run of the day, which
// counts the day's records again.
TEST_F(Station, AnIdentifiedDeviceCountsAsNeitherUpdatedNorFailed)
{
    Emulator adapter({}, "own");
    ASSERT_TRUE(adapter.ready());
    Process identify(KORV_FLASH_PROGRAM, {"--station", stationFile(), "--identify", "--json"}, environment());
    ASSERT_TRUE(started(identify)) << identify.err();
    plug(adapter, 0);
    EXPECT_EQ(field(nextResult(identify), "result"), "identified");
    identify.signal(SIGINT);
    EXPECT_EQ(identify.wait(kRunLimit), 0) << identify.err();
    EXPECT_EQ(figures(countsOf(identify)), figures(0, 0, 0, 0)) << identify.out();
    ASSERT_EQ(jsonRecords().size(), 1U);

    Process next(KORV_FLASH_PROGRAM, {"--station", stationFile(), "--json"}, environment());
    ASSERT_TRUE(started(next)) << next.err();
    next.signal(SIGINT);
    EXPECT_EQ(next.wait(kRunLimit), 0) << next.err();
    EXPECT_EQ(figures(countsOf(next)), figures(0, 0, 0, 0)) << next.out();
}

// After a restart the day's figures begin with the records of today, and
// of no other day of the month's file; the final counts line gives the
// day's failures as failed_today, this run's as failed.
TEST_F(Station, TheFinalCountsGiveTheDaysFiguresFromTodaysRecordsOnly)
{
    const std::string today = localDay();
    const std::string otherDay = localDay(today.ends_with("-01") ? 2 : 1);
    std::filesystem::create_directories(records);
    {
        std::ofstream file(records + "/Линия 2 " + today.substr(0, 7) + ".jsonl", std::ios::binary);
        file << recordLine(today, "Стенд 1", "updated") << recordLine(today, "Стенд 2", "wrong-device")
             << recordLine(otherDay, "Стенд 1", "updated") << recordLine(otherDay, "Стенд 2", "transfer-failed")
             << recordLine(today, "Стенд 1", "identified") << "{\"time\":\"" << today << "T11:0";
    }
    Emulator other({"--name", "KV-99"}, "own");
    ASSERT_TRUE(other.ready());
    Process run(KORV_FLASH_PROGRAM, {"--station", stationFile("models = KV-12\n"), "--json"}, environment());
    ASSERT_TRUE(started(run)) << run.err();
    plug(other, 1);
    EXPECT_EQ(field(nextResult(run), "result"), "wrong-device");
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(kRunLimit), 7) << run.err();
    const QJsonObject counts = countsOf(run);
    EXPECT_EQ(figures(counts), figures(0, 1, 1, 2)) << run.out();
    EXPECT_EQ(figures(slotCounts(counts, "Стенд 1")), figures(0, 0, 1, 0)) << run.out();
    EXPECT_EQ(figures(slotCounts(counts, "Стенд 2")), figures(0, 1, 0, 2)) << run.out();
}

// The models are compared as the README says: letter case aside, the
// whole name; the wrong device's reason names them as the file gives them.
TEST_F(Station, ModelsAreComparedLetterCaseAsideAndNamedAsTheFileGivesThem)
{
    Emulator right({"--name", "KV-12"}, "own");
    Emulator shorter({"--name", "KV-1"}, "own");
    ASSERT_TRUE(right.ready() && shorter.ready());
    Process run(KORV_FLASH_PROGRAM, {"--station", stationFile("models = kv-12, KV-14\n"), "--json"}, environment());
    ASSERT_TRUE(started(run)) << run.err();
    plug(right, 0);
    plug(shorter, 1);
    std::map<std::string, std::string> results;
    std::string reason;
    for (int i = 0; i < 2; ++i) {
        const QJsonObject result = nextResult(run);
        results[field(result, "slot")] = field(result, "result");
        if (field(result, "result") == "wrong-device")
            reason = field(result, "reason");
    }
    EXPECT_EQ(results, (std::map<std::string, std::string>{{"Стенд 1", "updated"}, {"Стенд 2", "wrong-device"}}));
    EXPECT_TRUE(contains(reason, "the device is a KV-1, and this station takes only kv-12, KV-14;")) << reason;
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(kRunLimit), 7) << run.err();
}

// A record that cannot be synced to the disk is no record: the slot stops
// as for any record that cannot be kept, and the CSV file has no row of it.
TEST_F(Station, ARecordThatCannotBeSyncedStopsTheSlot)
{
    std::filesystem::create_directories(records);
    // Takes every byte and cannot be synced.
    std::filesystem::create_symlink("/dev/null", records + "/Линия 2 " + localDay().substr(0, 7) + ".jsonl");
    Emulator adapter({}, "own");
    ASSERT_TRUE(adapter.ready());
    Process run(KORV_FLASH_PROGRAM, {"--station", stationFile(), "--json"}, environment());
    ASSERT_TRUE(started(run)) << run.err();
    plug(adapter, 0);
    EXPECT_EQ(field(nextResult(run), "result"), "updated");
    ASSERT_TRUE(run.readUntil([&] { return contains(run.err(), "takes no more devices"); }, kRunLimit)) << run.err();
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(kRunLimit), 8) << run.err();
    const std::vector<std::string> csv = recordFiles(".csv");
    ASSERT_EQ(csv.size(), 1U);
    EXPECT_LE(linesOf(readWholeFile(csv.front())).size(), 1U) << "only the header, if any";
}

}  // namespace
}  // namespace korv
