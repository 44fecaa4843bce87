// The station file: what a good file gives, every mistake of a bad one with
// its line and words, the image beside it, the limits on absurd files, and
// the template the flasher writes for a new station.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "lang/Translate.h"
#include "station/Station.h"
#include "update/Protocol.h"

namespace korv::station {
namespace {

namespace fs = std::filesystem;

// The language in use for a test's lifetime; the texts as written after.
class InLanguage {
public:
    // Copying is deleted so that no copy's destructor can reset the language while the original is
    // still in scope; each test that builds one gets the language until it leaves scope.
    explicit InLanguage(std::string_view language) { lang::useLanguage(language); }
    ~InLanguage() { lang::useLanguage(""); }
    InLanguage(const InLanguage&) = delete;
    InLanguage& operator=(const InLanguage&) = delete;
};

// The folder handed to parseStation in most cases: relative values are expected to be joined to
// it, and plain() uses it as the records folder a file gets when it names none.
const char* const kFolder = "/line/2";

// rel in the folder, joined as the system joins paths.
std::string inFolder(const std::string& rel)
{
    // preferred_separator is '/' on POSIX and '\\' on Windows, so expected paths match the
    // platform the tests run on; on Linux inFolder("batch-7.bin") gives "/line/2/batch-7.bin".
    return kFolder + std::string(1, static_cast<char>(fs::path::preferred_separator)) + rel;
}

// Formats every problem as "  line N: text" on its own line, so a failed assertion shows all that
// the parser said.
std::string allProblems(const ParsedStation& parsed)
{
    std::string all;
    for (const StationProblem& p : parsed.problems)
        all += "  line " + std::to_string(p.line) + ": " + p.text + "\n";
    return all;
}

// Concatenates text the given number of times; zero or a negative count gives an empty string.
std::string repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

std::string slots(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "[S" + std::to_string(i) + "]\nport = COM" + std::to_string(i) + "\n";
    return text;
}

// The line is the file line of the slot's section header, as parseStation reports it; cases fed to
// slotText pass 0 because that function writes no line.
Slot slot(std::string name, SlotPlace place, int line)
{
    return Slot{std::move(name), std::move(place), line};
}

// --- good files ---

std::string patternText(const Station& station)
{
    // Patterns are compared through their text, with "(none)" when a station has no pattern, so
    // two stations with equal patterns compare equal here.
    return station.labelPattern ? station.labelPattern->text() : "(none)";
}

// name doubles as the googletest test name through the generator given to
// INSTANTIATE_TEST_SUITE_P, so it must stay letters and digits only; allowNoSlots is passed
// straight to parseStation as its third argument.
struct GoodCase {
    const char* name;
    std::string text;
    std::string folder;
    Station expected;
    bool allowNoSlots = false;
};

// Its lines run: 1 comment, 2 station, 3 image, 4 models, 5 records, 6 a ';' comment, 7 shared, 8
// blank, then sections at 9, 12 and 15, one for each kind of place, which is where
// exampleStation's line numbers come from.
const std::string kExample = "# Станция прошивки: линия 2\n"
                             "station = Линия 2, пост 1\n"
                             "image = batch-7.bin\n"
                             "models = KV-12, KV-14\n"
                             "records = D:\\Записи\n"
                             "; a folder on the server as well\n"
                             "shared = \\\\server\\line\\records\n"
                             "\n"
                             "[Стенд 1]\n"
                             "socket = pci-0000:00:14.0-usb-0:1.1:1.0-port0\n"
                             "\n"
                             "[Стенд 2]\n"
                             "port = COM5\n"
                             "\n"
                             "[Стенд 3]\n"
                             "device = /dev/ttyS0\n";

// The image is written relative and so comes back joined to the folder, while records and shared
// are a drive path and a share path that stay as written on any system.
Station exampleStation()
{
    Station s;
    s.name = "Линия 2, пост 1";
    s.image = inFolder("batch-7.bin");
    s.imageLine = 3;
    s.models = {"KV-12", "KV-14"};
    s.records = "D:\\Записи";
    s.shared = "\\\\server\\line\\records";
    // Each slot's line is that of its "[...]" header (9, 12, 15), not the line of its place key.
    s.slots = {slot("Стенд 1", SocketPlace{"pci-0000:00:14.0-usb-0:1.1:1.0-port0"}, 9),
               slot("Стенд 2", PortPlace{5}, 12), slot("Стенд 3", DevicePlace{"/dev/ttyS0"}, 15)};
    return s;
}

// Puts a '\r' before every '\n'; the ByteOrderMarkAndCrLf case expects the very same Station, so
// neither the CRs nor a leading byte order mark may shift values or line numbers.
std::string crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Builds the expected station for the short cases: only name, slots and records are set, and every
// other field keeps Station's defaults, which are what a file that never mentions those keys must
// give.
Station plain(std::string name, std::vector<Slot> slots, std::string records = kFolder)
{
    Station s;
    s.name = std::move(name);
    s.slots = std::move(slots);
    s.records = std::move(records);
    return s;
}

std::vector<GoodCase> goodCases()
{
    std::vector<GoodCase> cases;
    cases.push_back({"Example", kExample, kFolder, exampleStation()});
    // "\xEF\xBB\xBF" is the UTF-8 byte order mark; it must be skipped without counting as a line
    // or as part of the first key.
    cases.push_back({"ByteOrderMarkAndCrLf", "\xEF\xBB\xBF" + crlf(kExample), kFolder, exampleStation()});
    {
        // A '#' counts as a comment only at the start of a line; inside the station name, the
        // image name and the socket it is kept. Lines: station 1, image 2, blank 3, [A] 4.
        Station s = plain("Линия #2", {slot("A", SocketPlace{"usb#1"}, 4)});
        s.image = inFolder("a#b.bin");
        s.imageLine = 2;
        cases.push_back({"HashInsideAValueBelongsToIt", "station = Линия #2\nimage = a#b.bin\n\n[A]\nsocket = usb#1\n",
                         kFolder, s});
    }
    // Both the key names and the "COM" prefix of a port are matched without regard to letter case;
    // "com7" gives port 7.
    cases.push_back({"KeysInAnyCaseAndPortsInAnyCase", "Station = S\n[A]\nPORT = com7\n", kFolder,
                     plain("S", {slot("A", PortPlace{7}, 2)})});
    // Spaces and tabs are trimmed around keys, values and section names, but blanks inside them
    // are kept ("S  T", "Стенд  1"); an indented '#' line is still a comment.
    cases.push_back(
        {"BlanksAroundKeysValuesAndNamesAreTrimmed",
         "   station \t=   S  T \t\n\t[  Стенд  1 ]  \n  device=   /dev/ttyUSB0  \n  # an indented comment\n", kFolder,
         plain("S  T", {slot("Стенд  1", DevicePlace{"/dev/ttyUSB0"}, 2)})});
    // A last line with no line end is still read; COM255 is the highest port taken, and
    // PortBeyond255 refuses COM256.
    cases.push_back({"LastLineWithoutLineEnd", "station = S\n[A]\nport = COM255", kFolder,
                     plain("S", {slot("A", PortPlace{255}, 2)})});
    // A line is split at its first '=' only, so later '=' signs stay in the value; inside a
    // section header '=' is just part of the name.
    cases.push_back({"EqualsSignInsideAValue", "station = a=b\n[x=y]\nsocket = s=1\n", kFolder,
                     plain("a=b", {slot("x=y", SocketPlace{"s=1"}, 2)})});
    // Sockets are compared byte for byte, so "usb-1" and "USB-1" are two places, unlike ports,
    // where TwoSlotsOnOnePortInAnyCase shows COM5 and com5 clash.
    cases.push_back({"SocketsAreComparedExactly", "station = S\n[A]\nsocket = usb-1\n[B]\nsocket = USB-1\n", kFolder,
                     plain("S", {slot("A", SocketPlace{"usb-1"}, 2), slot("B", SocketPlace{"USB-1"}, 4)})});
    // With allowNoSlots a file holding only the station's name is accepted; BadCase NoSlots shows
    // the same text refused without it.
    cases.push_back({"NoSlotsInLearningMode", "station = S\n", kFolder, plain("S", {}), true});
    {
        // Relative image, records, shared and device values are all joined to the folder, and
        // "../records" is not normalized: on Linux it becomes "/line/2/../records". Lines: station
        // 1, image 2, records 3, shared 4, blank 5, [A] 6.
        Station s = plain("S", {slot("A", DevicePlace{inFolder("dev/tty-a")}, 6)}, inFolder("../records"));
        s.image = inFolder("images/v7.bin");
        s.imageLine = 2;
        s.shared = inFolder("share");
        cases.push_back({"RelativePathsAreTakenAgainstTheFolder",
                         "station = S\nimage = images/v7.bin\nrecords = ../records\nshared = share\n\n[A]\n"
                         "device = dev/tty-a\n",
                         kFolder, s});
    }
    {
        // The folder "/line/2/" already ends in a separator, so joining adds none: "v7.bin"
        // becomes "/line/2/v7.bin", not "/line/2//v7.bin".
        Station s = plain("S", {slot("A", PortPlace{1}, 4)}, "/line/2/rec");
        s.image = "/line/2/v7.bin";
        s.imageLine = 2;
        cases.push_back({"AFolderEndingInASeparatorGetsNoSecond",
                         "station = S\nimage = v7.bin\nrecords = rec\n[A]\n"
                         "port = COM1\n",
                         "/line/2/", s});
    }
    {
        // "c:/records", "C:\images\v7.bin", the share "\\server\share\records" and the device
        // "\\.\COM12" all count as absolute and stay as written, on Linux too.
        Station s = plain("S", {slot("A", DevicePlace{"\\\\.\\COM12"}, 5)}, "c:/records");
        s.image = "C:\\images\\v7.bin";
        s.imageLine = 2;
        s.shared = "\\\\server\\share\\records";
        cases.push_back({"WindowsDrivesAndSharesAreAbsolute",
                         "station = S\nimage = C:\\images\\v7.bin\nrecords = c:/records\nshared = "
                         "\\\\server\\share\\records\n[A]\ndevice = \\\\.\\COM12\n",
                         kFolder, s});
    }
    {
        // POSIX paths that start at the root are kept unchanged, for the image and the records
        // alike.
        Station s = plain("S", {slot("A", PortPlace{1}, 4)}, "/srv/records");
        s.image = "/srv/v7.bin";
        s.imageLine = 2;
        cases.push_back({"LinuxAbsolutePathsStay",
                         "station = S\nimage = /srv/v7.bin\nrecords = /srv/records\n[A]\nport = COM1\n", kFolder, s});
    }
    {
        // With an empty folder relative values stay exactly as written, and records with no key
        // becomes "." rather than an empty string.
        Station s = plain("S", {slot("A", DevicePlace{"ttyS0"}, 3)}, ".");
        cases.push_back({"NoFolderLeavesRelativePathsAsWritten", "station = S\n\n[A]\ndevice = ttyS0\n", "", s});
    }
    {
        Station s = plain("S", {slot("A", PortPlace{1}, 3)});
        s.models = {"KV-12"};
        cases.push_back({"OneModel", "station = S\nmodels = KV-12\n[A]\nport = COM1\n", kFolder, s});
    }
    {
        Station s = plain("S", {slot("A", PortPlace{1}, 11)});
        s.labels = LabelRule::Required;
        // compile returns a variant; std::get throws if the pattern had failed to compile, which
        // would fail the whole suite's setup rather than a single case.
        s.labelPattern = std::get<LabelPattern>(LabelPattern::compile("KV[0-9]{8}"));
        s.labelPatternLine = 3;
        s.operatorRule = SignIn::Optional;
        s.operatorTimeout = std::chrono::minutes(30);
        s.badgePrefix = "OP-";
        s.workOrder = "Заказ #17 = 2026";
        s.workOrderPrefix = "WO-";
        s.imageSha256 = "3a7bd3e2360a3d29eea436fcfb7e44c735d117c42d1c1835420b6b9942dd4f1b";
        cases.push_back({"TheTraceKeys",
                         "station = S\nlabels = required\nlabel_pattern = KV[0-9]{8}\noperator = optional\n"
                         "operator_timeout = 30\nbadge_prefix = OP-\nwork_order = Заказ #17 = 2026\n"
                         "work_order_prefix = WO-\n"
                         "image_sha256 = 3A7BD3E2360A3D29EEA436FCFB7E44C735D117C42D1C1835420B6B9942DD4F1B\n\n"
                         "[A]\nport = COM1\n",
                         kFolder, s});
    }
    {
        // The values of labels and operator are matched in any letter case, and 1 is the shortest
        // operator_timeout; OperatorTimeoutZero refuses 0.
        Station s = plain("S", {slot("A", PortPlace{1}, 5)});
        s.labels = LabelRule::Optional;
        s.operatorRule = SignIn::Required;
        s.operatorTimeout = std::chrono::minutes(1);
        cases.push_back(
            {"RulesInAnyLetterCaseAndTheShortestTimeout",
             "station = S\nLabels = OPTIONAL\nOPERATOR = Required\noperator_timeout = 1\n[A]\nport = COM1\n", kFolder,
             s});
    }
    {
        // 128 bytes is the longest value taken for these three keys; the cases LongerThanACode
        // refuse 129.
        Station s = plain("S", {slot("A", PortPlace{1}, 5)});
        s.badgePrefix = std::string(128, 'B');
        s.workOrder = std::string(128, 'W');
        s.workOrderPrefix = std::string(128, 'P');
        cases.push_back({"PrefixesAndAWorkOrderOfACodesLength",
                         "station = S\nbadge_prefix = " + s.badgePrefix + "\nwork_order = " + s.workOrder
                             + "\nwork_order_prefix = " + s.workOrderPrefix + "\n[A]\nport = COM1\n",
                         kFolder, s});
    }
    {
        // "off", in any case, gives the same LabelRule and SignIn as leaving the keys out, since
        // plain() leaves them at Station's defaults; 1440 is the longest timeout, and 1441 is
        // refused.
        Station s = plain("S", {slot("A", PortPlace{1}, 5)});
        s.operatorTimeout = std::chrono::minutes(1440);
        cases.push_back({"RulesOffAndTheLongestTimeout",
                         "station = S\nlabels = off\noperator = Off\noperator_timeout = 1440\n[A]\nport = COM1\n",
                         kFolder, s});
    }
    {
        // A UUID written in lower case, with its hyphens, is kept as written; the bad cases refuse
        // it in braces, without hyphens, or one digit short.
        Station s = plain("S", {slot("A", PortPlace{1}, 4)});
        s.stationId = "0f8e3a52-6c1d-4b7e-9a20-5d4c3b2a1f09";
        cases.push_back({"StationIdInLowerCase",
                         "station = S\nstation_id = 0f8e3a52-6c1d-4b7e-9a20-5d4c3b2a1f09\n\n[A]\nport = COM1\n",
                         kFolder, s});
    }
    {
        // As a station appends it to an older file: after the last slot.
        Station s = plain("S", {slot("A", PortPlace{1}, 2)});
        // Both the key name and the UUID's hex digits may be written in upper case; the expected
        // id is the lower-case form, and the key is accepted after the slots, where it still
        // belongs to the station.
        s.stationId = "0f8e3a52-6c1d-4b7e-9a20-5d4c3b2a1f09";
        cases.push_back(
            {"StationIdInUpperCaseAfterTheSlots",
             "station = S\n[A]\nport = COM1\n\n# its id\nStation_ID = 0F8E3A52-6C1D-4B7E-9A20-5D4C3B2A1F09\n", kFolder,
             s});
    }
    cases.push_back({"SixtyFourSlots", "station = S\n" + slots(64), kFolder, plain("S", {})});
    for (int i = 1; i <= 64; ++i) {
        const std::string number = std::to_string(i);
        cases.back().expected.slots.push_back(slot(std::string("S").append(number), PortPlace{i}, 2 * i));
    }
    return cases;
}

// googletest finds this PrintTo through argument-dependent lookup and prints the case by name
// instead of dumping the whole struct's bytes.
void PrintTo(const GoodCase& c, std::ostream* out)
{
    *out << c.name;
}

class GoodStation : public testing::TestWithParam<GoodCase> {};

// Fields are compared one by one so a failure names the field that differs; the problems are
// checked first and printed, because a refused file has no station to compare.
TEST_P(GoodStation, GivesWhatTheFileSays)
{
    const GoodCase& c = GetParam();
    const ParsedStation parsed = parseStation(c.text, c.folder, c.allowNoSlots);
    ASSERT_TRUE(parsed.problems.empty()) << allProblems(parsed);
    ASSERT_TRUE(parsed.station);
    const Station& got = *parsed.station;
    const Station& want = c.expected;
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.image, want.image);
    EXPECT_EQ(got.imageLine, want.imageLine);
    EXPECT_EQ(got.models, want.models);
    EXPECT_EQ(got.records, want.records);
    EXPECT_EQ(got.shared, want.shared);
    EXPECT_EQ(got.labels, want.labels);
    EXPECT_EQ(patternText(got), patternText(want));
    EXPECT_EQ(got.labelPatternLine, want.labelPatternLine);
    EXPECT_EQ(got.operatorRule, want.operatorRule);
    EXPECT_EQ(got.operatorTimeout, want.operatorTimeout);
    EXPECT_EQ(got.badgePrefix, want.badgePrefix);
    EXPECT_EQ(got.workOrder, want.workOrder);
    EXPECT_EQ(got.workOrderPrefix, want.workOrderPrefix);
    EXPECT_EQ(got.imageSha256, want.imageSha256);
    EXPECT_EQ(got.stationId, want.stationId);
    ASSERT_EQ(got.slots.size(), want.slots.size());
    for (std::size_t i = 0; i < want.slots.size(); ++i) {
        EXPECT_EQ(got.slots[i].name, want.slots[i].name) << "slot " << i;
        // placeValue shows the place that was read, since a place variant on its own prints poorly
        // when the comparison fails.
        EXPECT_EQ(got.slots[i].place, want.slots[i].place) << "slot " << i << ": " << placeValue(got.slots[i].place);
        EXPECT_EQ(got.slots[i].line, want.slots[i].line) << "slot " << i;
    }
}

// The lambda makes each case's name the test's name, such as
// Files/GoodStation.GivesWhatTheFileSays/Example.
INSTANTIATE_TEST_SUITE_P(Files, GoodStation, testing::ValuesIn(goodCases()),
                         [](const testing::TestParamInfo<GoodCase>& info) { return info.param.name; });

// --- bad files ---

struct Expected {
    int line;
    std::vector<std::string> words;  // each found in the problem's text
};

struct BadCase {
    const char* name;
    std::string text;
    std::vector<Expected> problems;
    bool allowNoSlots = false;
};

const std::string kStation = "station = S\n";
const std::string kSlot = "[A]\nport = COM1\n";

std::vector<BadCase> badCases()
{
    std::vector<BadCase> cases = {
        {"UnknownKey", kStation + "colour = red\n" + kSlot, {{2, {"unknown key", "colour"}}}},
        {"NeitherCommentSectionNorSetting", kStation + "just some words\n" + kSlot, {{2, {"neither"}}}},
        {"NoKeyBeforeEquals", kStation + " = value\n" + kSlot, {{2, {"neither"}}}},
        {"StationKeyTwice", kStation + "Station = T\n" + kSlot, {{2, {"station", "twice", "line 1"}}}},
        {"SlotKeyTwice", kStation + "[A]\nsocket = a\nsocket = b\n", {{4, {"socket", "twice", "line 3"}}}},
        {"EmptyValue", kStation + "image =   \n" + kSlot, {{2, {"image", "no value"}}}},
        {"EmptyStationName", "station =\n" + kSlot, {{1, {"station", "no value"}}}},
        {"StationKeyInsideASlot", kStation + kSlot + "models = KV-12\n", {{4, {"models", "belongs to the station"}}}},
        {"SlotKeyOutsideASlot", kStation + "port = COM2\n" + kSlot, {{2, {"port", "belongs to a slot"}}}},
        {"SlotNamedTwice", kStation + kSlot + "[A]\nport = COM2\n", {{4, {"A", "named twice", "lines 2 and 4"}}}},
        {"TwoSlotsOnOneSocket",
         kStation + "[A]\nsocket = usb-1\n[B]\nsocket = usb-1\n",
         {{5, {"B", "same socket", "slot A", "line 3"}}}},
        {"TwoSlotsOnOnePortInAnyCase",
         kStation + "[A]\nport = COM5\n[B]\nport = com5\n",
         {{5, {"B", "same port", "slot A", "line 3"}}}},
        {"TwoSlotsOnOneDevice",
         kStation + "[A]\ndevice = /dev/ttyS0\n[B]\ndevice = /dev/ttyS0\n",
         {{5, {"B", "same device", "slot A", "line 3"}}}},
        {"SlotWithoutPlace", kStation + "[A]\n[B]\nport = COM1\n", {{2, {"A", "no place"}}}},
        {"SlotWithTwoPlaces",
         kStation + "[A]\nport = COM1\ndevice = /dev/ttyS0\n",
         {{4, {"A", "already has its place", "line 3"}}}},
        {"PortZero", kStation + "[A]\nport = COM0\n", {{3, {"COM0", "no port name", "COM1 to COM255"}}}},
        {"PortBeyond255", kStation + "[A]\nport = COM256\n", {{3, {"COM256", "no port name"}}}},
        {"PortWithLeadingZero", kStation + "[A]\nport = COM05\n", {{3, {"COM05", "no port name"}}}},
        {"PortThatIsAPath", kStation + "[A]\nport = /dev/ttyS0\n", {{3, {"/dev/ttyS0", "no port name"}}}},
        {"NoStation", kSlot, {{0, {"station's name is missing"}}}},
        {"NoSlots", kStation, {{0, {"no slot"}}}},
        {"NoStationEvenInLearningMode", "# nothing\n", {{0, {"station's name is missing"}}}, true},
        {"InvalidUtf8InAComment", kStation + "# \xD0\n" + kSlot, {{2, {"not UTF-8", "byte 3"}}}},
        {"OverlongUtf8InAName", kStation + "[\xC0\xAF]\nport = COM1\n", {{2, {"not UTF-8", "byte 2"}}}},
        {"ControlCharacterInTheStationName", "station = a\x01z\n" + kSlot, {{1, {"station", "control character"}}}},
        {"C1ControlInAPath", kStation + "image = a\xC2\x85z\n" + kSlot, {{2, {"image", "control character"}}}},
        {"LineSeparatorInASlotName", kStation + "[a\xE2\x80\xA8z]\nport = COM1\n", {{2, {"line break"}}}},
        {"BracketInASlotName", kStation + "[a]b]\nport = COM1\n", {{2, {"']'"}}}},
        {"SectionNotClosed", kStation + "[A\nport = COM1\n", {{2, {"must end with ']'"}}}},
        {"EmptySlotName", kStation + "[  ]\nport = COM1\n", {{2, {"name is empty"}}}},
        {"RefusedSlotGetsNoSecondComplaint",
         kStation + "[]\nport = COM1\ndevice = /dev/ttyS0\n" + kSlot,
         {{2, {"name is empty"}}}},
        {"EmptyModelName", kStation + "models = KV-12,,KV-14\n" + kSlot, {{2, {"models", "empty name"}}}},
        {"ZeroByte",
         kStation + "[A]\nport = CO" + std::string(1, '\0') + "M1\nsocket\n",
         {{3, {"zero byte", "no text file"}}}},
        {"LineTooLong",
         "station = " + std::string(5000, 'x') + "\n" + kSlot,
         {{0, {"station's name is missing"}}, {1, {"longer than 4096 bytes"}}}},
        {"SectionLineTooLongStillOpensASlot",
         kStation + "[" + std::string(5000, 'x') + "]\nport = COM1\n" + kSlot,
         {{2, {"longer than 4096 bytes"}}}},
        {"FileTooLarge",
         kStation + kSlot + "# " + std::string(std::size_t{1} << 20, 'x') + "\n",
         {{0, {"larger than 1048576 bytes"}}}},
        {"SixtyFiveSlots", kStation + slots(65), {{130, {"more than 64 slots"}}}},
        {"LabelsNeitherRequiredOptionalNorOff",
         kStation + "labels = yes\n" + kSlot,
         {{2, {"labels", "required, optional or off", "yes"}}}},
        {"OperatorNeitherRequiredOptionalNorOff",
         kStation + "operator = always\n" + kSlot,
         {{2, {"operator", "required, optional or off", "always"}}}},
        {"OperatorTimeoutZero",
         kStation + "operator_timeout = 0\n" + kSlot,
         {{2, {"operator_timeout", "1 to 1440", "0"}}}},
        {"OperatorTimeoutOverADay", kStation + "operator_timeout = 1441\n" + kSlot, {{2, {"1 to 1440", "1441"}}}},
        {"OperatorTimeoutNotWhole", kStation + "operator_timeout = 30.5\n" + kSlot, {{2, {"whole", "30.5"}}}},
        {"OperatorTimeoutNegative", kStation + "operator_timeout = -5\n" + kSlot, {{2, {"whole", "-5"}}}},
        {"OperatorTimeoutWithAUnit", kStation + "operator_timeout = 30 min\n" + kSlot, {{2, {"whole", "30 min"}}}},
        {"OperatorTimeoutHuge",
         kStation + "operator_timeout = 99999999999999999999\n" + kSlot,
         {{2, {"whole", "99999999999999999999"}}}},
        {"ImageSha256OneDigitShort",
         kStation + "image_sha256 = " + std::string(63, 'a') + "\n" + kSlot,
         {{2, {"image_sha256", "not 64 hexadecimal digits"}}}},
        {"ImageSha256OneDigitLong",
         kStation + "image_sha256 = " + std::string(65, 'a') + "\n" + kSlot,
         {{2, {"not 64 hexadecimal digits"}}}},
        {"ImageSha256NotHex",
         kStation + "image_sha256 = " + std::string(63, 'a') + "g\n" + kSlot,
         {{2, {"not 64 hexadecimal digits"}}}},
        {"ImageSha256WithABlankInside",
         kStation + "image_sha256 = " + std::string(32, 'a') + " " + std::string(32, 'a') + "\n" + kSlot,
         {{2, {"not 64 hexadecimal digits"}}}},
        {"StationIdNotAUuid", kStation + "station_id = Линия 2\n" + kSlot, {{2, {"station_id", "not a UUID"}}}},
        {"StationIdOneDigitShort",
         kStation + "station_id = 0f8e3a52-6c1d-4b7e-9a20-5d4c3b2a1f0\n" + kSlot,
         {{2, {"station_id", "not a UUID"}}}},
        {"StationIdInBraces",
         kStation + "station_id = {0f8e3a52-6c1d-4b7e-9a20-5d4c3b2a1f09}\n" + kSlot,
         {{2, {"not a UUID"}}}},
        {"StationIdWithoutHyphens",
         kStation + "station_id = 0f8e3a526c1d4b7e9a205d4c3b2a1f09\n" + kSlot,
         {{2, {"not a UUID"}}}},
        {"StationIdEmpty", kStation + "station_id =\n" + kSlot, {{2, {"station_id", "no value"}}}},
        {"StationIdBadAfterTheSlots", kStation + kSlot + "station_id = 12\n", {{4, {"station_id", "not a UUID"}}}},
        {"StationIdTwice",
         kStation + "station_id = 0f8e3a52-6c1d-4b7e-9a20-5d4c3b2a1f09\n" + kSlot
             + "station_id = 1f8e3a52-6c1d-4b7e-9a20-5d4c3b2a1f09\n",
         {{5, {"station_id", "twice", "line 2"}}}},
        {"LabelPatternBracketNotClosed",
         kStation + "\nlabel_pattern = KV[0-9\n" + kSlot,
         {{3, {"label pattern", "regular expression", "'['"}}}},
        {"LabelPatternParenthesisNotClosed",
         kStation + "label_pattern = (KV\n" + kSlot,
         {{2, {"label pattern", "'('"}}}},
        {"LabelPatternRepeatOfNothing", kStation + "label_pattern = *KV\n" + kSlot, {{2, {"label pattern", "'*'"}}}},
        {"LabelPatternCountBackwards",
         kStation + "label_pattern = KV{3,1}\n" + kSlot,
         {{2, {"label pattern", "regular expression"}}}},
        {"LabelPatternBackReference",
         kStation + "label_pattern = (KV)\\1\n" + kSlot,
         {{2, {"label pattern", "regular expression"}}}},
        {"LabelPatternTooLargeToMatch",
         kStation + "label_pattern = KV[0-9]{100000}\n" + kSlot,
         {{2, {"label pattern", "too large"}}}},
        {"LabelsTwice", kStation + "labels = off\nlabels = required\n" + kSlot, {{3, {"labels", "twice", "line 2"}}}},
        {"TraceKeyInsideASlot",
         kStation + kSlot + "badge_prefix = OP-\n",
         {{4, {"badge_prefix", "belongs to the station"}}}},
        {"ControlCharacterInAWorkOrder",
         kStation + "work_order = WO\x1B[2J\n" + kSlot,
         {{2, {"work_order", "control character"}}}},
        {"BadgePrefixLongerThanACode",
         kStation + "badge_prefix = " + std::string(129, 'B') + "\n" + kSlot,
         {{2, {"badge_prefix", "longer than 128 bytes"}}}},
        {"WorkOrderLongerThanACode",
         kStation + "work_order = " + std::string(129, 'W') + "\n" + kSlot,
         {{2, {"work_order", "longer than 128 bytes"}}}},
        {"WorkOrderPrefixLongerThanACode",
         kStation + "work_order_prefix = " + std::string(129, 'W') + "\n" + kSlot,
         {{2, {"work_order_prefix", "longer than 128 bytes"}}}},
        {"EmptyWorkOrderPrefix", kStation + "work_order_prefix =\n" + kSlot, {{2, {"work_order_prefix", "no value"}}}},
        {"EveryMistakeInLineOrder",
         "[A]\nport = COM0\ncolour = red\n[B]\nstation = T\n[C]\nport = COM3\n[C]\nport = COM4\n",
         {{0, {"station's name is missing"}},
          {2, {"COM0"}},
          {3, {"colour"}},
          {4, {"B", "no place"}},
          {5, {"station", "belongs to the station"}},
          {8, {"C", "named twice", "lines 6 and 8"}}}},
    };
    {
        BadCase many{"ProblemsBeyondTwentyAreCounted", kStation + repeated("colour = red\n", 30) + kSlot, {}};
        for (int line = 2; line < 22; ++line)
            many.problems.push_back({line, {"colour"}});
        many.problems.push_back({0, {"and 10 more problems"}});
        cases.push_back(many);
    }
    {
        // Problems found after many others, at earlier lines, still come first.
        BadCase late{"LateProblemsAtEarlyLinesAreKept", "[A]\n" + repeated("colour = red\n", 200), {}};
        late.problems.push_back({0, {"station's name is missing"}});
        late.problems.push_back({1, {"A", "no place"}});
        for (int line = 2; line < 20; ++line)
            late.problems.push_back({line, {"colour"}});
        late.problems.push_back({0, {"and 182 more problems"}});
        cases.push_back(late);
    }
    return cases;
}

void PrintTo(const BadCase& c, std::ostream* out)
{
    *out << c.name;
}

// The count is asserted before indexing so a wrong count stops the case instead of reading beyond
// the vector; every expected word must appear in the problem at the same index.
class BadStation : public testing::TestWithParam<BadCase> {
protected:
    static void expectProblems(const ParsedStation& parsed, const BadCase& c)
    {
        EXPECT_FALSE(parsed.station) << "a station despite its problems";
        ASSERT_EQ(parsed.problems.size(), c.problems.size()) << allProblems(parsed);
        for (std::size_t i = 0; i < c.problems.size(); ++i) {
            EXPECT_EQ(parsed.problems[i].line, c.problems[i].line) << allProblems(parsed);
            for (const std::string& word : c.problems[i].words)
                EXPECT_NE(parsed.problems[i].text.find(word), std::string::npos)
                    << "\"" << word << "\" not in: " << parsed.problems[i].text;
        }
    }
};

TEST_P(BadStation, NamesEveryMistakeWithItsLine)
{
    const BadCase& c = GetParam();
    // parseStation only reads the text, so these cases never open an image or any other file.
    expectProblems(parseStation(c.text, kFolder, c.allowNoSlots), c);
}

// The same lines in Russian, and no problem left in English.
TEST_P(BadStation, SpeaksRussianToARussianUser)
{
    const BadCase& c = GetParam();
    // Every problem must contain a 0xD0 or 0xD1 byte, the UTF-8 lead bytes of most Cyrillic
    // letters, and none of the listed English words, while the count and the line numbers stay as
    // in English.
    const InLanguage russian("ru");
    const ParsedStation parsed = parseStation(c.text, kFolder, c.allowNoSlots);
    ASSERT_EQ(parsed.problems.size(), c.problems.size()) << allProblems(parsed);
    for (std::size_t i = 0; i < c.problems.size(); ++i) {
        EXPECT_EQ(parsed.problems[i].line, c.problems[i].line);
        const std::string& text = parsed.problems[i].text;
        EXPECT_NE(text.find_first_of("\xD0\xD1"), std::string::npos) << "not Russian: " << text;
        for (const char* english : {"the ", "slot", "line", "key", "problem", "byte"})
            EXPECT_EQ(text.find(english), std::string::npos) << "English in: " << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BadStation, testing::ValuesIn(badCases()),
                         [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

TEST(StationProblemsInRussian, SayWhatIsWrongInRussianWords)
{
    const InLanguage russian("ru");
    const ParsedStation parsed = parseStation(kStation + "colour = red\n[A]\nport = COM1\n[B]\nport = com1\n", kFolder);
    ASSERT_EQ(parsed.problems.size(), 2U) << allProblems(parsed);
    EXPECT_EQ(parsed.problems[0].text, "неизвестный ключ colour");
    EXPECT_EQ(parsed.problems[1].text, "у стенда B тот же порт, что у стенда A в строке 4");
    EXPECT_EQ(problemText("линия.txt", parsed.problems[0]), "линия.txt, строка 2: неизвестный ключ colour");
}

TEST(StationProblemText, NamesTheFileAndTheLine)
{
    EXPECT_EQ(problemText("st.txt", {3, "unknown key x"}), "st.txt, line 3: unknown key x");
    EXPECT_EQ(problemText("st.txt", {0, "no slot"}), "st.txt: no slot");
}

// --- slot names ---

struct NameCase {
    const char* name;
    std::string slotName;
    const char* word;  // in the problem; empty for a good name
};

void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.name;
}

class SlotName : public testing::TestWithParam<NameCase> {};

TEST_P(SlotName, IsJudgedAsTheFileJudgesIt)
{
    const NameCase& c = GetParam();
    // slotNameProblem returns an empty string for a good name and the reason otherwise.
    const std::string why = slotNameProblem(c.slotName);
    if (std::string_view(c.word).empty())
        EXPECT_EQ(why, "");
    else
        EXPECT_NE(why.find(c.word), std::string::npos) << why;
}

// A name given directly is not trimmed, so a leading blank is refused, and inner brackets are
// refused for the ']' they hold; a tab and DEL count as control characters, and a lone 0xFF byte
// is not UTF-8.
INSTANTIATE_TEST_SUITE_P(Names, SlotName,
                         testing::Values(NameCase{"Cyrillic", "Стенд 1", ""}, NameCase{"Inner", "a [b] c", "']'"},
                                         NameCase{"Empty", "", "empty"}, NameCase{"Blank", " \t", "empty"},
                                         NameCase{"LeadingBlank", " a", "blank"},
                                         NameCase{"LineFeed", "a\nb", "line break"}, NameCase{"Tab", "a\tb", "control"},
                                         NameCase{"Delete", "a\x7F", "control"}, NameCase{"NotUtf8", "a\xFF", "UTF-8"}),
                         [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

// --- the template and the slots added to it ---

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// An id in the form the file takes: 36 lower-case characters with hyphens.
const std::string kStationId = "5b0e8c1a-7d3f-4e29-9a61-2c4b8f0d7e13";

// The template is first read alone with allowNoSlots, then read with no allowance once the four
// slots are appended through slotText; the names with '#', ';' and '[' and the socket full of '#'
// and parentheses must all come back intact, each at the line of its own "[name]" header.
void expectRoundTrip(const std::string& stationName)
{
    const std::vector<Slot> added
        = {slot("Стенд 1", SocketPlace{"pci-0000:00:14.0-usb-0:1.1:1.0-port0"}, 0),
           slot("Стенд 2", SocketPlace{"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(1)"}, 0),
           slot("Стенд #3; запасной", PortPlace{17}, 0), slot("Стенд [4", DevicePlace{"/dev/ttyS0"}, 0)};
    std::string text = newStationText(stationName, kStationId);
    // The text is parsed a second time only to print the problems if the first parse gave no
    // station.
    ASSERT_TRUE(parseStation(text, kFolder, true).station) << allProblems(parseStation(text, kFolder, true));
    for (const Slot& s : added)
        text += slotText(s);
    const ParsedStation parsed = parseStation(text, kFolder);
    ASSERT_TRUE(parsed.station) << allProblems(parsed) << text;
    const Station& got = *parsed.station;
    EXPECT_EQ(got.name, stationName);
    EXPECT_EQ(got.image, "");
    EXPECT_TRUE(got.models.empty());
    EXPECT_EQ(got.records, kFolder);
    EXPECT_EQ(got.shared, "");
    EXPECT_EQ(got.labels, LabelRule::Off);
    EXPECT_FALSE(got.labelPattern);
    EXPECT_EQ(got.operatorRule, SignIn::Off);
    // A template that leaves operator_timeout commented out gives a timeout of zero, not the
    // shortest allowed value.
    EXPECT_EQ(got.operatorTimeout.count(), 0);
    EXPECT_EQ(got.workOrder, "");
    EXPECT_EQ(got.imageSha256, "");
    EXPECT_EQ(got.stationId, kStationId);
    ASSERT_EQ(got.slots.size(), added.size());
    const std::vector<std::string> lines = linesOf(text);
    for (std::size_t i = 0; i < added.size(); ++i) {
        EXPECT_EQ(got.slots[i].name, added[i].name);
        EXPECT_EQ(got.slots[i].place, added[i].place);
        ASSERT_GT(got.slots[i].line, 0);
        ASSERT_LE(static_cast<std::size_t>(got.slots[i].line), lines.size());
        // got.slots[i].line is 1-based, hence the - 1, and the two assertions above keep the index
        // inside lines.
        EXPECT_EQ(lines[got.slots[i].line - 1], "[" + added[i].name + "]");
    }
}

TEST(NewStationText, ReadsBackAsTheSameStationWithItsSlots)
{
    expectRoundTrip("Линия 2, пост 1");
    // A station name holding '#', ';' and '=' must come back from the template unchanged.
    expectRoundTrip("Line #2; post = 1");
}

TEST(NewStationText, ReadsBackInRussian)
{
    const InLanguage russian("ru");
    expectRoundTrip("Линия 2, пост 1");
}

// Each optional key must appear on some line that begins with "# key = ", that is, commented out;
// rfind(key, 0) == 0 tests whether the line starts with key.
TEST(NewStationText, ShowsTheOptionalKeysCommentedOut)
{
    const std::string text = newStationText("S", kStationId);
    const std::vector<std::string> lines = linesOf(text);
    for (const char* key : {"# image = ", "# models = ", "# records = ", "# shared = ", "# labels = ",
                            "# label_pattern = ", "# operator = ", "# operator_timeout = ", "# badge_prefix = ",
                            "# work_order = ", "# work_order_prefix = ", "# image_sha256 = "}) {
        EXPECT_TRUE(
            std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(key, 0) == 0; }))
            << key << " not in:\n"
            << text;
    }
    // Preceded by '\n', so the station line is found as a whole line and never as the file's first
    // line.
    EXPECT_NE(text.find("\nstation = S\n"), std::string::npos) << text;
    // The template must mention the image size protocol::kImageBytes somewhere as a decimal
    // number.
    EXPECT_NE(text.find(std::to_string(protocol::kImageBytes)), std::string::npos) << text;
}

// Each example, once uncommented, is a value the file takes.
TEST(NewStationText, ItsExamplesAreGoodValues)
{
    // Only the listed keys are uncommented, by dropping their leading "# "; "# operator = " never
    // matches the operator_timeout line because of the space, and image, models, records and
    // shared stay commented.
    std::string text;
    for (const std::string& line : linesOf(newStationText("S", kStationId))) {
        bool example = false;
        for (const char* key : {"labels", "label_pattern", "operator", "operator_timeout", "badge_prefix", "work_order",
                                "work_order_prefix", "image_sha256"})
            example = example || line.starts_with(std::string("# ") + key + " = ");
        // Every line gets its '\n' back, since linesOf removed them.
        text += (example ? line.substr(2) : line) + "\n";
    }
    text += "[A]\nport = COM1\n";
    const ParsedStation parsed = parseStation(text, kFolder);
    ASSERT_TRUE(parsed.station) << allProblems(parsed) << text;
    EXPECT_EQ(parsed.station->labels, LabelRule::Required);
    EXPECT_TRUE(parsed.station->labelPattern);
    EXPECT_EQ(parsed.station->operatorRule, SignIn::Required);
    EXPECT_GT(parsed.station->operatorTimeout.count(), 0);
    EXPECT_FALSE(parsed.station->badgePrefix.empty());
    EXPECT_FALSE(parsed.station->workOrder.empty());
    EXPECT_FALSE(parsed.station->workOrderPrefix.empty());
    EXPECT_EQ(parsed.station->imageSha256.size(), 64U);
}

// A file made for an image names it and pins its checksum, with a comment
// above that says what the line is.
TEST(NewStationText, PinsTheImageItIsMadeFor)
{
    // The file is read with parseStation, which does not open images, so "/images/v7.bin" need not
    // exist; being absolute, the path comes back unchanged rather than joined to kFolder.
    const std::string sha256(64, 'c');
    const std::string text = newStationText("S", kStationId, "/images/v7.bin", sha256);
    const ParsedStation parsed = parseStation(text, kFolder, true);
    ASSERT_TRUE(parsed.station) << allProblems(parsed) << text;
    EXPECT_EQ(parsed.station->image, "/images/v7.bin");
    EXPECT_EQ(parsed.station->imageSha256, sha256);
    const std::vector<std::string> lines = linesOf(text);
    const auto pinned = std::find(lines.begin(), lines.end(), "image_sha256 = " + sha256);
    ASSERT_NE(pinned, lines.end()) << text;
    // Guards std::prev below: the checksum line must not be the file's first line, since the line
    // before it has to be a "# " comment that mentions "checksum".
    ASSERT_NE(pinned, lines.begin());
    EXPECT_TRUE(std::prev(pinned)->starts_with("# ")) << *std::prev(pinned);
    EXPECT_NE(std::prev(pinned)->find("checksum"), std::string::npos) << *std::prev(pinned);
}

// The shared folder it suggests is a path of the system the file is made
// on, and is taken as it stands once uncommented.
TEST(NewStationText, SuggestsASharedFolderOfThisSystem)
{
    // The suggested value is the rest of the "# shared = " line, and erasing the two bytes "# "
    // uncomments it; the leading '\n' of the appended slot keeps it off that last line even if the
    // template ends without a line end.
    std::string text = newStationText("S", kStationId);
    const std::string commented = "# shared = ";
    const std::string::size_type at = text.find("\n" + commented);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string::size_type valueAt = at + 1 + commented.size();
    const std::string suggested = text.substr(valueAt, text.find('\n', valueAt) - valueAt);
    text.erase(at + 1, 2);
    text += "\n[A]\nport = COM5\n";
    const ParsedStation parsed = parseStation(text, kFolder);
    ASSERT_TRUE(parsed.station) << allProblems(parsed) << text;
    EXPECT_EQ(parsed.station->shared, suggested);
    // From the root, as the system writes it: "\\server" is a file's name on Linux.
    EXPECT_TRUE(std::filesystem::path(suggested).has_root_directory()) << suggested;
}

TEST(NewStationText, IsCommentedInTheUsersLanguage)
{
    const InLanguage russian("ru");
    // Comment lines without " = " are prose and must be Russian; commented-out settings do contain
    // " = " and are skipped, as are lines no longer than "# ".
    for (const std::string& line : linesOf(newStationText("S", kStationId) + stationIdText(kStationId))) {
        if (line.rfind("# ", 0) == 0 && line.find(" = ") == std::string::npos && line.size() > 2) {
            EXPECT_NE(line.find_first_of("\xD0\xD1"), std::string::npos) << "not Russian: " << line;
        }
    }
}

// The id stands under the name, a comment above it that says what it is.
TEST(NewStationText, GivesTheStationItsIdWithAComment)
{
    // The id line must come after "station = S" and have a "# " comment directly above it; if the
    // station line were missing, find would return end, which is never before id.
    const std::string text = newStationText("S", kStationId);
    const std::vector<std::string> lines = linesOf(text);
    const auto id = std::find(lines.begin(), lines.end(), "station_id = " + kStationId);
    ASSERT_NE(id, lines.end()) << text;
    ASSERT_NE(id, lines.begin());
    EXPECT_TRUE(std::prev(id)->starts_with("# ")) << *std::prev(id);
    EXPECT_LT(std::find(lines.begin(), lines.end(), "station = S"), id) << text;
}

// Without an id (the system gave no random bytes) the file has no line
// for one, rather than one the station would refuse.
TEST(NewStationText, LeavesOutAnEmptyId)
{
    // An empty id leaves no station_id anywhere in the text, and the file still reads, with an
    // empty stationId.
    const std::string text = newStationText("S", "");
    EXPECT_EQ(text.find("station_id"), std::string::npos) << text;
    const ParsedStation parsed = parseStation(text, kFolder, true);
    ASSERT_TRUE(parsed.station) << allProblems(parsed);
    EXPECT_EQ(parsed.station->stationId, "");
}

// Appended to a whole file, slots and all, the id's lines give the
// station that id and change nothing else.
TEST(StationIdText, AppendedToAFileGivesItThatId)
{
    // The file ends in '\n' and the appended text begins with "\n#", so a blank line and a comment
    // separate the id from the last slot.
    const std::string file = "station = S\nmodels = KV-12\n\n[A]\nport = COM1\n";
    const ParsedStation before = parseStation(file, kFolder);
    ASSERT_TRUE(before.station) << allProblems(before);
    EXPECT_EQ(before.station->stationId, "");
    const std::string appended = stationIdText(kStationId);
    EXPECT_TRUE(appended.starts_with("\n#")) << appended;
    EXPECT_TRUE(appended.ends_with("\nstation_id = " + kStationId + "\n")) << appended;
    const ParsedStation after = parseStation(file + appended, kFolder);
    ASSERT_TRUE(after.station) << allProblems(after);
    EXPECT_EQ(after.station->stationId, kStationId);
    EXPECT_EQ(after.station->models, before.station->models);
    ASSERT_EQ(after.station->slots.size(), 1u);
    EXPECT_EQ(after.station->slots[0].place, before.station->slots[0].place);
}

TEST(SlotText, IsTheSectionAndItsPlace)
{
    // slotText starts with '\n' so the section follows the text above it after a blank line; a
    // port is written as "COM" and its number.
    EXPECT_EQ(slotText(slot("Стенд 1", SocketPlace{"usb-1"}, 0)), "\n[Стенд 1]\nsocket = usb-1\n");
    EXPECT_EQ(slotText(slot("B", PortPlace{5}, 0)), "\n[B]\nport = COM5\n");
    EXPECT_EQ(slotText(slot("C", DevicePlace{"/dev/ttyS0"}, 0)), "\n[C]\ndevice = /dev/ttyS0\n");
}

// --- the file on disk and its image ---

class StationFile : public testing::Test {
protected:
    // The directory is named after the running test so tests do not share files, and it is removed
    // first in case an earlier run left it behind.
    void SetUp() override
    {
        dir_ = fs::temp_directory_path()
            / (std::string("korv-station-") + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Binary mode writes the bytes exactly, with no newline translation on Windows; the temporary
    // stream is closed at the end of its statement, before the path is returned for reading.
    std::string write(const std::string& name, const std::string& bytes) const
    {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    fs::path dir_;
};

TEST_F(StationFile, AnImageOfTheRightSizeIsTakenFromTheFilesFolder)
{
    // The image has exactly protocol::kImageBytes bytes; readStationFile resolves the image and
    // the default records folder against the station file's own folder, dir_.
    write("v7.bin", std::string(protocol::kImageBytes, 'i'));
    const std::string path = write("станция.txt", "station = S\nimage = v7.bin\n[A]\nport = COM1\n");
    const ParsedStation parsed = readStationFile(path);
    ASSERT_TRUE(parsed.station) << allProblems(parsed);
    EXPECT_EQ(parsed.station->image, (dir_ / "v7.bin").string());
    EXPECT_EQ(parsed.station->imageLine, 2);
    EXPECT_EQ(parsed.station->records, dir_.string());
}

TEST_F(StationFile, AnImageOfAnotherSizeIsRefusedAtItsLine)
{
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{100}, protocol::kImageBytes - 1, protocol::kImageBytes + 1}) {
        write("v7.bin", std::string(size, 'i'));
        const ParsedStation parsed
            = readStationFile(write("st.txt", "station = S\n\nimage = v7.bin\n[A]\nport = COM1\n"));
        EXPECT_FALSE(parsed.station) << size;
        ASSERT_EQ(parsed.problems.size(), 1U) << allProblems(parsed);
        EXPECT_EQ(parsed.problems[0].line, 3);
        EXPECT_NE(parsed.problems[0].text.find("130048"), std::string::npos) << parsed.problems[0].text;
        EXPECT_NE(parsed.problems[0].text.find("v7.bin"), std::string::npos) << parsed.problems[0].text;
    }
}

TEST_F(StationFile, AMissingImageIsRefusedBesideTheOtherMistakes)
{
    const ParsedStation parsed = readStationFile(write("st.txt", "station = S\nimage = none.bin\ncolour = red\n"));
    ASSERT_EQ(parsed.problems.size(), 3U) << allProblems(parsed);
    EXPECT_EQ(parsed.problems[0].line, 0);
    EXPECT_EQ(parsed.problems[1].line, 2);
    EXPECT_NE(parsed.problems[1].text.find("cannot open the image file"), std::string::npos) << parsed.problems[1].text;
    EXPECT_NE(parsed.problems[1].text.find("none.bin"), std::string::npos) << parsed.problems[1].text;
    EXPECT_EQ(parsed.problems[2].line, 3);
}

TEST_F(StationFile, TheImageIsLookedAtOnlyWhenReadFromAFile)
{
    // parseStation never looks for the image, so a missing "none.bin" still gives a station here.
    EXPECT_TRUE(parseStation("station = S\nimage = none.bin\n[A]\nport = COM1\n", dir_.string()).station);
}

TEST_F(StationFile, AMissingFileIsOneProblemAtLineZero)
{
    // The station file's name is non-ASCII, and the message must quote the full path as given.
    const std::string path = (dir_ / "нет.txt").string();
    const ParsedStation parsed = readStationFile(path);
    EXPECT_FALSE(parsed.station);
    ASSERT_EQ(parsed.problems.size(), 1U);
    EXPECT_EQ(parsed.problems[0].line, 0);
    EXPECT_NE(parsed.problems[0].text.find("cannot open the station file"), std::string::npos);
    EXPECT_NE(parsed.problems[0].text.find(path), std::string::npos);
}

TEST_F(StationFile, AFolderIsNoStationFile)
{
    // A directory path gives one line-0 problem and no station.
    const ParsedStation parsed = readStationFile(dir_.string());
    EXPECT_FALSE(parsed.station);
    ASSERT_EQ(parsed.problems.size(), 1U);
    EXPECT_EQ(parsed.problems[0].line, 0);
}

TEST_F(StationFile, ALargeFileIsRefusedWithoutBeingReadWhole)
{
    // 3U << 20 is 3145728 bytes of 'x' in one comment; the file must be refused with a single
    // "larger than" problem, not the long-line problems its text would also raise.
    const std::string path = write("big.txt", kStation + kSlot + "# " + std::string(3U << 20, 'x') + "\n");
    const ParsedStation parsed = readStationFile(path);
    ASSERT_EQ(parsed.problems.size(), 1U) << allProblems(parsed);
    EXPECT_NE(parsed.problems[0].text.find("larger than"), std::string::npos) << parsed.problems[0].text;
}

TEST_F(StationFile, AFileOfTheLimitIsRead)
{
    // The station and slot come first, so only comment lines are cut; each comment is 1002 bytes
    // plus its '\n', far under the line limit, and the ASSERT below proves the text was long
    // enough to cut to exactly kMaxFileBytes.
    const std::string lines = kStation + kSlot + repeated("# " + std::string(1000, 'x') + "\n", 1100);
    // Keeps kMaxFileBytes - 1 bytes and adds a '\n', so the file is exactly the limit and its
    // cut-off last comment still ends a line.
    const std::string fits = lines.substr(0, kMaxFileBytes - 1) + "\n";
    ASSERT_EQ(fits.size(), kMaxFileBytes);
    const ParsedStation parsed = readStationFile(write("fits.txt", fits));
    EXPECT_TRUE(parsed.station) << allProblems(parsed);
}

// A line of kMaxLineBytes is taken, one byte more is refused at its line;
// the line's end (LF or CR LF) is no part of it.
struct LineLimitCase {
    const char* name;
    std::string start;  // what the line begins with; filled up to its size with 'x'
    // The line's length in bytes without its end; it must be at least start's length, or the fill
    // below goes wrong.
    std::size_t size;
    std::string end;
};

void PrintTo(const LineLimitCase& c, std::ostream* out)
{
    *out << c.name;
}

class LineLimit : public testing::TestWithParam<LineLimitCase> {};

TEST_P(LineLimit, IsTheLinesBytesWithoutItsEnd)
{
    const LineLimitCase& c = GetParam();
    // Fills the line with 'x' after its start up to exactly c.size bytes.
    const std::string line = c.start + std::string(c.size - c.start.size(), 'x');
    ASSERT_EQ(line.size(), c.size);
    // A line that names the station supplies it itself, so kStation is left out to avoid a
    // station-key-twice problem.
    const bool namesTheStation = c.start.starts_with("station");
    const ParsedStation parsed
        = parseStation("# first\n" + line + c.end + (namesTheStation ? "" : kStation) + kSlot, "/f", false);
    // A line of up to kMaxLineBytes, whether it ends in LF or CR LF, is taken, which shows the CR
    // is not counted.
    if (c.size <= kMaxLineBytes) {
        EXPECT_TRUE(parsed.station) << allProblems(parsed);
        return;
    }
    // A refused name leaves the station without one, which is said too.
    ASSERT_EQ(parsed.problems.size(), namesTheStation ? 2U : 1U) << allProblems(parsed);
    // For a station-name line the line-0 "name is missing" problem sorts first, so the length
    // problem is the last one.
    const StationProblem& problem = parsed.problems.back();
    EXPECT_EQ(problem.line, 2);
    EXPECT_NE(problem.text.find("longer than 4096 bytes"), std::string::npos) << problem.text;
}

// info.param.name is a const char*, wrapped in std::string for the name generator.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineLimit,
    testing::Values(LineLimitCase{"StationNameOfTheLimit", "station = ", kMaxLineBytes, "\n"},
                    LineLimitCase{"StationNameOfTheLimitCrLf", "station = ", kMaxLineBytes, "\r\n"},
                    LineLimitCase{"StationNameOneByteOver", "station = ", kMaxLineBytes + 1, "\n"},
                    LineLimitCase{"StationNameOneByteOverCrLf", "station = ", kMaxLineBytes + 1, "\r\n"},
                    LineLimitCase{"CommentOfTheLimit", "# ", kMaxLineBytes, "\n"},
                    LineLimitCase{"CommentOneByteOver", "# ", kMaxLineBytes + 1, "\n"}),
    [](const testing::TestParamInfo<LineLimitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korv::station
